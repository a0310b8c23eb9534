// frame_test.cpp - one frame of composition: the depth order and its ties, the
// marks, the three erase modes, the fade step, skipped frames and the areas
// recorded for the next erase.  Planes and drawings are stood in for by
// painters that fill their rectangle with a colour of their own.
#include "render/frame.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <string>

#include "graphics/palette.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "render/font.h"
#include "render/spans.h"
#include "render/text.h"
#include "sprite_fixture.h"

namespace {

// Stand-in planes: plane n of a layer fills its window with its colour.
struct FakePlanes {
    bool on[10];
    Region window[10];
    uint8_t colour[10];
    std::string log;
};
FakePlanes fake_scroll, fake_m7;
std::string paint_log; // every painter's name, in painting order
bool fake_drawings_used;

// The window is half open and is cut to the screen first, so one that reaches outside it writes no
// stray memory. The name goes into the log even when the window is empty, which lets a test check
// the order without giving the planes any area.
void paint_fake(FakePlanes &f, char kind, int n) {
    const Region &r = f.window[n];
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, vga_al); y++)
        for (int x = std::max(r.x0, 0); x < std::min(r.x1, vga_an); x++)
            copia[y * vga_an + x] = f.colour[n];
    paint_log += kind + std::to_string(n) + " ";
}

class Frame : public SpriteWorld {
  protected:
    void SetUp() override {
        SpriteWorld::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        memset(kbdFLAGS, 0, sizeof kbdFLAGS);
        init_volcado();
        fake_scroll = {}, fake_m7 = {};
        paint_log.clear();
        fake_drawings_used = false;
        scroll_layer = {[](int n) { return fake_scroll.on[n]; },
                        [](int n) { paint_fake(fake_scroll, 's', n); },
                        [](int n) { return fake_scroll.window[n]; }};
        m7_layer = {[](int n) { return fake_m7.on[n]; }, [](int n) { paint_fake(fake_m7, 'm', n); },
                    [](int n) { return fake_m7.window[n]; }};
        drawings_in_use = [] { return fake_drawings_used; };
        paint_drawings = [] {
            copia[100 * vga_an + 100] = 77;
            paint_log += "d ";
        };
        for (int n = 0; n < 10; n++) {
            // Larger depths lie deeper and are painted earlier. The defaults run scroll planes
            // 512, mode 7 256, processes 0, texts -256, pointer -512 and drawings -1024, so no two
            // kinds tie until a test makes them. The plane records are ten words apart in scroll
            // and seven in m7.
            scroll[10 * n] = 512;
            m7[7 * n] = 256;
        }
        mem[glob::text_depth] = -256;
        mem[glob::draw_depth] = -1024;
        mouse[mouse_word::z] = -512;
        mouse[mouse_word::size] = 100;
        mouse[mouse_word::x] = 100, mouse[mouse_word::y] = 100;
        mem[glob::restore_kind] = 0, mem[glob::dump_kind] = 0;
        old_restore_type = old_dump_type = 0;
        saltar_volcado = 0;
        for (Texto &t : texto) t = Texto{0, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        // A palette at rest: no fade in progress.
        dacout_r = dacout_g = dacout_b = 0;
        now_dacout_r = now_dacout_g = now_dacout_b = 0;
        dacout_speed = 8;
        activar_paleta = 0;
        // Processes of the world: each draws a 10 x 10 square of its own
        // colour centred on (100, 100).
        for (int i = 0; i < blocks; i++) {
            // Graphic code and colour are both 10 + i, so the value left in a pixel names the
            // block that was painted last there: 13 is block 3.
            add_map(1, 10 + i, solid(10, 10, uint8_t(10 + i)));
            int32_t *p = process(i);
            p[loc::graph] = 10 + i, p[loc::x] = 100, p[loc::y] = 100, p[loc::z] = 0;
        }
        // Googletest allows one capture of stdout at a time, so each SetUp needs a TearDown before
        // the next SetUp.
        testing::internal::CaptureStdout(); // the window's set-up lines
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        scroll_layer = {nullptr, nullptr, nullptr};
        m7_layer = {nullptr, nullptr, nullptr};
        drawings_in_use = nullptr;
        paint_drawings = nullptr;
        for (Texto &t : texto) t.font = -1;
        vga = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SpriteWorld::TearDown();
    }

  public:
    // The helpers from here on are public because the set-up lambdas of the depth cases get a
    // plain Frame &, and C++ does not let a derived test class call a protected member through a
    // base reference.
    static void kill_all() {
        for (int i = 0; i < blocks; i++) process(i)[loc::state] = state_free;
    }
    // The pointer: a 4 x 4 square of colour 90 around (100, 100).
    void show_pointer() {
        add_map(1, 90, solid(4, 4, 90));
        mouse[mouse_word::file] = 1, mouse[mouse_word::graph] = 90;
    }
    // The first four words of a recorded line are two spans, each a start and a length: {0, 55,
    // 100, 5} stands for [0, 55) and [100, 105).
    static std::array<int, 4> line(int y) {
        return {scan[y][0], scan[y][1], scan[y][2], scan[y][3]};
    }
};

struct OrderCase {
    const char *what;
    std::function<void(Frame &)> setup;
    uint8_t top; // colour left at (100, 100)
};

TEST_F(Frame, DepthOrderAndItsTies) {
    const OrderCase cases[] = {
        {"equal z: the higher block is painted later", [](Frame &) {}, 13},
        {"a greater z is painted earlier",
         [](Frame &) {
             // Blocks 2 and 3 move deeper. Blocks 0 and 1 still tie at 0, and 1 is the later of
             // them, which gives 11.
             process(3)[loc::z] = 5;
             process(2)[loc::z] = 5;
         },
         11},
        {"z of the smallest int is never drawn",
         [](Frame &) {
             for (int i = 1; i < blocks; i++) process(i)[loc::z] = INT_MIN;
         },
         10},
        {"asleep and killed processes are not drawn, frozen ones are",
         [](Frame &) {
             process(3)[loc::state] = state_asleep;
             process(2)[loc::state] = state_killed;
             process(1)[loc::state] = state_frozen;
         },
         11},
        {"processes in a scroll are not painted by the frame",
         [](Frame &) { process(3)[loc::coord_type] = 1; }, 12},
        {"plane and process at equal z: the plane first",
         [](Frame &) {
             kill_all();
             process(0)[loc::state] = state_alive;
             fake_scroll.on[4] = true, fake_scroll.window[4] = {0, 320, 0, 200};
             fake_scroll.colour[4] = 50, scroll[40] = 0;
         },
         10},
        {"scroll planes at equal z: 9 down to 0",
         [](Frame &) {
             kill_all();
             for (int n : {2, 7}) {
                 fake_scroll.on[n] = true, fake_scroll.window[n] = {90, 110, 90, 110};
                 fake_scroll.colour[n] = uint8_t(50 + n), scroll[10 * n] = 3;
             }
         },
         52},
        {"scroll and mode-7 planes at equal z: mode 7 later",
         [](Frame &) {
             kill_all();
             fake_scroll.on[1] = true, fake_scroll.window[1] = {90, 110, 90, 110};
             fake_scroll.colour[1] = 51, scroll[10] = 3;
             fake_m7.on[8] = true, fake_m7.window[8] = {90, 110, 90, 110};
             fake_m7.colour[8] = 68, m7[7 * 8] = 3;
         },
         68},
        {"pointer at its start depth is painted after deeper objects",
         [](Frame &f) {
             f.show_pointer();
             for (int i = 0; i < blocks; i++) process(i)[loc::z] = -500;
         },
         90},
        {"pointer and process at equal z: the process later",
         [](Frame &f) {
             f.show_pointer();
             process(0)[loc::z] = -512;
             for (int i = 1; i < blocks; i++) process(i)[loc::state] = state_free;
         },
         10},
        {"drawings and pointer at equal z: the pointer later",
         [](Frame &f) {
             kill_all();
             f.show_pointer();
             fake_drawings_used = true;
             mem[glob::draw_depth] = -512;
         },
         90},
        {"drawings nearest: painted last",
         [](Frame &) {
             fake_drawings_used = true;
             mem[glob::draw_depth] = -100000;
         },
         77},
        {"drawings layer with no drawing in use paints nothing",
         [](Frame &) { mem[glob::draw_depth] = -100000; }, 13},
        {"an invisible plane is not painted",
         [](Frame &) {
             fake_m7.window[0] = {0, 320, 0, 200}, fake_m7.colour[0] = 60, m7[0] = -5;
         },
         13},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh world, so the fixture is torn down and rebuilt by hand. The
        // framework's own SetUp comes before the loop and its TearDown after it, which keeps the
        // pairs matched.
        TearDown();
        SetUp();
        c.setup(*this);
        frame_end();
        EXPECT_EQ(at(100, 100), c.top);
    }
}

TEST_F(Frame, PaintersRunOnceEachInTheTieOrder) {
    // Everything at z 7: drawings, pointer, texts, scroll 9..0, mode 7 9..0, processes.
    kill_all();
    fake_drawings_used = true;
    for (int n : {0, 3, 9}) {
        fake_scroll.on[n] = fake_m7.on[n] = true;
        scroll[10 * n] = m7[7 * n] = 7;
    }
    mem[glob::draw_depth] = mem[glob::text_depth] = mouse[mouse_word::z] = 7;
    frame_end();
    // Processes, texts and the pointer do not write to the log, so this shows only the places of
    // the drawings and the planes.
    EXPECT_EQ(paint_log, "d s9 s3 s0 m9 m3 m0 ");
}

TEST_F(Frame, TextsAndPointerAtTheirDepths) {
    system_font();
    const int32_t value = 50000;
    mem[value] = 88888888; // shown by write_int
    texto[1] = Texto{1, 0, 96, 97, value, 0, 0, 0, 0, 0};
    // Anchored at its top left pixel and placed at (90, 90), the pointer covers x 90 to 149 and y
    // 90 to 109. The text at (96, 97) falls inside it, so a pixel of the text's box that is not 90
    // is a glyph pixel on top.
    add_map(1, 90, solid(60, 20, 90, {{0, 0}}));
    mouse[mouse_word::file] = 1, mouse[mouse_word::graph] = 90;
    mouse[mouse_word::x] = 90, mouse[mouse_word::y] = 90;
    kill_all();
    // The pointer at -512, texts nearer: some glyph pixels show on top of it.
    mem[glob::text_depth] = -600;
    frame_end();
    const Texto &t = texto[1];
    // Drawing the text fills in its box. Without this check an empty box would let the last loops
    // pass without looking at a single pixel.
    ASSERT_GT(t.box_width, 0);
    int text_pixels = 0;
    for (int y = t.box_y; y < t.box_y + t.box_height; y++)
        for (int x = t.box_x; x < t.box_x + t.box_width; x++) text_pixels += at(x, y) != 90;
    EXPECT_GT(text_pixels, 0);
    // Texts deeper than the pointer are hidden under it.
    mem[glob::restore_kind] = 1;
    // A complete erase removes the glyphs of the first frame, so any left now would have been
    // painted by the second.
    old_restore_type = 1;
    mem[glob::text_depth] = -100;
    frame_end();
    for (int y = t.box_y; y < t.box_y + t.box_height; y++)
        for (int x = t.box_x; x < t.box_x + t.box_width; x++) ASSERT_EQ(at(x, y), 90);
}

TEST_F(Frame, MarksAndBoxes) {
    int32_t *blank = process(1);
    blank[loc::graph] = 0; // no graphic, no angle graphs
    // A leftover value in the box, which frame_end has to clear even though the process draws
    // nothing.
    blank[loc::dirty_x1] = 40;
    process(2)[loc::state] = state_asleep;
    // A leftover mark on a sleeping process, which frame_end has to take away.
    process(2)[loc::ran_this_frame] = 1;
    frame_end();
    EXPECT_EQ(blank[loc::ran_this_frame], 1); // marked...
    EXPECT_EQ(dirty_box(blank), none);        // ...but not drawn
    EXPECT_EQ(process(2)[loc::ran_this_frame], 0);
    // A 10 x 10 map centred on 100 starts at 100 - 5 = 95, and the box includes its last pixel,
    // 104.
    EXPECT_EQ(dirty_box(process(0)), (Box{95, 95, 104, 104}));
    EXPECT_EQ(process(0)[loc::ran_this_frame], 1);
}

TEST_F(Frame, SkippedFrameDoesNothing) {
    now_dacout_r = now_dacout_g = now_dacout_b = 64; // fading in from black
    saltar_volcado = 1;
    // With a complete erase requested, a frame that did run would rewrite the buffer and also
    // paint the blocks, so an unchanged buffer shows that the skip comes before all of it.
    mem[glob::restore_kind] = 1;
    old_restore_type = 1;
    frame_end();
    EXPECT_EQ(now_dacout_r, 64);
    EXPECT_EQ(changed(), none);
    EXPECT_EQ(process(0)[loc::ran_this_frame], 0);
    saltar_volcado = 0;
    frame_end();
    EXPECT_EQ(now_dacout_r, 56);
    EXPECT_EQ(mem[glob::fading], 1);
}

TEST_F(Frame, FadeStepAndPaletteRefresh) {
    // A frame either moves the levels or uses up one refresh, not both: at 4 with two refreshes
    // due the level stops at 0 rather than -4 and both refreshes remain. fading is still 1 in the
    // frame that reaches the target and is 0 once a frame starts at it.
    struct Step {
        int32_t level; // current level, target 0
        int refreshes; // activar_paleta before
        int32_t level_after;
        int refreshes_after;
        int32_t fading;
    } steps[] = {
        {64, 0, 56, 0, 1},
        {4, 2, 0, 2, 1},
        {0, 2, 0, 1, 0},
        {0, 0, 0, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.level);
        now_dacout_r = now_dacout_g = now_dacout_b = s.level;
        activar_paleta = s.refreshes;
        // Neither 0 nor 1, so both expected values prove that frame_end wrote the word.
        mem[glob::fading] = 7;
        // An entry of 63 loses the current level: at level 56 dac[3] becomes 63 - 56 = 7, and at
        // level 0 the full 63. Clearing dac[3] first makes a frame without a step show up as 0.
        paleta[3] = 63;
        dac[3] = 0;
        frame_end();
        EXPECT_EQ(now_dacout_r, s.level_after);
        EXPECT_EQ(activar_paleta, s.refreshes_after);
        EXPECT_EQ(mem[glob::fading], s.fading);
        // A palette step was made exactly when the levels moved or a refresh was due.
        const bool stepped = s.level != 0 || s.refreshes > 0;
        EXPECT_EQ(dac[3], stepped ? 63 - s.level_after : 0);
    }
}

TEST_F(Frame, EraseModes) {
    // Frame 1 draws block 0 at x 100; frame 2 moves it to x 150.  Meanwhile a
    // pixel of the background changes where no sprite was.
    for (int i = 1; i < blocks; i++) process(i)[loc::state] = state_free;
    // restore_kind chooses between erasing and not erasing: 2 and -1 leave the old square. For 0
    // and 1 the sampled value decides, so {0, 1} is a complete erase and {1, 0} a partial one.
    // Frame 2 still follows the sampled value set before frame 1, so frame_end must not replace it
    // with restore_kind.
    struct Mode {
        int32_t restore_kind, sampled;
        bool trail;      // frame 1's square still on screen
        bool background; // the changed background pixel shows
    } modes[] = {{0, 0, false, false}, {1, 1, false, true}, {0, 1, false, true},
                 {1, 0, false, false}, {2, 0, true, false}, {-1, 1, true, false}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(testing::Message()
                     << "restore_kind " << m.restore_kind << " sampled " << m.sampled);
        TearDown();
        SetUp();
        for (int i = 1; i < blocks; i++) process(i)[loc::state] = state_free;
        std::fill(screen.begin(), screen.end(), bg);
        std::fill(background.begin(), background.end(), bg);
        mem[glob::restore_kind] = m.restore_kind;
        old_restore_type = m.sampled;
        frame_end();
        background[10 * vga_an + 10] = 33;
        process(0)[loc::x] = 150;
        frame_end();
        EXPECT_EQ(at(100, 100) == 10, m.trail);
        EXPECT_EQ(at(150, 100), 10);
        EXPECT_EQ(at(10, 10) == 33, m.background);
    }
}

TEST_F(Frame, ScrollPlaneOverTheWholeScreenSkipsTheErase) {
    kill_all();
    process(0)[loc::state] = state_alive;
    process(0)[loc::z] = -10;
    fake_scroll.on[0] = true, fake_scroll.window[0] = {0, 320, 0, 200};
    fake_scroll.colour[0] = 50;
    mem[glob::restore_kind] = 1, old_restore_type = 1;
    copia[0] = 1; // a complete erase would bring back the background
    // The stand-in plane paints everything, so look at the erase itself: the
    // plane is told to paint nothing this time.
    scroll_layer.paint = [](int) { paint_log += "s "; };
    frame_end();
    EXPECT_EQ(copia[0], 1);
    EXPECT_EQ(paint_log, "s ");
    // Not quite the whole screen: erased.
    fake_scroll.window[0] = {0, 320, 0, 199};
    frame_end();
    EXPECT_EQ(copia[0], background[0]);
}

TEST_F(Frame, AreasAreRecordedInOrderForTheNextErase) {
    // On line 150: a process over [0, 5), scroll plane 0 over [100, 105) and
    // the pointer over [50, 55).  Merged in that order the spans are
    // [0, 55) and [100, 105); any other order would give [0, 5) and [50, 105).
    kill_all();
    int32_t *p = process(0);
    p[loc::state] = state_alive;
    add_map(1, 20, solid(5, 1, 3, {{0, 0}}));
    p[loc::graph] = 20, p[loc::x] = 0, p[loc::y] = 150;
    fake_scroll.on[0] = true, fake_scroll.window[0] = {100, 105, 150, 151};
    add_map(1, 90, solid(5, 1, 90, {{0, 0}}));
    mouse[mouse_word::file] = 1, mouse[mouse_word::graph] = 90;
    mouse[mouse_word::x] = 50, mouse[mouse_word::y] = 150;
    frame_end();
    // A line holds two spans. The process and the plane take both, so the pointer's [50, 55) has
    // to join one of them and stretches [0, 5) to [0, 55), a length of 55.
    EXPECT_EQ(line(150), (std::array<int, 4>{0, 55, 100, 5}));
    EXPECT_EQ(pointer_x1, 54);

    // The next partial erase copies exactly those spans back.
    std::fill(background.begin(), background.end(), 44);
    // Nothing is left to draw in this frame, so a 44 on the screen can only come from the erase.
    kill_all();
    mouse[mouse_word::graph] = 0;
    fake_scroll.on[0] = false;
    frame_end();
    for (int x = 0; x < vga_an; x++) {
        const bool erased = x < 55 || (x >= 100 && x < 105);
        ASSERT_EQ(at(x, 150) == 44, erased) << x;
    }
    EXPECT_EQ(pointer_x1, -1); // a bad pointer graphic: not drawn, no error
}

TEST_F(Frame, NothingIsRecordedWhenBothKindsAreComplete) {
    // Spans are recorded as long as either kind is 0. Two nonzero kinds stop it, 2 with -1 as well
    // as 1 with 1. The rows share one world, so the last two also show that spans from earlier
    // frames do not stay behind.
    struct Kinds {
        int32_t dump, restore;
        bool recorded;
    } kinds[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, false}, {2, -1, false}};
    for (const Kinds &k : kinds) {
        SCOPED_TRACE(testing::Message() << "dump " << k.dump << " restore " << k.restore);
        mem[glob::dump_kind] = k.dump, mem[glob::restore_kind] = k.restore;
        frame_end();
        EXPECT_EQ(line(100)[1] != 0, k.recorded);
    }
}

// The selection frame_end once made for each object: a scan of every
// candidate for the deepest one not yet painted.  paint_order must give the
// same sequence.
std::vector<PaintEntry> order_by_rescanning() {
    // Each turn picks the deepest candidate left and flags it as done. Ties follow from the scan:
    // processes need a strictly greater z, so the lowest id wins, while the later kinds replace an
    // equal best, so the highest plane number wins and drawings come before the pointer, texts,
    // scroll, mode 7 and processes in that order.
    std::vector<PaintEntry> out;
    std::vector<bool> done(size_t((id_end - id_start) / iloc_len + 1));
    bool scroll_done[10] = {}, m7_done[10] = {}, texts = false, pointer = false, drawings = false;
    auto active = [](const PlaneLayer &l, int n) { return l.active && l.active(n); };
    for (;;) {
        int kind = -1; // 0 process, 1 m7, 2 scroll, 3 texts, 4 pointer, 5 drawings
        // Starting at the smallest int with a strict comparison keeps a process at INT32_MIN from
        // being chosen, while the other kinds, compared with >=, still are.
        int32_t which = 0, best = INT32_MIN;
        for (int32_t i = id_start; i <= id_end; i += iloc_len) {
            const int32_t *p = mem + i;
            if ((p[loc::state] == state_alive || p[loc::state] == state_frozen) &&
                p[loc::coord_type] == 0 && !done[size_t((i - id_start) / iloc_len)] &&
                p[loc::z] > best)
                kind = 0, which = i, best = p[loc::z];
        }
        for (int n = 0; n < 10; n++)
            if (!m7_done[n] && active(m7_layer, n) && m7[7 * n] >= best)
                kind = 1, which = n, best = m7[7 * n];
        for (int n = 0; n < 10; n++)
            if (!scroll_done[n] && active(scroll_layer, n) && scroll[10 * n] >= best)
                kind = 2, which = n, best = scroll[10 * n];
        // Texts, pointer and drawings get one entry each whether or not there is anything to draw.
        if (!texts && mem[glob::text_depth] >= best) kind = 3, best = mem[glob::text_depth];
        if (!pointer && mouse[mouse_word::z] >= best) kind = 4, best = mouse[mouse_word::z];
        if (!drawings && mem[glob::draw_depth] >= best) kind = 5;
        // continue goes on with the for loop, not the switch. Reaching the return means that kind
        // stayed -1: no candidate is left except possibly processes at INT32_MIN.
        switch (kind) {
        case 0:
            done[size_t((which - id_start) / iloc_len)] = true;
            out.push_back({Pick::process, which});
            continue;
        case 1:
            m7_done[which] = true;
            out.push_back({Pick::m7_plane, which});
            continue;
        case 2:
            scroll_done[which] = true;
            out.push_back({Pick::scroll_plane, which});
            continue;
        case 3:
            texts = true;
            out.push_back({Pick::texts, 0});
            continue;
        case 4:
            pointer = true;
            out.push_back({Pick::pointer, 0});
            continue;
        case 5:
            drawings = true;
            out.push_back({Pick::drawings, 0});
            continue;
        }
        return out;
    }
}

TEST_F(Frame, SortedOrderMatchesTheRescanOnMixedScenes) {
    // Few distinct depths, so that ties between every kind of object are common.
    const int32_t depths[] = {INT32_MIN, INT32_MIN + 1, -512, -1, 0, 1, 3, 256, INT32_MAX};
    constexpr int many = 300;
    id_end = id_start + (many - 1) * iloc_len;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle, so they are dropped before
        // the remainder is taken.
        return (seed >> 8) % n;
    };
    auto depth = [&] { return depths[next(std::size(depths))]; };
    for (int scene = 0; scene < 200; scene++) {
        const int count = 1 + int(next(many));
        id_end = id_start + (count - 1) * iloc_len;
        for (int i = 0; i < count; i++) {
            int32_t *p = mem + id_start + i * iloc_len;
            const int32_t states[] = {state_free, state_killed, state_alive, state_asleep,
                                      state_frozen};
            p[loc::state] = states[next(5)];
            p[loc::coord_type] = next(4) == 0 ? 1 : 0;
            p[loc::z] = depth();
        }
        for (int n = 0; n < 10; n++) {
            fake_scroll.on[n] = next(2), scroll[10 * n] = depth();
            fake_m7.on[n] = next(2), m7[7 * n] = depth();
        }
        mem[glob::text_depth] = depth();
        mem[glob::draw_depth] = depth();
        mouse[mouse_word::z] = depth();
        std::vector<PaintEntry> sorted;
        paint_order(sorted);
        const std::vector<PaintEntry> reference = order_by_rescanning();
        ASSERT_EQ(sorted.size(), reference.size()) << "scene " << scene;
        for (size_t k = 0; k < sorted.size(); k++) {
            ASSERT_EQ(int(sorted[k].pick), int(reference[k].pick))
                << "scene " << scene << " at " << k;
            ASSERT_EQ(sorted[k].which, reference[k].which) << "scene " << scene << " at " << k;
        }
    }
}

} // namespace
