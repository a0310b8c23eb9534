// screen_fixture.h - a fresh screen for the video tests: mem, SDL video on the
// dummy driver, no surface yet, 320 x 200 buffers, a scratch working folder.
//
//     TEST_F(Screen, Something) { svmode(); ... }
//
// Helpers: run() gives the trace lines of a call; file_bytes() reads a file;
// run_tool() runs a command line and gives its standard output.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "input/keyboard.h"
#include "render/capture.h"
#include "render/spans.h"
#include "render/video.h"
#include "scratch.h"
#include "trace_capture.h"
#include "vm/memory.h"

class Screen : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(mem_allocate(65536));
        mem_init_scratch();
        video_modes = mem + glob::video_modes;
        mouse = mem + glob::mouse;
        vga = nullptr;
        fsmode = 0;
        video_opened = false;
        splashtime = 0;
        recording = 0;
        framecount = 0;
        alt_x = 0;
        memset(kbdFLAGS, 0, sizeof kbdFLAGS);
        vga_an = 320;
        vga_al = 200;
        window_depth = 8; // the window's pixels are palette indices
        alloc_screens();
        init_volcado();
    }
    void TearDown() override {
        window_depth = 0;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        vga = nullptr;
        free(copia);
        free(copia2);
        copia = copia2 = nullptr;
        mem_release();
    }

    // The trace lines of f, each with its line break (they are not printed).
    static std::string run(const std::function<void()> &f) {
        TraceCapture trace;
        f();
        return trace.text();
    }

    static std::vector<uint8_t> file_bytes(const std::string &name) {
        std::vector<uint8_t> data;
        FILE *f = fopen(name.c_str(), "rb");
        if (!f) return data;
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        fclose(f);
        return data;
    }

    static bool exists(const std::string &name) { return access(name.c_str(), F_OK) == 0; }

    static void touch(const std::string &name) {
        FILE *f = fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }

    // Standard output of a shell command; `ok` tells whether it exited with 0.
    static std::string run_tool(const std::string &command, bool *ok = nullptr) {
        std::string out;
        FILE *p = popen(command.c_str(), "r");
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = pclose(p);
        if (ok) *ok = status == 0;
        return out;
    }

    // The 8-bit pixel at (x, y) of the window surface.
    static uint8_t surface_pixel(int x, int y) {
        return static_cast<uint8_t *>(vga->pixels)[y * vga->pitch + x];
    }

    ScratchFolder scratch{"ryx-video"};
};
