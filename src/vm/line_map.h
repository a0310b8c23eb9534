// line_map.h - the line map ryxasm writes beside an image (NAME.map for
// NAME.img): which source line each code address comes from, and the
// source's names.  An error or fault that ends the run says where it came
// from with it:
//
//     set_line_map_for(image_path);            // at start-up
//     report_code_address();                   // before the run ends on an error
//     // ryx: the error came from code address 1234 (game.asm:12)
//
// The file is text: line_map_heading, "source NAME", then "ADDRESS LINE"
// for the first instruction of every source line in rising address order,
// then "routine NAME ADDRESS" for every process and function and "name NAME
// VALUE" for every other symbol.
#pragma once

#include <cstdint>
#include <map>
#include <string>

constexpr const char *line_map_heading = "RYX line map 1";

// The map beside the image at image_path ("" forgets it).  Read only when
// needed.
void set_line_map_for(const char *image_path);
// The source file and line of the instruction holding code address `address`;
// false without a map or outside its lines.
bool source_line_of(int32_t address, std::string *file, int *line);
// The address of the instruction an error or fault comes from, when the one
// raising it knows it (else the word before ip is taken).
void note_code_address(int32_t at);
// The names of the source: their values, and whether each names a process
// or function (its code address).
struct LineMapName {
    int64_t value = 0;
    bool routine = false;
};
const std::map<std::string, LineMapName> &line_map_names();
// The address of the first instruction of source line `line`, -1 for none.
int32_t address_of_line(int line);

// The address the last report named (-1: none yet).
int32_t reported_code_address();
// One line on standard error: where the instruction that is running lies,
// with its source line when the map knows it.  Nothing outside the program.
void report_code_address();
