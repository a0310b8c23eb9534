// builtin_docs.h - the arguments and the result of every built-in, for the
// reference page.
//
// RYX_BUILTIN_DOCS(X) expands X(ident, "arguments", "result") for every
// built-in of RYX_BUILTINS (builtin_table.h), in the same order.  The
// arguments are listed first to last (pushed in that order); "none" as the
// result of a built-in without arguments that does nothing means it leaves
// no result either.  refgen writes docs/builtins.md from the two tables.
#pragma once

// clang-format off
#define RYX_BUILTIN_DOCS(X) \
    X(signal, "target, signal value", "target, or 0") \
    X(key, "key code 1..127", "1 while the key is held, else 0") \
    X(load_pal, "file name", "1 on success, 0 on failure") \
    X(load_fpg, "file name", "slot number 0..63") \
    X(start_scroll, "scroll number, file, graph (front), graph (back), region, wrap flags", "0") \
    X(stop_scroll, "scroll number", "the scroll number") \
    X(out_region, "process id, region number", "1 when the process's graphic lies wholly outside the region, 0 otherwise") \
    X(graphic_info, "file, graph, information code", "the value asked for, 0 on error") \
    X(collision, "process type code, or 0 for the mouse pointer", "id of a colliding process (or of the caller, for the mouse), else 0") \
    X(get_id, "process type", "identifier of the next process of that type, or 0") \
    X(get_distx, "angle, distance", "horizontal component") \
    X(get_disty, "angle, distance", "vertical component (screen direction)") \
    X(get_angle, "process identifier", "angle from the calling process to that process") \
    X(get_dist, "process identifier", "distance between the two processes") \
    X(fade, "red %, green %, blue %, speed", "0") \
    X(load_fnt, "file name (string)", "font number 1..31; 0 after errors 113, 114, 118, 100, 200; its argument after error 115") \
    X(write, "font, x, y, alignment code, string", "text identifier 1..255, or 0") \
    X(write_int, "font, x, y, alignment code, word index of an integer variable", "text identifier 1..255, or 0") \
    X(delete_text, "text identifier, or 0 for all texts", "its argument") \
    X(move_text, "text identifier, x, y", "its first argument") \
    X(unload_fpg, "slot", "0") \
    X(rand, "low, high", "random integer from low to high") \
    X(define_region, "region, x, y, width, height", "1; 0 after error 108; first argument after error 120") \
    X(xput, "file, graph, x, y, angle, size, flags, region", "first argument") \
    X(put, "file, graph, x, y", "first argument") \
    X(put_screen, "file, graph", "first argument") \
    X(map_xput, "file, destination graph, source graph, x, y, angle, size, flags", "first argument") \
    X(map_put, "file, destination graph, source graph, x, y", "first argument") \
    X(put_pixel, "x, y, colour", "first argument") \
    X(get_pixel, "x, y", "colour") \
    X(map_put_pixel, "file, graph, x, y, colour", "first argument") \
    X(map_get_pixel, "file, graph, x, y", "colour") \
    X(get_point, "file, graph, point number, word index of a variable for x, word index of a variable for y", "0") \
    X(clear_screen, "none", "0") \
    X(save, "name, start word, count", "non-zero when written, 0 when the file can't be created") \
    X(load, "name, start word", "non-zero when read, 0 when the file isn't found") \
    X(set_mode, "built-in, one argument (mode number) → 0", "change the resolution.") \
    X(load_pcm, "file name, loop", "sound number 0 to 127; −1 without a sound device or when the mixer refuses the sound; a missing file is error 128, which ends the run unless ignored") \
    X(unload_pcm, "sound", "the argument") \
    X(sound, "sound, volume, frequency", "channel number 0 to 7; −1 when it can't be played") \
    X(stop_sound, "channel", "0") \
    X(change_sound, "channel, volume, frequency", "the channel argument") \
    X(set_fps, "frames per second, maximum skipped frames", "the frame rate actually set") \
    X(start_fli, "three arguments", "0") \
    X(frame_fli, "none", "0 (no animation is playing)") \
    X(end_fli, "none", "0") \
    X(reset_fli, "none", "0") \
    X(system, "command", "none: prints \"system call not implemented yet\"; the stack stays as it was") \
    X(refresh_scroll, "scroll number", "the scroll number") \
    X(fget_dist, "x0, y0, x1, y1", "distance between the points") \
    X(fget_angle, "x0, y0, x1, y1", "angle from (x0, y0) to (x1, y1)") \
    X(play_cd, "two arguments (a track number first)", "the track argument") \
    X(stop_cd, "none", "0") \
    X(is_playing_cd, "none", "0") \
    X(start_mode7, "plane number, file, graph (floor), graph (external), region, horizon", "0") \
    X(stop_mode7, "plane number", "the plane number") \
    X(advance, "distance", "0; moves the calling process") \
    X(abs, "value", "absolute value") \
    X(fade_on, "none", "0") \
    X(fade_off, "none", "0") \
    X(rand_seed, "seed", "the seed (argument left as result)") \
    X(sqrt, "value", "integer square root") \
    X(pow, "base, exponent", "integer power") \
    X(map_block_copy, "file, destination graph, x, y, source graph, source x, source y, width, height", "first argument") \
    X(move_scroll, "scroll number", "the scroll number") \
    X(near_angle, "angle, target, step", "angle turned toward target") \
    X(let_me_alone, "none", "0") \
    X(exit, "message string, exit status", "does not return") \
    X(roll_palette, "first colour, number of colours, shift", "the first argument, unchanged") \
    X(get_real_point, "control point number, offset of the x variable, offset of the y variable", "the point number; the two variables receive the point's coordinates") \
    X(get_joy_button, "button", "1 while the button is held, else 0") \
    X(get_joy_position, "axis 0..3", "position −327..327") \
    X(convert_palette, "file, graph, offset in mem of a 256-word table", "the file argument, unchanged") \
    X(load_map, "file name of a MAP or PCX file", "code 1000..1999") \
    X(reset_sound, "none", "0") \
    X(unload_map, "code", "the graphic code given") \
    X(unload_fnt, "font number", "its argument") \
    X(set_volume, "none", "0") \
    X(set_color, "colour, red, green, blue", "the colour argument, unchanged") \
    X(net_join_game, "—", "none (does nothing)") \
    X(net_get_games, "—", "none (does nothing)") \
    X(stop_mode8, "—", "none (does nothing)") \
    X(x_advance, "angle, distance", "0; moves the calling process") \
    X(char, "character or string", "its character code (first character of a string)") \
    X(path_find, "mode, file, graph, tile, x, y, array, length", "number of points written, 0 when there is no route") \
    X(path_line, "file, graph, tile, x, y", "1 when the segment from the process's position to (x, y) crosses no blocked cell, else 0") \
    X(path_free, "file, graph, tile, x, y", "1 when the cell of (x, y) is free, else 0") \
    X(new_map, "width, height, centre x, centre y, colour", "code 1000..1999") \
    X(load_wld, "—", "none (does nothing)") \
    X(start_mode8, "—", "none (does nothing)") \
    X(go_to_flag, "—", "none (does nothing)") \
    X(set_sector_height, "—", "none (does nothing)") \
    X(get_sector_height, "—", "none (does nothing)") \
    X(set_point_m8, "—", "none (does nothing)") \
    X(get_point_m8, "—", "none (does nothing)") \
    X(set_fog, "—", "none (does nothing)") \
    X(set_sector_texture, "—", "none (does nothing)") \
    X(get_sector_texture, "—", "none (does nothing)") \
    X(set_wall_texture, "—", "none (does nothing)") \
    X(get_wall_texture, "—", "none (does nothing)") \
    X(set_env_color, "—", "none (does nothing)") \
    X(strcpy, "destination, source", "destination") \
    X(strcat, "destination, source", "destination") \
    X(strlen, "string", "length") \
    X(strcmp, "a, b", "negative, 0 or positive") \
    X(strchr, "string, character or set", "position or −1") \
    X(strstr, "string, character or substring", "position or −1") \
    X(strset, "destination, character", "destination") \
    X(strupr, "character or string", "the converted character, or the string") \
    X(strlwr, "character or string", "the converted character, or the string") \
    X(strdel, "string, count from the start, count from the end", "the string") \
    X(screen_copy, "region, file, graph, x, y, width, height", "first argument") \
    X(sort, "table, record size in words, record count, key offset in words, key type, order", "the table") \
    X(load_song, "file name, loop", "song number 0 to 127; −1 when it can't be loaded") \
    X(unload_song, "song", "the argument") \
    X(song, "song", "the argument") \
    X(stop_song, "none", "0") \
    X(set_song_pos, "position", "the argument") \
    X(get_song_pos, "none", "0") \
    X(get_song_line, "none", "0") \
    X(is_playing_sound, "channel", "1 while that channel plays, else 0") \
    X(is_playing_song, "none", "1 while a song plays (or repeats), else 0") \
    X(fopen, "name, mode", "handle, or 0") \
    X(fclose, "handle", "1 when closed, else 0") \
    X(fread, "start word, count, handle", "1, or 0 on a short read") \
    X(fwrite, "start word, count, handle", "1, or 0 when not all was written") \
    X(fseek, "handle, offset, origin", "0") \
    X(ftell, "handle", "position in units") \
    X(filelength, "handle", "length in units") \
    X(flush, "none", "0") \
    X(get_dirinfo, "mask, attribute", "number of names") \
    X(get_fileinfo, "name", "0") \
    X(getdrive, "", "no action") \
    X(setdrive, "drive", "0") \
    X(chdir, "path", "1 when the directory was changed, else 0") \
    X(mkdir, "path", "0") \
    X(remove, "path", "0") \
    X(disk_free, "", "no action") \
    X(memory_free, "none", "0") \
    X(ignore_error, "error number", "0") \
    X(save_pcx, "file, graph, file name", "1; 0 on error") \
    X(sin, "angle", "sine × 1000") \
    X(cos, "angle", "cosine × 1000") \
    X(tan, "angle", "tangent × 1000") \
    X(asin, "value × 1000", "angle") \
    X(acos, "value × 1000", "angle") \
    X(atan, "value × 1000", "angle") \
    X(atan2, "y, x", "angle") \
    X(draw, "shape, colour, opacity, region, x0, y0, x1, y1", "drawing identifier, or 0") \
    X(delete_draw, "identifier, or −1 for all", "first argument; 0 after error 175") \
    X(move_draw, "identifier, colour, opacity, x0, y0, x1, y1", "0") \
    X(save_map, "file, graph, file name", "1; 0 on error") \
    X(write_in_map, "font, string, alignment code", "graphic code 1000..1999 in file 0") \
    X(calculate, "expression (string)", "its value, truncated to an integer; 0 when it is not valid") \
    X(itoa, "value", "a scratch string with its decimal text") \
    X(change_channel, "channel, volume, a value", "the channel argument") \
    X(malloc, "size in words", "first word index of the block, or 0") \
    X(free, "first word index of a block", "1, or 0") \
    X(encode, "start word index, size in words, key string", "1, or 0") \
    X(encode_file, "file name or pattern, key string", "1, or 0") \
    X(decode_file, "file name or pattern, key string", "1, or 0") \
    X(compress_file, "file name or pattern", "1, or 0") \
    X(uncompress_file, "file name or pattern", "1, or 0") \
    X(find_color, "red, green, blue", "the nearest colour index") \
    X(load_screen, "file name of a MAP or PCX file", "0") \
    X(force_pal, "file name, or 0", "the result of load_pal, or 0 when the argument is 0")
// clang-format on
