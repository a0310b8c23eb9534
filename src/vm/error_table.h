// error_table.h - the run-time's error numbers, identifiers and English texts,
// written once.
//
// RYX_ERRORS(X) expands X(number, ident, "text") for every error, in rising
// order of number, and gives each the constant `err_<ident>` (calls read
// e(err_no_memory), exer(err_out_of_memory)).  Two groups:
// - RYX_STARTUP_ERRORS: the fatal start-up and resource failures that exer(n)
//   reports as "Error: " and the text; their texts are fixed.
// - RYX_RUN_ERRORS: the errors a built-in reports through e(n).  Their texts
//   are the fallback used when the executable carries no message block, and
//   the build generates the message block appended to `ryx` from this list
//   (see tools/ryxmsg).
#pragma once

// The numbers here must stay from 1 to 99, because exer looks a text up only in that range: a
// start-up error numbered 100 would print "Internal error!" instead of its own text. Every line
// but the last ends in a backslash that carries the macro on, so a // comment after an entry would
// swallow the entries below it. Entries stand side by side without commas, and whatever X expands
// to has to bring its own separator.
#define RYX_STARTUP_ERRORS(X)                                                                      \
    X(1, out_of_memory, "Out of memory!")                                                          \
    X(2, too_many_processes, "Too many process!")                                                  \
    X(3, stack_overflow, "Stack overflow!")                                                        \
    X(4, dll_not_found, "DLL not found!")                                                          \
    X(5, system_font_missing, "System font file missed!")                                          \
    X(6, system_graphic_missing, "System graphic file missed!")

// Gaps such as 126, 129 and 130 are allowed: a missing number simply has no constant, and the
// check below asks only that each number exceed the one before. A new entry goes at its numeric
// place. For example, 126 fits between 125 and 127, but put after 200 it stops the build, since
// 126 <= 200. The limits quoted in the texts are plain words tied to no constant, so a limit that
// changes in the code must be changed here by hand too.
#define RYX_RUN_ERRORS(X)                                                                          \
    X(100, no_memory, "Not enough memory for this operation.")                                     \
    X(101, key_code, "Key code out of range (must be 1 to 127).")                                  \
    X(102, pal_not_found, "Palette file not found.")                                               \
    X(103, not_pal, "This file is not a palette file.")                                            \
    X(104, too_many_fpgs, "Too many graphic files are loaded (64 slots in use).")                  \
    X(105, file_open, "A file could not be opened or renamed.")                                    \
    X(106, not_fpg, "This file is not a graphic file (FPG).")                                      \
    X(107, scroll_number, "Scroll number out of range (must be 0 to 9).")                          \
    X(108, region_number, "Region number out of range (must be 0 to 31).")                         \
    X(109, file_number, "Graphic file number out of range (must be 0 to 63).")                     \
    X(110, graph_code, "Graphic code out of range.")                                               \
    X(111, fpg_not_loaded, "This graphic file is not loaded.")                                     \
    X(112, scroll_no_graphs, "Neither graphic of the scroll exists.")                              \
    X(113, too_many_fonts, "Too many fonts are loaded (32 slots in use).")                         \
    X(114, fnt_not_found, "Font file not found.")                                                  \
    X(115, not_fnt, "This file is not a font file.")                                               \
    X(116, font_number, "Font number not valid, or the font is not loaded.")                       \
    X(117, text_align, "Text alignment code out of range (must be 0 to 8).")                       \
    X(118, too_many_texts, "Too many texts are on screen.")                                        \
    X(119, text_id, "Text identifier not valid.")                                                  \
    X(120, region_rect, "Region rectangle not valid.")                                             \
    X(121, no_graph, "This graphic does not exist in the file.")                                   \
    X(122, range_outside_data, "Memory range outside the program's data.")                         \
    X(123, map_create, "The output file for the graphic could not be created.")                    \
    X(124, file_write, "Writing to the file failed.")                                              \
    X(125, range_unreadable, "Memory range not valid for reading.")                                \
    X(127, file_read, "Reading from the file failed or gave less data than asked for.")            \
    X(128, sound_load, "The sound could not be loaded.")                                           \
    X(131, m7_number, "Mode-7 number out of range (must be 0 to 9).")                              \
    X(132, m7_no_graphs, "Neither graphic of the mode-7 plane exists.")                            \
    X(133, point_number, "Control point number not valid for this graphic.")                       \
    X(134, joy_axis, "Joystick axis out of range (must be 0 to 3).")                               \
    X(136, colour_table, "The colour table is outside the program's memory.")                      \
    X(137, region_test_m7, "Region test not possible for a process in mode-7 coordinates.")        \
    X(138, graphic_info_code, "Unknown graphic information code.")                                 \
    X(139, collision_m7, "Collision test not possible for a process in mode-7 coordinates.")       \
    X(140, string_overflow, "The string result is longer than its destination can hold.")          \
    X(143, map_open, "The graphic file could not be opened.")                                      \
    X(144, not_map_or_pcx, "This file is neither a MAP nor a PCX graphic.")                        \
    X(146, scroll_region_empty, "The scroll region has no width or no height.")                    \
    X(151, path_tile_size, "Path tile size out of range (must be 1 to 256).")                      \
    X(152, path_map_size, "The path map is empty or larger than 254 in width or height.")          \
    X(153, new_map_size, "Width or height of the new graphic out of range (must be 1 to 32768).")  \
    X(154, colour_number, "Colour number out of range (must be 0 to 255).")                        \
    X(155, centre_outside, "The centre lies outside the new graphic.")                             \
    X(164, not_string, "The destination is not a string variable.")                                \
    X(166, file_mode, "File mode not valid (use only r, w, a and +).")                             \
    X(167, song_load, "The song could not be loaded.")                                             \
    X(168, too_many_ignored, "The list of ignored errors is full (127 entries).")                  \
    X(169, fopen, "The file could not be opened, or too many files are open.")                     \
    X(170, file_handle, "File handle not valid.")                                                  \
    X(171, asin_acos_range, "Argument out of range for asin or acos (must be -1000 to 1000).")     \
    X(173, draw_type, "Drawing type out of range (must be 1 to 5).")                               \
    X(174, draw_opacity, "Drawing opacity out of range (must be 0 to 15).")                        \
    X(175, draw_id, "Drawing identifier not valid.")                                               \
    X(176, too_many_drawings, "Too many drawings are on screen (256 slots in use).")               \
    X(179, too_many_blocks, "Too many memory blocks are allocated (256 in use).")                  \
    X(180, not_block, "This address is not a memory block given by malloc.")                       \
    X(181, block_size, "The size asked for a memory block must be positive.")                      \
    X(182, encode_range, "The data to encode are outside the program's memory.")                   \
    X(183, pal_forced, "A palette cannot be loaded while palette adaptation is forced.")           \
    X(200, empty_file, "The file is empty or could not be read.")

// The start-up list must come first: its last number, 6, is below 100, the first of the run
// errors. Swapped, 1 would follow 200 and the rising check would fail. X is passed by name, so one
// definition of it handles both groups.
#define RYX_ERRORS(X) RYX_STARTUP_ERRORS(X) RYX_RUN_ERRORS(X)

// The enum is unscoped, so the constants are used without a prefix and convert to int by
// themselves. The fixed int base lets a value hold numbers that have no constant, such as the 0
// that exer tests for.
enum ErrorNumber : int {
// The ## joins the prefix to the identifier, so X(100, no_memory, ...) becomes err_no_memory =
// 100, and the text is dropped. An identifier used twice would declare the same constant twice and
// fail to compile.
#define RYX_ERROR_ENUM(number, ident, text) err_##ident = number,
    // Each entry leaves a comma behind it, the last one included, which an enum list permits. The
    // helper macro is undefined straight after, so its name does not reach the files that include
    // this header.
    RYX_ERRORS(RYX_ERROR_ENUM)
#undef RYX_ERROR_ENUM
};

// Numbers are below 256 (the message block's range) and rise strictly, so a
// number written twice or out of place does not compile.
namespace error_table_check {
// The enum alone would not notice a repeated number, since two constants may share a value.
// Expanding the same list into an array keeps the numbers in the order they are written, which
// lets the check compare neighbours.
constexpr int numbers[] = {
#define RYX_ERROR_NUMBER(number, ident, text) number,
    RYX_ERRORS(RYX_ERROR_NUMBER)
#undef RYX_ERROR_NUMBER
};
// This is constexpr so that the static_assert can evaluate it during compilation.
constexpr bool rising() {
    // It starts at 1 because each number is compared with the one before it. The count comes from
    // the array's size, so new entries are covered without a change here. Equality also fails: 104
    // followed by 104 gives 104 <= 104 and returns false.
    for (unsigned i = 1; i < sizeof numbers / sizeof numbers[0]; i++)
        if (numbers[i] <= numbers[i - 1]) return false;
    // Once the order is known to rise, testing the two ends bounds everything between them: here 1
    // > 0 and 200 < 256. Zero stays out of the table, and exer prints no message for it.
    return numbers[0] > 0 && numbers[sizeof numbers / sizeof numbers[0] - 1] < 256;
}
// Checked in every source file that includes this header, at no cost when the program runs.
static_assert(rising(), "error numbers must rise strictly and stay below 256");
} // namespace error_table_check

// Built-in English text of error n (either group), or nullptr when n has none.
const char *builtin_error_text(int n);
