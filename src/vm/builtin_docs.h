// builtin_docs.h - the arguments and the result of every built-in, for the
// reference page and the assembler's stack check.
//
// RYX_BUILTIN_DOCS(X) expands X(ident, count, "arguments", "result") for
// every built-in of RYX_BUILTINS (builtin_table.h), in the same order.
// `count` is how many arguments it takes off the stack; it leaves one result
// in their place, except the built-ins that do nothing (`bi_nothing`), which
// take none and leave none.  The arguments are listed first to last (pushed
// in that order).  builtin_arguments (builtins.h) gives the counts by number;
// refgen writes docs/builtins.md from the two tables; a test
// calls every built-in with its count of arguments and checks the stack.
#pragma once

// clang-format off
#define RYX_BUILTIN_DOCS(X) \
    X(signal, 2, "target, signal value", "target, or 0") \
    X(key, 1, "key code 1..127", "1 while the key is held, else 0") \
    X(load_pal, 1, "file name", "1 on success, 0 on failure") \
    X(load_fpg, 1, "file name", "slot number 0..63") \
    X(start_scroll, 6, "scroll number, file, graph (front), graph (back), region, wrap flags", "0") \
    X(stop_scroll, 1, "scroll number", "the scroll number") \
    X(out_region, 2, "process id, region number", "1 when the process's graphic lies wholly outside the region, 0 otherwise") \
    X(graphic_info, 3, "file, graph, information code", "the value asked for, 0 on error") \
    X(collision, 1, "process type code, or 0 for the mouse pointer", "id of a colliding process (or of the caller, for the mouse), else 0") \
    X(get_id, 1, "process type", "identifier of the next process of that type, or 0") \
    X(get_distx, 2, "angle, distance", "horizontal component") \
    X(get_disty, 2, "angle, distance", "vertical component (screen direction)") \
    X(get_angle, 1, "process identifier", "angle from the calling process to that process") \
    X(get_dist, 1, "process identifier", "distance between the two processes") \
    X(fade, 4, "red %, green %, blue %, speed", "0") \
    X(load_fnt, 1, "file name (string)", "font number 1..31; 0 after errors 113, 114, 118, 100, 200; its argument after error 115") \
    X(write, 5, "font, x, y, alignment code, string", "text identifier 1..255, or 0") \
    X(write_int, 5, "font, x, y, alignment code, word index of an integer variable", "text identifier 1..255, or 0") \
    X(delete_text, 1, "text identifier, or 0 for all texts", "its argument") \
    X(move_text, 3, "text identifier, x, y", "its first argument") \
    X(unload_fpg, 1, "slot", "0") \
    X(rand, 2, "low, high", "random integer from low to high") \
    X(define_region, 5, "region, x, y, width, height", "1; 0 after error 108; first argument after error 120") \
    X(xput, 8, "file, graph, x, y, angle, size, flags, region", "first argument") \
    X(put, 4, "file, graph, x, y", "first argument") \
    X(put_screen, 2, "file, graph", "first argument") \
    X(map_xput, 8, "file, destination graph, source graph, x, y, angle, size, flags", "first argument") \
    X(map_put, 5, "file, destination graph, source graph, x, y", "first argument") \
    X(put_pixel, 3, "x, y, colour", "first argument") \
    X(get_pixel, 2, "x, y", "colour") \
    X(map_put_pixel, 5, "file, graph, x, y, colour", "first argument") \
    X(map_get_pixel, 4, "file, graph, x, y", "colour") \
    X(get_point, 5, "file, graph, point number, word index of a variable for x, word index of a variable for y", "0") \
    X(clear_screen, 0, "none", "0") \
    X(save, 3, "name, start word, count", "non-zero when written, 0 when the file can't be created") \
    X(load, 2, "name, start word", "non-zero when read, 0 when the file isn't found") \
    X(set_mode, 1, "mode: a number of the video mode list, or width × 1000 + height", "0; the screen changes to that size") \
    X(load_pcm, 2, "file name, loop", "sound number 0 to 127; −1 without a sound device or when the mixer refuses the sound; a missing file is error 128, which ends the run unless ignored") \
    X(unload_pcm, 1, "sound", "the argument") \
    X(sound, 3, "sound, volume, frequency", "channel number 0 to 7; −1 when it can't be played") \
    X(stop_sound, 1, "channel", "0") \
    X(change_sound, 3, "channel, volume, frequency", "the channel argument") \
    X(set_fps, 2, "frames per second, maximum skipped frames", "the frame rate actually set") \
    X(start_fli, 3, "three arguments", "0") \
    X(frame_fli, 0, "none", "0 (no animation is playing)") \
    X(end_fli, 0, "none", "0") \
    X(reset_fli, 0, "none", "0") \
    X(system, 1, "command", "none: prints \"system call not implemented yet\"; the stack stays as it was") \
    X(refresh_scroll, 1, "scroll number", "the scroll number") \
    X(fget_dist, 4, "x0, y0, x1, y1", "distance between the points") \
    X(fget_angle, 4, "x0, y0, x1, y1", "angle from (x0, y0) to (x1, y1)") \
    X(play_cd, 2, "two arguments (a track number first)", "the track argument") \
    X(stop_cd, 0, "none", "0") \
    X(is_playing_cd, 0, "none", "0") \
    X(start_mode7, 6, "plane number, file, graph (floor), graph (external), region, horizon", "0") \
    X(stop_mode7, 1, "plane number", "the plane number") \
    X(advance, 1, "distance", "0; moves the calling process") \
    X(abs, 1, "value", "absolute value") \
    X(fade_on, 0, "none", "0") \
    X(fade_off, 0, "none", "0") \
    X(rand_seed, 1, "seed", "the seed (argument left as result)") \
    X(sqrt, 1, "value", "integer square root") \
    X(pow, 2, "base, exponent", "integer power") \
    X(map_block_copy, 9, "file, destination graph, x, y, source graph, source x, source y, width, height", "first argument") \
    X(move_scroll, 1, "scroll number", "the scroll number") \
    X(near_angle, 3, "angle, target, step", "angle turned toward target") \
    X(let_me_alone, 0, "none", "0") \
    X(exit, 2, "message string, exit status", "does not return") \
    X(roll_palette, 3, "first colour, number of colours, shift", "the first argument, unchanged") \
    X(get_real_point, 3, "control point number, offset of the x variable, offset of the y variable", "the point number; the two variables receive the point's coordinates") \
    X(get_joy_button, 1, "button", "1 while the button is held, else 0") \
    X(get_joy_position, 1, "axis 0..3", "position −327..327") \
    X(convert_palette, 3, "file, graph, offset in mem of a 256-word table", "the file argument, unchanged") \
    X(load_map, 1, "file name of a MAP or PCX file", "code 1000..1999") \
    X(reset_sound, 0, "none", "0") \
    X(unload_map, 1, "code", "the graphic code given") \
    X(unload_fnt, 1, "font number", "its argument") \
    X(set_volume, 0, "none", "0") \
    X(set_color, 4, "colour, red, green, blue", "the colour argument, unchanged") \
    X(net_join_game, 0, "—", "none (does nothing)") \
    X(net_get_games, 0, "—", "none (does nothing)") \
    X(stop_mode8, 0, "—", "none (does nothing)") \
    X(x_advance, 2, "angle, distance", "0; moves the calling process") \
    X(char, 1, "character or string", "its character code (first character of a string)") \
    X(path_find, 8, "mode, file, graph, tile, x, y, array, length", "number of points written, 0 when there is no route") \
    X(path_line, 5, "file, graph, tile, x, y", "1 when the segment from the process's position to (x, y) crosses no blocked cell, else 0") \
    X(path_free, 5, "file, graph, tile, x, y", "1 when the cell of (x, y) is free, else 0") \
    X(new_map, 5, "width, height, centre x, centre y, colour", "code 1000..1999") \
    X(load_wld, 0, "—", "none (does nothing)") \
    X(start_mode8, 0, "—", "none (does nothing)") \
    X(go_to_flag, 0, "—", "none (does nothing)") \
    X(set_sector_height, 0, "—", "none (does nothing)") \
    X(get_sector_height, 0, "—", "none (does nothing)") \
    X(set_point_m8, 0, "—", "none (does nothing)") \
    X(get_point_m8, 0, "—", "none (does nothing)") \
    X(set_fog, 0, "—", "none (does nothing)") \
    X(set_sector_texture, 0, "—", "none (does nothing)") \
    X(get_sector_texture, 0, "—", "none (does nothing)") \
    X(set_wall_texture, 0, "—", "none (does nothing)") \
    X(get_wall_texture, 0, "—", "none (does nothing)") \
    X(set_env_color, 0, "—", "none (does nothing)") \
    X(strcpy, 2, "destination, source", "destination") \
    X(strcat, 2, "destination, source", "destination") \
    X(strlen, 1, "string", "length") \
    X(strcmp, 2, "a, b", "negative, 0 or positive") \
    X(strchr, 2, "string, character or set", "position or −1") \
    X(strstr, 2, "string, character or substring", "position or −1") \
    X(strset, 2, "destination, character", "destination") \
    X(strupr, 1, "character or string", "the converted character, or the string") \
    X(strlwr, 1, "character or string", "the converted character, or the string") \
    X(strdel, 3, "string, count from the start, count from the end", "the string") \
    X(screen_copy, 7, "region, file, graph, x, y, width, height", "first argument") \
    X(sort, 6, "table, record size in words, record count, key offset in words, key type, order", "the table") \
    X(load_song, 2, "file name, loop", "song number 0 to 127; −1 when it can't be loaded") \
    X(unload_song, 1, "song", "the argument") \
    X(song, 1, "song", "the argument") \
    X(stop_song, 0, "none", "0") \
    X(set_song_pos, 1, "position", "the argument") \
    X(get_song_pos, 0, "none", "0") \
    X(get_song_line, 0, "none", "0") \
    X(is_playing_sound, 1, "channel", "1 while that channel plays, else 0") \
    X(is_playing_song, 0, "none", "1 while a song plays (or repeats), else 0") \
    X(fopen, 2, "name, mode", "handle, or 0") \
    X(fclose, 1, "handle", "1 when closed, else 0") \
    X(fread, 3, "start word, count, handle", "1, or 0 on a short read") \
    X(fwrite, 3, "start word, count, handle", "1, or 0 when not all was written") \
    X(fseek, 3, "handle, offset, origin", "0") \
    X(ftell, 1, "handle", "position in units") \
    X(filelength, 1, "handle", "length in units") \
    X(flush, 0, "none", "0") \
    X(get_dirinfo, 2, "mask, attribute", "number of names") \
    X(get_fileinfo, 1, "name", "0") \
    X(getdrive, 0, "none", "3, the only drive (C)") \
    X(setdrive, 1, "drive", "0") \
    X(chdir, 1, "path", "1 when the directory was changed, else 0") \
    X(mkdir, 1, "path", "0") \
    X(remove, 1, "path", "0") \
    X(disk_free, 0, "none", "free kilobytes where the game may write, at most 2147483647") \
    X(memory_free, 0, "none", "0") \
    X(ignore_error, 1, "error number", "0") \
    X(save_pcx, 3, "file, graph, file name", "1; 0 on error") \
    X(sin, 1, "angle", "sine × 1000") \
    X(cos, 1, "angle", "cosine × 1000") \
    X(tan, 1, "angle", "tangent × 1000") \
    X(asin, 1, "value × 1000", "angle") \
    X(acos, 1, "value × 1000", "angle") \
    X(atan, 1, "value × 1000", "angle") \
    X(atan2, 2, "y, x", "angle") \
    X(draw, 8, "shape, colour, opacity, region, x0, y0, x1, y1", "drawing identifier, or 0") \
    X(delete_draw, 1, "identifier, or −1 for all", "first argument; 0 after error 175") \
    X(move_draw, 7, "identifier, colour, opacity, x0, y0, x1, y1", "0") \
    X(save_map, 3, "file, graph, file name", "1; 0 on error") \
    X(write_in_map, 3, "font, string, alignment code", "graphic code 1000..1999 in file 0") \
    X(calculate, 1, "expression (string)", "its value, truncated to an integer; 0 when it is not valid") \
    X(itoa, 1, "value", "a scratch string with its decimal text") \
    X(change_channel, 3, "channel, volume, a value", "the channel argument") \
    X(malloc, 1, "size in words", "first word index of the block, or 0") \
    X(free, 1, "first word index of a block", "1, or 0") \
    X(encode, 3, "start word index, size in words, key string", "1, or 0") \
    X(encode_file, 2, "file name or pattern, key string", "1, or 0") \
    X(decode_file, 2, "file name or pattern, key string", "1, or 0") \
    X(compress_file, 1, "file name or pattern", "1, or 0") \
    X(uncompress_file, 1, "file name or pattern", "1, or 0") \
    X(find_color, 3, "red, green, blue", "the nearest colour index") \
    X(load_screen, 1, "file name of a MAP or PCX file", "0") \
    X(force_pal, 1, "file name, or 0", "the result of load_pal, or 0 when the argument is 0")
// clang-format on
