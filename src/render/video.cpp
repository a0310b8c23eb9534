// video.cpp - video output.
#include "render/video.h"

uint8_t *copia = nullptr;
uint8_t *copia2 = nullptr;
int splashtime = 0;
uint32_t oldticks = 0;

void svmode() {}
void rvmode() {}
void set_dac() {}
