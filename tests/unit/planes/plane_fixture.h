// plane_fixture.h - the sprite world with the plane modules started: the
// scroll and mode-7 records at their defaults, every plane inactive, the
// frame hooks set; every plane is stopped again at the end.
//
//     TEST_F(Planes, Something) {
//         add_map(1, 2, numbered(...));
//         Call c = start(bi_start_scroll, {0, 1, 2, 0, 0, 0});
//         scroll_layer.paint(0);
//     }
#pragma once

#include <initializer_list>

#include "builtin_call.h"
#include "planes/mode7.h"
#include "planes/planes.h"
#include "planes/scroll.h"
#include "render/frame.h"
#include "render/screen_mode.h"
#include "sprite_fixture.h"

class Planes : public SpriteWorld {
  protected:
    void SetUp() override {
        SpriteWorld::SetUp();
        procesos = blocks;
        id = 0;
        init_planes();
    }
    void TearDown() override {
        for (int n = 0; n < 10; n++) {
            scroll_release(n);
            m7_release(n);
        }
        scroll_layer = {nullptr, nullptr, nullptr};
        m7_layer = {nullptr, nullptr, nullptr};
        scroll_view = nullptr;
        stop_planes = nullptr;
        SpriteWorld::TearDown();
    }

    // Runs a built-in with these arguments (an error ends it: c.error).
    static bi_test::Call call(void (*handler)(), std::initializer_list<int32_t> args,
                              int ignored = 0) {
        return bi_test::call_builtin(handler, args, ignored);
    }
    static int32_t *srec(int n) { return scroll + scroll_word::size * n; }
    static int32_t *mrec(int n) { return m7 + m7_word::size * n; }
};
