// mode7_test.cpp - mode-7 planes: every floor row against a direct
// evaluation of the row formulas at every pixel (multiplications, no running
// sums), the rows left alone, the external map and the fill colour, the
// camera and angle normalisation, the processes on the plane, the errors,
// absurd values and maps that go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "logic/math.h"
#include "plane_fixture.h"

namespace {

// Paints mode-7 planes into the shared screen and compares the outcome with values worked out
// afresh here. start() must run before floor_matches(), since it sets the map pointers, the sizes
// and the window that reference() reads. camera() turns the viewer's locals into a fixed-point
// position, from which reference() gives one expected pixel at a time. OnThePlane starts plane 0
// in its SetUp and puts processes on it, whose depth, side, flag and pixels are checked. The last
// tests cover refused starts, the removal of processes and maps that are unloaded.
constexpr uint8_t fill = 254;

// Colours run from 1 to 190, clear of the fill colour, the outside map and the sprites, so a pixel
// tells where it came from. Neighbours differ, so a map position off by one shows: (10, 5) gives 1
// + 65 = 66 and (11, 5) gives 69.
MapSpec floor_map(int w, int h) {
    return {w, h, {}, [](int x, int y) { return uint8_t(1 + (x * 3 + y * 7) % 190); }};
}
MapSpec outside_map(int w, int h) {
    return {w, h, {}, [](int x, int y) { return uint8_t((x + y) % 2 ? 251 : 252); }};
}

class Mode7 : public Planes {
  protected:
    const uint8_t *floor_px = nullptr, *out_px = nullptr;
    int fw = 0, fh = 0, ow = 0, oh = 0;
    int32_t *viewer = nullptr;

    void SetUp() override {
        Planes::SetUp();
        init_sin_cos();
        viewer = process(0);
        viewer[loc::x] = 128, viewer[loc::y] = 128;
        mrec(0)[m7_word::viewer] = viewer[loc::self_id];
        mrec(0)[m7_word::fill_colour] = 0x100 | fill; // the low byte is used
    }
    // Floor = graph 2 of file 1, external = graph 3 (ow 0: none), window region 1.
    bi_test::Call start(Region window, int horizon, int floor_w, int floor_h, int out_w,
                        int out_h) {
        fw = floor_w, fh = floor_h, ow = out_w, oh = out_h;
        floor_px = map_pixels(add_map(1, 2, floor_map(fw, fh)));
        out_px = ow ? map_pixels(add_map(1, 3, outside_map(ow, oh))) : nullptr;
        region[1] = window;
        return call(bi_start_mode7, {0, 1, 2, ow ? 3 : 0, 1, horizon});
    }

    // The camera as the rules place it, from the viewer's locals.
    static void camera(const int32_t *v, const int32_t *w, int64_t *cx, int64_t *cy, int *step) {
        // Angles are in thousandths of a degree: dividing by 57295.77951 gives radians, and step
        // counts 4096 to a turn, so 123456 becomes 1404. The angle must be normalised by now, as
        // reference() indexes seno and coseno with step as it is.
        const int32_t a = v[loc::angle];
        const float th = float(a) / 57295.77951f;
        *step = int(int64_t(a) * 4096 / 360000);
        int64_t x = int64_t(v[loc::x]) * 65536, y = int64_t(v[loc::y]) * 65536;
        if (v[loc::resolution] > 0) {
            // Positions are 16.16 fixed point. The division keeps 8 fractional bits and the other
            // 8 are added after it, so its truncation has to match the plane's: 1280 at resolution
            // 10 gives 32768 * 256, which is 128 pixels.
            x = (int64_t(v[loc::x]) * 256 / v[loc::resolution]) * 256;
            y = (int64_t(v[loc::y]) * 256 / v[loc::resolution]) * 256;
        }
        // The camera stands eye_distance behind the viewer, against its heading; y grows
        // downwards, hence the plus for the sine. At angle 90000 and distance 64 it is 64 pixels
        // further down the map.
        const float dist = float(int64_t(w[m7_word::eye_distance]) * 65536);
        *cx = x - int64_t(std::cos(th) * dist);
        *cy = y + int64_t(std::sin(th) * dist);
    }

    // Window pixel (c, r) evaluated directly; -1 for a row left alone.
    int reference(int c, int r, int64_t cx, int64_t cy, int step) const {
        const int32_t *w = mrec(0);
        const Region win = region[1];
        // focus is scaled by the window's width with 320 as the unit: 256 in a window 280 wide
        // gives 224.
        const int64_t W = win.x1 - win.x0, half = W / 2,
                      spread = int64_t(w[m7_word::focus]) * W / 320;
        const int64_t k0 = int64_t(w[m7_word::eye_height]) * 16384;
        const int64_t D = int64_t(w[m7_word::horizon]) - r - 1;
        // D is 0 on the row just above the horizon and negative from row horizon down. A positive
        // eye height paints only where D is negative, a negative one only where it is positive, so
        // horizon 70 gives a ceiling of rows 0 to 68. This also keeps D = 0 away from the
        // division.
        if (k0 == 0 || !((k0 > 0 && D < 0) || (k0 < 0 && D > 0))) return -1;
        // k shrinks away from the horizon: eye height 32 makes k0 524288, so the first floor row
        // has k = 524288 and the second 262144.
        const int64_t k = -k0 / D;
        // floor() rounds down for negative products too, where a cast alone would round towards
        // zero and shift the row.
        const int64_t E = int64_t(std::floor(double(k) * coseno[step] / 16777216.0));
        const int64_t S = int64_t(std::floor(double(k) * seno[step] / 16777216.0));
        // G and F are the map x and y of column c in 16.16. Multiplying by c, where a painter may
        // add S and E column by column, exposes any drift in such a sum.
        const int64_t G = cx + E * spread - S * half + S * c;
        const int64_t F = cy - E * half - S * spread + E * c;
        const int64_t u = G >> 16, v = F >> 16;
        if (G >= 0 && F >= 0 && u < fw && v < fh) return floor_px[v * fw + u];
        // The mask repeats the map only if its sides are powers of two, and it also serves
        // positions left of or above 0: -1 & 63 is 63.
        if (out_px) return out_px[(v & (oh - 1)) * ow + (u & (ow - 1))];
        return fill;
    }

    // Paints plane 0 on a fresh screen and compares every screen pixel.
    ::testing::AssertionResult floor_matches() {
        std::fill(screen.begin(), screen.end(), bg);
        m7_layer.paint(0);
        int64_t cx, cy;
        int step;
        camera(viewer, mrec(0), &cx, &cy, &step);
        const Region win = region[1];
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++) {
                int want = bg;
                if (x >= win.x0 && x < win.x1 && y >= win.y0 && y < win.y1) {
                    // Window columns count from the window's own edge: with x0 = -50, screen
                    // column 0 is window column 50.
                    const int ref = reference(x - win.x0, y - win.y0, cx, cy, step);
                    if (ref >= 0) want = ref;
                }
                if (at(x, y) != want)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                         << int(at(x, y)) << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }
    int painted_rows() const {
        int n = 0;
        // One column, the leftmost of the window that is on the screen, stands for the whole row.
        for (int y = 0; y < vga_al; y++) n += at(std::max(region[1].x0, 0), y) != bg;
        return n;
    }
};

// rows counts what is visible: in a window from 150 to 260 with horizon 10 the floor starts at
// screen row 160, and the screen ends at 200, which leaves 40.
struct FloorCase {
    const char *what;
    Region window;
    int horizon, out_w, out_h;
    int32_t angle, eye_height, eye_distance, focus, x, y, resolution;
    int rows; // window rows painted
};

TEST_F(Mode7, EveryRowEqualsADirectEvaluation) {
    const FloorCase cases[] = {
        {"straight ahead along x", {0, 320, 0, 200}, 60, 0, 0, 0, 32, 64, 256, 128, 128, 0, 140},
        {"turned, an external map repeating",
         {20, 300, 30, 190},
         40,
         64,
         32,
         123456,
         32,
         64,
         256,
         40,
         200,
         0,
         120},
        {"an external map of 100 x 64 is ignored: the fill colour",
         {0, 320, 0, 200},
         50,
         100,
         64,
         45000,
         32,
         64,
         256,
         128,
         128,
         0,
         150},
        {"horizon 0: every row is floor",
         {0, 320, 0, 200},
         0,
         0,
         0,
         200000,
         20,
         100,
         300,
         128,
         128,
         0,
         200},
        {"horizon at the window height: no row",
         {20, 300, 30, 190},
         160,
         0,
         0,
         0,
         32,
         64,
         256,
         128,
         128,
         0,
         0},
        {"negative eye height: a ceiling over rows 0 to horizon - 2",
         {20, 300, 30, 190},
         70,
         16,
         16,
         300000,
         -40,
         64,
         256,
         128,
         128,
         0,
         69},
        {"eye height 0 paints nothing", {0, 320, 0, 200}, 50, 0, 0, 0, 0, 64, 256, 128, 128, 0, 0},
        {"a resolution divides the viewer's position",
         {0, 320, 0, 200},
         80,
         0,
         0,
         270000,
         32,
         64,
         128,
         1280,
         2560,
         10,
         120},
        {"window partly off the screen",
         {-50, 200, 150, 260},
         10,
         8,
         8,
         90000,
         32,
         30,
         256,
         128,
         128,
         0,
         40},
    };
    for (const FloorCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start(c.window, c.horizon, 256, 256, c.out_w, c.out_h).error, 0);
        EXPECT_EQ(mrec(0)[m7_word::horizon], c.horizon);
        int32_t *w = mrec(0);
        w[m7_word::eye_height] = c.eye_height, w[m7_word::eye_distance] = c.eye_distance;
        w[m7_word::focus] = c.focus;
        viewer[loc::angle] = c.angle, viewer[loc::x] = c.x, viewer[loc::y] = c.y;
        viewer[loc::resolution] = c.resolution;
        // 100 is no power of two, so masking cannot repeat it; with out_px null, reference()
        // expects the fill colour instead.
        if (c.out_w == 100) out_px = nullptr; // what the plane must do
        EXPECT_TRUE(floor_matches());
        EXPECT_EQ(painted_rows(), c.rows);
        viewer[loc::resolution] = 0;
    }
}

TEST_F(Mode7, TheViewerAngleIsNormalised) {
    ASSERT_EQ(start({0, 320, 0, 200}, 50, 256, 256, 0, 0).error, 0);
    // The stored angle, or -2: as repeated subtraction and addition give it.
    const int32_t cases[][2] = {{720000, 360000}, {-1, 359999}, {360000, 360000},
                                {360001, 1},      {-360000, 0}, {-720001, 359999},
                                {INT_MAX, -2},    {INT_MIN, -2}};
    for (const auto &c : cases) {
        viewer[loc::angle] = c[0];
        M7Camera cam;
        ASSERT_TRUE(m7_camera(0, &cam));
        int32_t a = c[0];
        while (a > 360000) a -= 360000;
        while (a < 0) a += 360000;
        // m7_camera writes the normalised angle back to the viewer. The upper comparison is
        // strict, so 720000 stops at 360000, while -360000 ends at 0. INT_MAX comes down to 83647
        // and INT_MIN up to 276352.
        EXPECT_EQ(viewer[loc::angle], a) << c[0];
        if (c[1] != -2) {
            EXPECT_EQ(viewer[loc::angle], c[1]) << c[0];
        }
        EXPECT_TRUE(floor_matches()) << c[0];
    }
    // Without a live viewer nothing is painted.
    for (int32_t v : {0, 12345, -1}) {
        mrec(0)[m7_word::viewer] = v;
        std::fill(screen.begin(), screen.end(), bg);
        m7_layer.paint(0);
        EXPECT_EQ(changed_count(), 0) << v;
    }
}

TEST_F(Mode7, AbsurdValuesNeverReadOutsideTheMaps) {
    ASSERT_EQ(start({0, 320, 0, 200}, 50, 256, 256, 8, 8).error, 0);
    const int32_t extremes[] = {INT_MIN, INT_MIN + 1, -1, 1, INT_MAX};
    for (int32_t h : extremes)
        for (int32_t d : extremes)
            for (int32_t f : extremes)
                for (int32_t hz : {INT_MIN, -1, 100, INT_MAX}) {
                    // The extremes are shared out over the record, the viewer and a process, so
                    // one paint meets several at once; the loops make 5 * 5 * 5 * 4 = 500 paints.
                    int32_t *w = mrec(0);
                    w[m7_word::eye_height] = h, w[m7_word::eye_distance] = d;
                    w[m7_word::focus] = f, w[m7_word::horizon] = hz;
                    viewer[loc::x] = d, viewer[loc::y] = h;
                    viewer[loc::angle] = f;
                    process(1)[loc::coord_type] = 2, process(1)[loc::graph] = 2;
                    process(1)[loc::height] = hz, process(1)[loc::size] = f;
                    process(1)[loc::x] = d / 2 + 3, process(1)[loc::y] = h / 2;
                    m7_layer.paint(0);
                }
    // No pixel is compared: the test passes if the paints above all return.
    SUCCEED();
}

// ---------------------------------------------------------------- processes

class OnThePlane : public Mode7 {
  protected:
    void SetUp() override {
        Mode7::SetUp();
        ASSERT_EQ(start({0, 320, 0, 200}, 80, 256, 256, 0, 0).error, 0);
        viewer[loc::angle] = 90000; // looking up the map (towards smaller y)
        viewer[loc::x] = 128, viewer[loc::y] = 200;
        add_map(1, 20, solid(20, 20, 201));
        add_map(1, 21, solid(20, 20, 202));
        for (int i = 1; i < blocks; i++) {
            // These processes are made ready for the plane but marked free, so a test sees just
            // those it brings to life with put().
            int32_t *p = process(i);
            p[loc::coord_type] = 2, p[loc::graph] = 20;
            p[loc::state] = state_free;
        }
    }
    int32_t *put(int i, int32_t x, int32_t y) {
        int32_t *p = process(i);
        p[loc::state] = state_alive;
        p[loc::x] = x, p[loc::y] = y;
        return p;
    }
};

TEST_F(OnThePlane, DepthSideAndWhatIsDrawn) {
    // The camera stands 64 pixels behind (128, 200): at (128, 264).
    struct Case {
        const char *what;
        int32_t x, y;
        bool drawn;
    };
    const Case cases[] = {
        {"ahead", 128, 100, true},
        {"ahead and to the right", 170, 120, true},
        {"exactly at the camera", 128, 264, false},
        {"more than 2800 pixels away", 128, 264 - 2801, false},
        {"less than 2 pixels ahead", 128, 263, false},

        {"behind the camera", 128, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t *p = put(1, c.x, c.y);
        std::fill(screen.begin(), screen.end(), bg);
        m7_layer.paint(0);
        // Depth and side as the camera sees them, in sixteenths of a pixel.
        const int64_t t = 16 * int64_t(c.x) - 128 * 16, v = 264 * 16 - 16 * int64_t(c.y);
        int32_t dist = 0, side = 0;
        // The limit is on |t| + |v|, not on the true distance: 44800 is 2800 pixels, and 2801
        // straight ahead gives 44816. At the camera's own point both are 0 and the depth stays 0.
        if ((t || v) && std::abs(t) + std::abs(v) <= 44800) {
            const float d = std::trunc(std::sqrt(float(t * t + v * v)));
            // beta is the angle between the heading and the line to the process. For (170, 120), t
            // = 672 and v = 2304 give d = 2400, hence a depth close to 2304 and a side close to
            // 672.
            const float beta = float(90000) / 57295.77951f - std::atan2(float(v), float(t));
            dist = int32_t(d * std::cos(beta)), side = int32_t(d * std::sin(beta));
        }
        EXPECT_EQ(p[loc::m7_dist], dist);
        if (dist) {
            EXPECT_EQ(p[loc::m7_side], side);
        }
        bool seen = false;
        for (uint8_t px : screen) seen |= px == 201;
        EXPECT_EQ(seen, c.drawn);
        // The flag follows the depth, not the pixels: for the process behind the camera the depth
        // is -576, nothing is seen and the flag is still 1.
        EXPECT_EQ(p[loc::drawn_flag], int(dist != 0));
    }
}

// A process nearer than the cut-off (two pixels, 32 sixteenths) is never
// drawn, even where it would stand on the screen: at the eye's height it is
// on the horizon line, whatever its depth.
TEST_F(OnThePlane, NothingNearerThanTheCutOffIsDrawn) {
    // One pixel of depth is 16 sixteenths, below the cut-off; y = 262 gives exactly 32, which is
    // drawn.
    for (auto [y, drawn] : {std::pair{263, false}, std::pair{262, true}}) {
        int32_t *p = put(1, 128, y);
        p[loc::height] = m7[m7_word::eye_height]; // record 0
        std::fill(screen.begin(), screen.end(), bg);
        m7_layer.paint(0);
        EXPECT_EQ(p[loc::m7_dist], 16 * (264 - y)) << y;
        bool seen = false;
        for (uint8_t px : screen) seen |= px == 201;
        EXPECT_EQ(seen, drawn) << y;
    }
}

TEST_F(OnThePlane, ScreenPointSizeAndOrder) {
    int32_t *a = put(1, 150, 100);
    a[loc::height] = 4, a[loc::size] = 150;
    std::fill(screen.begin(), screen.end(), bg);
    m7_layer.paint(0);
    // The rules for the screen point and the size, with the bottom centre (10, 19).
    const int64_t u = a[loc::m7_dist], s = a[loc::m7_side];
    const int64_t w = 256 * 320 / 20, A = 32 - 4;
    // Here u is 2623 and s is 351, which gives D = 10 and the screen point (194, 90); size comes
    // to 392 * 150 / 1000 = 58. Each division truncates, so regrouping the terms could change the
    // values.
    const int64_t D = (A - (A * (u - w)) / u) / 4;
    const int64_t sx = (s * w) / (16 * u) + 160, sy = 80 + D;
    const int64_t size = ((((A + 1000) - ((u - w) * (A + 1000)) / u) / 4) - D) * 150 / 1000;
    // x0s, y0s and y1s are left by the paint above, with a as the only process drawn, so they are
    // read before the next one. Size 58 puts the left edge at 189 and the rows at 79 to 89.
    EXPECT_EQ(x0s, sx - 10 * size / 100);
    EXPECT_EQ(y0s, sy - 19 * size / 100);
    EXPECT_EQ(y1s, y0s + 20 * size / 100 - 1);
    EXPECT_GT(size, 0);

    // Same depth: the larger z first, so the smaller z shows on top.
    int32_t *b = put(2, 150, 100);
    b[loc::height] = 4, b[loc::size] = 150, b[loc::graph] = 21;
    for (int32_t bz : {-1, 1}) {
        b[loc::z] = bz;
        std::fill(screen.begin(), screen.end(), bg);
        m7_layer.paint(0);
        EXPECT_EQ(at(int(sx), int(sy) - 2), bz < 0 ? 202 : 201) << bz;
    }
    // A plane mask without this plane's bit: not on this plane.
    b[loc::plane_mask] = 2;
    // Bit n of plane_mask stands for plane n, so 1 is plane 0 and 2 is plane 1.
    a[loc::plane_mask] = 1;
    std::fill(screen.begin(), screen.end(), bg);
    m7_layer.paint(0);
    EXPECT_EQ(b[loc::drawn_flag], 0);
    EXPECT_EQ(at(int(sx), int(sy) - 2), 201);
}

TEST_F(OnThePlane, ADirectionTableShowsTheSideItIsSeenFrom) {
    add_map(1, 22, solid(20, 20, 203));
    // Eight directions: seen from the front 20 (direction 6), from behind 22
    // mirrored (direction 2), from the side 21.
    const int32_t table = 30001;
    // The first word is the count; direction k is at codes[k + 1], and a negative code asks for
    // the mirrored graph. At 45 degrees a direction, 270000 is direction 6, codes[7] = 20, and
    // 90000 is direction 2, codes[3] = -22.
    const int32_t codes[9] = {8, 21, 21, -22, 21, 21, 21, 20, 21};
    for (int k = 0; k < 9; k++) mem[table + k] = codes[k];
    int32_t *p = put(1, 128, 100);
    p[loc::angle_graphs] = table;
    p[loc::flags] = 0x300 | 4 | 1; // mirror and high bits are cleared, translucency kept
    struct Seen {
        int32_t angle, graph, mirror;
    };
    // Facing the camera (angle 270000, down the map) and facing away (90000).
    for (const Seen &s : {Seen{270000, 20, 0}, Seen{90000, 22, 1}, Seen{0, 21, 0}}) {
        p[loc::angle] = s.angle;
        m7_layer.paint(0);
        EXPECT_EQ(p[loc::graph], s.graph) << s.angle;
        EXPECT_EQ(p[loc::flags], 4 | s.mirror) << s.angle;
    }
    // A count outside 1..256 draws nothing and leaves graph alone.
    mem[table] = 257;
    // Painting writes the chosen graph back, so the loop left 21 here; with 20 restored, a scan
    // for colour 201 can tell if the process was drawn.
    p[loc::graph] = 20;
    std::fill(screen.begin(), screen.end(), bg);
    m7_layer.paint(0);
    EXPECT_EQ(p[loc::graph], 20);
    bool seen = false;
    for (uint8_t px : screen) seen |= px == 201;
    EXPECT_FALSE(seen);
}

// ---------------------------------------------------------------- start and stop

TEST_F(Mode7, BadArgumentsGetTheirErrors) {
    add_map(1, 2, floor_map(64, 64));
    region[1] = {0, 320, 0, 200};
    region[2] = {0, 320, 10, 10};
    struct Case {
        const char *what;
        std::vector<int32_t> args;
        int error;
    };
    // Error 110 is for a graph code out of range, such as 1000; code 9, in range but without a
    // map, gives 132 here because the floor graph is 0 as well.
    const Case cases[] = {
        {"plane 10", {10, 1, 2, 0, 1, 0}, 131},
        {"plane -1", {-1, 1, 2, 0, 1, 0}, 131},
        {"region -1", {0, 1, 2, 0, -1, 0}, 108},
        {"region without height", {0, 1, 2, 0, 2, 0}, 146},
        {"file -1", {0, -1, 2, 0, 1, 0}, 109},
        {"graph 1000 of file 1", {0, 1, 2, 1000, 1, 0}, 110},
        {"file without maps", {0, 5, 2, 0, 1, 0}, 111},
        {"neither graph exists", {0, 1, 0, 9, 1, 0}, 132},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto args = {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]};
        EXPECT_EQ(call(bi_start_mode7, args).error, c.error);
        EXPECT_EQ(call(bi_start_mode7, args, c.error).result, 0);
        for (int n = 0; n < 10; n++) EXPECT_FALSE(m7_active(n));
    }
    EXPECT_EQ(call(bi_stop_mode7, {10}).error, 131);
    // Only the external graph: it becomes the floor.
    ASSERT_EQ(call(bi_start_mode7, {4, 1, 0, 2, 1, 77}).error, 0);
    EXPECT_EQ(im7[4].floor, 2);
    EXPECT_EQ(im7[4].outside, 0);
    EXPECT_EQ(mrec(4)[m7_word::horizon], 77);
}

TEST_F(Mode7, StoppingRemovesTheProcessesNoPlaneShows) {
    ASSERT_EQ(start({0, 320, 0, 200}, 50, 64, 64, 0, 0).error, 0);
    ASSERT_EQ(call(bi_start_mode7, {3, 1, 2, 0, 1, 50}).error, 0);
    process(1)[loc::coord_type] = 2;                                  // any plane
    process(2)[loc::coord_type] = 2, process(2)[loc::plane_mask] = 1; // plane 0 only
    process(3)[loc::coord_type] = 1;                                  // a scroll's, none active
    // Plane 3 is still active, so process 1 stays; process 2 shows only on plane 0 and goes with
    // it.
    EXPECT_EQ(call(bi_stop_mode7, {0}).result, 0);
    EXPECT_EQ(process(1)[loc::state], state_alive);
    EXPECT_EQ(process(2)[loc::state], state_free);
    EXPECT_EQ(process(3)[loc::state], state_free);
    // A new start on an active plane stops it first.
    process(2)[loc::state] = state_alive;
    // Process 2 was brought back by hand and may lie past the shrunk end, where a scan up to
    // id_end would miss it.
    id_end = id_start + (blocks - 1) * iloc_len; // the removal shrank it
    ASSERT_EQ(call(bi_start_mode7, {3, 1, 2, 0, 1, 50}).error, 0);
    // Plane 3 was the last one active, so when the new start stops it, even the process shown on
    // any plane is removed.
    EXPECT_EQ(process(1)[loc::state], state_free);
    EXPECT_EQ(process(2)[loc::state], state_free);
}

TEST_F(Mode7, AMapThatGoesAwayIsNeverReadAgain) {
    ASSERT_EQ(start({0, 320, 0, 200}, 50, 64, 64, 16, 16).error, 0);
    EXPECT_TRUE(floor_matches());
    process(1)[loc::coord_type] = 2, process(1)[loc::graph] = 2;
    process(1)[loc::x] = 200, process(1)[loc::y] = 128;
    g[1].grf[3] = nullptr; // the external map is unloaded
    std::fill(screen.begin(), screen.end(), bg);
    m7_layer.paint(0);
    // The plane is marked blank by the paint that finds the map gone, and its rows are then left
    // unpainted, not filled.
    EXPECT_TRUE(im7[0].blank);
    int floor_pixels = 0;
    for (int y = 60; y < 200; y++) floor_pixels += at(0, y) != bg;
    EXPECT_EQ(floor_pixels, 0);
    // A floor without pixels: the fill colour everywhere below the horizon.
    add_map(1, 5, solid(0, 5, 1));
    ASSERT_EQ(call(bi_start_mode7, {2, 1, 5, 0, 1, 50}).error, 0);
    // SetUp gave a viewer and a fill colour to the record of plane 0 only.
    mrec(2)[m7_word::viewer] = viewer[loc::self_id];
    mrec(2)[m7_word::fill_colour] = fill;
    std::fill(screen.begin(), screen.end(), bg);
    m7_layer.paint(2);
    // With horizon 50, row 199 is floor, while row 49, just above the line, stays background.
    EXPECT_EQ(at(10, 199), fill);
    EXPECT_EQ(at(10, 49), bg);
    add_map(1, 3, outside_map(16, 16)); // back again: the plane stays blank until restarted
    std::fill(screen.begin(), screen.end(), bg);
    m7_layer.paint(0);
    EXPECT_EQ(at(0, 199), bg);
    EXPECT_GT(changed_count(), 0) << "its processes are still drawn";
}

} // namespace
