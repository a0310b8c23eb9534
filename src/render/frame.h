// frame.h - composing and showing each frame.
#pragma once

// Erases the previous frame, paints every visible object in depth order,
// advances the fade and shows the frame.
void frame_end();
