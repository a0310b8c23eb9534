// main.cpp - the ryx executable: everything happens in ryx_main.
#include "runtime/startup.h"

int main(int argc, char **argv) { return ryx_main(argc, argv); }
