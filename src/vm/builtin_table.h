// builtin_table.h - the 166 built-in functions, written once.
//
// RYX_BUILTINS(X) expands X(number, ident, "name", handler) for every built-in.
// `name` is the name programs know it by (used in error reports and by the
// assembler's `CALLB name`); `handler` is the function that runs it.  A module
// that implements a built-in names its handler `bi_<ident>` here, defines it in
// its own source file and declares nothing else: the declarations below are
// generated from this list.  `bi_nothing` is the do-nothing built-in (it takes
// no arguments off the stack and leaves no result).
#pragma once

// Names the built-in functions in one X-macro list and derives from it the handler declarations
// and a compile-time check of the numbering. A user defines a macro with four parameters, passes
// it to RYX_BUILTINS and undefines it again; vm/builtins.cpp builds its name array and its two
// handler arrays that way. The number is what a CALLB operand holds, so moving or renumbering an
// entry changes what already assembled code calls. The ident column cannot serve as a plain C++
// name, since `char` is a keyword, and it differs from the program's name in places, as in
// load_pcm and "load_pcm/wav".
#define RYX_BUILTINS(X)                                                                            \
    X(0, signal, "signal", bi_signal)                                                              \
    X(1, key, "key", bi_key)                                                                       \
    X(2, load_pal, "load_pal", bi_load_pal)                                                        \
    X(3, load_fpg, "load_fpg", bi_load_fpg)                                                        \
    X(4, start_scroll, "start_scroll", bi_start_scroll)                                            \
    X(5, stop_scroll, "stop_scroll", bi_stop_scroll)                                               \
    X(6, out_region, "out_region", bi_out_region)                                                  \
    X(7, graphic_info, "graphic_info", bi_graphic_info)                                            \
    X(8, collision, "collision", bi_collision)                                                     \
    X(9, get_id, "get_id", bi_get_id)                                                              \
    X(10, get_distx, "get_distx", bi_get_distx)                                                    \
    X(11, get_disty, "get_disty", bi_get_disty)                                                    \
    X(12, get_angle, "get_angle", bi_get_angle)                                                    \
    X(13, get_dist, "get_dist", bi_get_dist)                                                       \
    X(14, fade, "fade", bi_fade)                                                                   \
    X(15, load_fnt, "load_fnt", bi_load_fnt)                                                       \
    X(16, write, "write", bi_write)                                                                \
    X(17, write_int, "write_int", bi_write_int)                                                    \
    X(18, delete_text, "delete_text", bi_delete_text)                                              \
    X(19, move_text, "move_text", bi_move_text)                                                    \
    X(20, unload_fpg, "unload_fpg", bi_unload_fpg)                                                 \
    X(21, rand, "rand", bi_rand)                                                                   \
    X(22, define_region, "define_region", bi_define_region)                                        \
    X(23, xput, "xput", bi_xput)                                                                   \
    X(24, put, "put", bi_put)                                                                      \
    X(25, put_screen, "put_screen", bi_put_screen)                                                 \
    X(26, map_xput, "map_xput", bi_map_xput)                                                       \
    X(27, map_put, "map_put", bi_map_put)                                                          \
    X(28, put_pixel, "put_pixel", bi_put_pixel)                                                    \
    X(29, get_pixel, "get_pixel", bi_get_pixel)                                                    \
    X(30, map_put_pixel, "map_put_pixel", bi_map_put_pixel)                                        \
    X(31, map_get_pixel, "map_get_pixel", bi_map_get_pixel)                                        \
    X(32, get_point, "get_point", bi_get_point)                                                    \
    X(33, clear_screen, "clear_screen", bi_clear_screen)                                           \
    X(34, save, "save", bi_save)                                                                   \
    X(35, load, "load", bi_load)                                                                   \
    X(36, set_mode, "set_mode", bi_set_mode)                                                       \
    X(37, load_pcm, "load_pcm/wav", bi_load_pcm)                                                   \
    X(38, unload_pcm, "unload_pcm/wav", bi_unload_pcm)                                             \
    X(39, sound, "sound", bi_sound)                                                                \
    X(40, stop_sound, "stop_sound", bi_stop_sound)                                                 \
    X(41, change_sound, "change_sound", bi_change_sound)                                           \
    X(42, set_fps, "set_fps", bi_set_fps)                                                          \
    X(43, start_fli, "start_fli", bi_start_fli)                                                    \
    X(44, frame_fli, "frame_fli", bi_frame_fli)                                                    \
    X(45, end_fli, "end_fli", bi_end_fli)                                                          \
    X(46, reset_fli, "reset_fli", bi_reset_fli)                                                    \
    X(47, system, "system", bi_system)                                                             \
    X(48, refresh_scroll, "refresh_scroll", bi_refresh_scroll)                                     \
    X(49, fget_dist, "fget_dist", bi_fget_dist)                                                    \
    X(50, fget_angle, "fget_angle", bi_fget_angle)                                                 \
    X(51, play_cd, "play_cd", bi_play_cd)                                                          \
    X(52, stop_cd, "stop_cd", bi_stop_cd)                                                          \
    X(53, is_playing_cd, "is_playing_cd", bi_is_playing_cd)                                        \
    X(54, start_mode7, "start_mode7", bi_start_mode7)                                              \
    X(55, stop_mode7, "stop_mode7", bi_stop_mode7)                                                 \
    X(56, advance, "advance", bi_advance)                                                          \
    X(57, abs, "abs", bi_abs)                                                                      \
    X(58, fade_on, "fade_on", bi_fade_on)                                                          \
    X(59, fade_off, "fade_off", bi_fade_off)                                                       \
    X(60, rand_seed, "rand_seed", bi_rand_seed)                                                    \
    X(61, sqrt, "sqrt", bi_sqrt)                                                                   \
    X(62, pow, "pow", bi_pow)                                                                      \
    X(63, map_block_copy, "map_block_copy", bi_map_block_copy)                                     \
    X(64, move_scroll, "move_scroll", bi_move_scroll)                                              \
    X(65, near_angle, "near_angle", bi_near_angle)                                                 \
    X(66, let_me_alone, "let_me_alone", bi_let_me_alone)                                           \
    X(67, exit, "exit", bi_exit)                                                                   \
    X(68, roll_palette, "roll_palette", bi_roll_palette)                                           \
    X(69, get_real_point, "get_real_point", bi_get_real_point)                                     \
    X(70, get_joy_button, "get_joy_button", bi_get_joy_button)                                     \
    X(71, get_joy_position, "get_joy_position", bi_get_joy_position)                               \
    X(72, convert_palette, "convert_palette", bi_convert_palette)                                  \
    X(73, load_map, "load_map/pcx", bi_load_map)                                                   \
    X(74, reset_sound, "reset_sound", bi_reset_sound)                                              \
    X(75, unload_map, "unload_map/pcx", bi_unload_map)                                             \
    X(76, unload_fnt, "unload_fnt", bi_unload_fnt)                                                 \
    X(77, set_volume, "set_volume", bi_set_volume)                                                 \
    X(78, set_color, "set_color", bi_set_color)                                                    \
    X(79, net_join_game, "net_join_game", bi_nothing)                                              \
    X(80, net_get_games, "net_get_games", bi_nothing)                                              \
    X(81, stop_mode8, "stop_mode8", bi_nothing)                                                    \
    X(82, x_advance, "x_advance", bi_x_advance)                                                    \
    X(83, char, "char", bi_char)                                                                   \
    X(84, path_find, "path_find", bi_path_find)                                                    \
    X(85, path_line, "path_line", bi_path_line)                                                    \
    X(86, path_free, "path_free", bi_path_free)                                                    \
    X(87, new_map, "new_map", bi_new_map)                                                          \
    X(88, load_wld, "load_wld", bi_nothing)                                                        \
    X(89, start_mode8, "start_mode8", bi_nothing)                                                  \
    X(90, go_to_flag, "go_to_flag", bi_nothing)                                                    \
    X(91, set_sector_height, "set_sector_height", bi_nothing)                                      \
    X(92, get_sector_height, "get_sector_height", bi_nothing)                                      \
    X(93, set_point_m8, "set_point_m8", bi_nothing)                                                \
    X(94, get_point_m8, "get_point_m8", bi_nothing)                                                \
    X(95, set_fog, "set_fog", bi_nothing)                                                          \
    X(96, set_sector_texture, "set_sector_texture", bi_nothing)                                    \
    X(97, get_sector_texture, "get_sector_texture", bi_nothing)                                    \
    X(98, set_wall_texture, "set_wall_texture", bi_nothing)                                        \
    X(99, get_wall_texture, "get_wall_texture", bi_nothing)                                        \
    X(100, set_env_color, "set_env_color", bi_nothing)                                             \
    X(101, strcpy, "strcpy", bi_strcpy)                                                            \
    X(102, strcat, "strcat", bi_strcat)                                                            \
    X(103, strlen, "strlen", bi_strlen)                                                            \
    X(104, strcmp, "strcmp", bi_strcmp)                                                            \
    X(105, strchr, "strchr", bi_strchr)                                                            \
    X(106, strstr, "strstr", bi_strstr)                                                            \
    X(107, strset, "strset", bi_strset)                                                            \
    X(108, strupr, "strupr", bi_strupr)                                                            \
    X(109, strlwr, "strlwr", bi_strlwr)                                                            \
    X(110, strdel, "strdel", bi_strdel)                                                            \
    X(111, screen_copy, "screen_copy", bi_screen_copy)                                             \
    X(112, sort, "sort", bi_sort)                                                                  \
    X(113, load_song, "load_song", bi_load_song)                                                   \
    X(114, unload_song, "unload_song", bi_unload_song)                                             \
    X(115, song, "song", bi_song)                                                                  \
    X(116, stop_song, "stop_song", bi_stop_song)                                                   \
    X(117, set_song_pos, "set_song_pos", bi_set_song_pos)                                          \
    X(118, get_song_pos, "get_song_pos", bi_get_song_pos)                                          \
    X(119, get_song_line, "get_song_line", bi_get_song_line)                                       \
    X(120, is_playing_sound, "is_playing_sound", bi_is_playing_sound)                              \
    X(121, is_playing_song, "is_playing_song", bi_is_playing_song)                                 \
    X(122, fopen, "fopen", bi_fopen)                                                               \
    X(123, fclose, "fclose", bi_fclose)                                                            \
    X(124, fread, "fread", bi_fread)                                                               \
    X(125, fwrite, "fwrite", bi_fwrite)                                                            \
    X(126, fseek, "fseek", bi_fseek)                                                               \
    X(127, ftell, "ftell", bi_ftell)                                                               \
    X(128, filelength, "filelength", bi_filelength)                                                \
    X(129, flush, "flush", bi_flush)                                                               \
    X(130, get_dirinfo, "get_dirinfo", bi_get_dirinfo)                                             \
    X(131, get_fileinfo, "get_fileinfo", bi_get_fileinfo)                                          \
    X(132, getdrive, "getdrive", bi_getdrive)                                                      \
    X(133, setdrive, "setdrive", bi_setdrive)                                                      \
    X(134, chdir, "chdir", bi_chdir)                                                               \
    X(135, mkdir, "mkdir", bi_mkdir)                                                               \
    X(136, remove, "remove", bi_remove)                                                            \
    X(137, disk_free, "disk_free", bi_disk_free)                                                   \
    X(138, memory_free, "memory_free", bi_memory_free)                                             \
    X(139, ignore_error, "ignore_error", bi_ignore_error)                                          \
    X(140, save_pcx, "save_pcx", bi_save_pcx)                                                      \
    X(141, sin, "sin", bi_sin)                                                                     \
    X(142, cos, "cos", bi_cos)                                                                     \
    X(143, tan, "tan", bi_tan)                                                                     \
    X(144, asin, "asin", bi_asin)                                                                  \
    X(145, acos, "acos", bi_acos)                                                                  \
    X(146, atan, "atan", bi_atan)                                                                  \
    X(147, atan2, "atan2", bi_atan2)                                                               \
    X(148, draw, "draw", bi_draw)                                                                  \
    X(149, delete_draw, "delete_draw", bi_delete_draw)                                             \
    X(150, move_draw, "move_draw", bi_move_draw)                                                   \
    X(151, save_map, "save_map", bi_save_map)                                                      \
    X(152, write_in_map, "write_in_map", bi_write_in_map)                                          \
    X(153, calculate, "calculate", bi_calculate)                                                   \
    X(154, itoa, "itoa", bi_itoa)                                                                  \
    X(155, change_channel, "change_channel", bi_change_channel)                                    \
    X(156, malloc, "malloc", bi_malloc)                                                            \
    X(157, free, "free", bi_free)                                                                  \
    X(158, encode, "encode", bi_encode)                                                            \
    X(159, encode_file, "encode_file", bi_encode_file)                                             \
    X(160, decode_file, "decode_file", bi_decode_file)                                             \
    X(161, compress_file, "compress_file", bi_compress_file)                                       \
    X(162, uncompress_file, "uncompress_file", bi_uncompress_file)                                 \
    X(163, find_color, "find_color", bi_find_color)                                                \
    X(164, load_screen, "load_screen", bi_load_screen)                                             \
    X(165, force_pal, "force_pal", bi_force_pal)

// Written by hand and not computed from the list, so that a line lost or added by accident fails
// the check below. Without that check an array declared with this size but given 165 initialisers
// would still compile, with a null last element. Valid numbers run from 0 to 165. A new built-in
// needs a line numbered 166 at the end, 167 here, and a line in RYX_BUILTIN_DOCS, whose length
// vm/builtins.cpp compares with this constant. The operand is one byte, so the count cannot
// usefully pass 256.
constexpr int builtin_count = 166;

// The arrays generated from the table are indexed by position, so every
// entry's number must be its position and the table must have builtin_count
// entries: a mismatch does not compile.
namespace builtin_table_check {
// Keeps the number column alone, in the order of the table, in a form that a constant expression
// can read. The brackets are left empty on purpose: the array then has as many elements as the
// table has lines. Had it been declared with builtin_count elements, a missing line would be
// padded with a zero and the length test below could not notice it. Being constexpr, the array has
// internal linkage, so several source files can include this header without a clash at link time.
constexpr int numbers[] = {
#define RYX_BUILTIN_NUMBER(n, ident, name, handler) n,
    RYX_BUILTINS(RYX_BUILTIN_NUMBER)
#undef RYX_BUILTIN_NUMBER
};
// Compares each number with its index, then the length with builtin_count; both tests are needed.
// If the lines of abs and fade_on were swapped, numbers[57] would be 58 and the loop would return
// false. A number used twice, as in 0, 1, 1, 3, fails at index 2, where 1 is found. A line dropped
// from the middle shifts the rest down by one, so the first line after the gap fails. A line
// dropped from the end leaves the remaining numbers in order, and just the length test finds that.
constexpr bool numbered_by_position() {
    // The bound is the array's own length and not builtin_count. With a table that is too short, a
    // loop up to builtin_count would read past the end, which a constant expression may not do,
    // and the compiler would complain about that instead of giving the message of the assertion.
    // The cast turns the unsigned quotient of the two sizeof values into an int, so that it is
    // compared with i as a signed number.
    for (int i = 0; i < int(sizeof numbers / sizeof numbers[0]); i++)
        if (numbers[i] != i) return false;
    // Finds lines missing from or added to the end, which the loop lets through. Without the line
    // of force_pal the loop sees 0 to 164, each in its place, but the length is 165 and not 166.
    // An extra line numbered 166 gives 167 and fails in the same way until builtin_count is
    // raised. In this comparison builtin_count is converted to the unsigned type of sizeof, which
    // leaves a positive value as it is.
    return sizeof numbers / sizeof numbers[0] == builtin_count;
}
// Evaluated by the compiler in each source file that includes this header, and costs nothing at
// run time. The message speaks of numbers, but a wrong length ends here too: when the numbers look
// right, compare builtin_count with the last number plus one. Just the number column is tested.
// That the ident, the name and the handler of a line belong together is up to whoever edits the
// table, since a line that pairs a name with another built-in's handler compiles.
static_assert(numbered_by_position(), "every built-in's number must equal its position");
} // namespace builtin_table_check

// Every handler named in the table (each declared once even when named twice).
void bi_nothing();
// Uses the handler column and drops the other three, so the first entry becomes `void
// bi_signal();`. The semicolon belongs to the macro because the list puts no separator between its
// entries. Handlers take no parameters and return nothing, as their arguments and results travel
// over pila and sp; this common signature is what lets vm/builtins.cpp keep them in one array of
// BuiltinHandler and call them without knowing how many arguments each takes.
#define RYX_BUILTIN_DECLARE(n, ident, name, handler) void handler();
// Entries 79 to 81 and 88 to 100 name bi_nothing, so its declaration comes out many times over;
// C++ accepts repeated declarations of a function when they agree. A handler that is named in the
// table but defined nowhere is found by the linker, because the arrays in vm/builtins.cpp take its
// address. The same happens when its definition has parameters: that makes it a different
// overload, and the one declared here stays undefined.
RYX_BUILTINS(RYX_BUILTIN_DECLARE)
#undef RYX_BUILTIN_DECLARE
