// frame.cpp - frame composition.
#include "render/frame.h"

void frame_end() {}
