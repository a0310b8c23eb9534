// error_table.h - run-time error numbers and their English texts, written once.
//
// RYX_ERRORS(X) expands X(number, "text") for every error a built-in reports
// through e(n).  The texts are the fallback used when the executable carries no
// message block, and the build generates the message block appended to `ryx`
// from this same list (see tools/ryxmsg).
#pragma once

#define RYX_ERRORS(X)                                                                              \
    X(100, "Not enough memory for this operation.")                                                \
    X(101, "Key code out of range (must be 1 to 127).")                                            \
    X(102, "Palette file not found.")                                                              \
    X(103, "This file is not a palette file.")                                                     \
    X(104, "Too many graphic files are loaded (64 slots in use).")                                 \
    X(105, "A file could not be opened or renamed.")                                               \
    X(106, "This file is not a graphic file (FPG).")                                               \
    X(107, "Scroll number out of range (must be 0 to 9).")                                         \
    X(108, "Region number out of range (must be 0 to 31).")                                        \
    X(109, "Graphic file number out of range (must be 0 to 63).")                                  \
    X(110, "Graphic code out of range.")                                                           \
    X(111, "This graphic file is not loaded.")                                                     \
    X(112, "Neither graphic of the scroll exists.")                                                \
    X(113, "Too many fonts are loaded (32 slots in use).")                                         \
    X(114, "Font file not found.")                                                                 \
    X(115, "This file is not a font file.")                                                        \
    X(116, "Font number not valid, or the font is not loaded.")                                    \
    X(117, "Text alignment code out of range (must be 0 to 8).")                                   \
    X(118, "Too many texts are on screen.")                                                        \
    X(119, "Text identifier not valid.")                                                           \
    X(120, "Region rectangle not valid.")                                                          \
    X(121, "This graphic does not exist in the file.")                                             \
    X(122, "Memory range outside the program's data.")                                             \
    X(123, "The output file for the graphic could not be created.")                                \
    X(124, "Writing to the file failed.")                                                          \
    X(125, "Memory range not valid for reading.")                                                  \
    X(127, "Reading from the file failed or gave less data than asked for.")                       \
    X(128, "The sound could not be loaded.")                                                       \
    X(131, "Mode-7 number out of range (must be 0 to 9).")                                         \
    X(132, "Neither graphic of the mode-7 plane exists.")                                          \
    X(133, "Control point number not valid for this graphic.")                                     \
    X(134, "Joystick axis out of range (must be 0 to 3).")                                         \
    X(136, "The colour table is outside the program's memory.")                                    \
    X(137, "Region test not possible for a process in mode-7 coordinates.")                        \
    X(138, "Unknown graphic information code.")                                                    \
    X(139, "Collision test not possible for a process in mode-7 coordinates.")                     \
    X(140, "The string result is longer than its destination can hold.")                           \
    X(143, "The graphic file could not be opened.")                                                \
    X(144, "This file is neither a MAP nor a PCX graphic.")                                        \
    X(146, "The scroll region has no width or no height.")                                         \
    X(151, "Path tile size out of range (must be 1 to 256).")                                      \
    X(152, "The path map is empty or larger than 254 in width or height.")                         \
    X(153, "Width or height of the new graphic out of range (must be 1 to 32768).")                \
    X(154, "Colour number out of range (must be 0 to 255).")                                       \
    X(155, "The centre lies outside the new graphic.")                                             \
    X(164, "The destination is not a string variable.")                                            \
    X(166, "File mode not valid (use only r, w, a and +).")                                        \
    X(167, "The song could not be loaded.")                                                        \
    X(168, "The list of ignored errors is full (127 entries).")                                    \
    X(169, "The file could not be opened, or too many files are open.")                            \
    X(170, "File handle not valid.")                                                               \
    X(171, "Argument out of range for asin or acos (must be -1000 to 1000).")                      \
    X(173, "Drawing type out of range (must be 1 to 5).")                                          \
    X(174, "Drawing opacity out of range (must be 0 to 15).")                                      \
    X(175, "Drawing identifier not valid.")                                                        \
    X(176, "Too many drawings are on screen (256 slots in use).")                                  \
    X(179, "Too many memory blocks are allocated (256 in use).")                                   \
    X(180, "This address is not a memory block given by malloc.")                                  \
    X(181, "The size asked for a memory block must be positive.")                                  \
    X(182, "The data to encode are outside the program's memory.")                                 \
    X(183, "A palette cannot be loaded while palette adaptation is forced.")                       \
    X(200, "The file is empty or could not be read.")

// Built-in English text of error n, or nullptr when n has none.
const char *builtin_error_text(int n);
