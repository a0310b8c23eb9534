// version.h - the version every program of the run-time reports.
//
//     printf("ryx %s\n", ryx_version);   // --version of ryx and of every tool
#pragma once

constexpr const char ryx_version[] = "2.02a";
