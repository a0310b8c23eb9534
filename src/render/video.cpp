// video.cpp - video output.
#include "render/video.h"

int splashtime = 0;
uint32_t oldticks = 0;

void svmode() {}
void rvmode() {}
