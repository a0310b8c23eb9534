// Painting the background: put_screen.
#include "render/sprite_fixture.h"

namespace {

// A pattern that tells every pixel of a large map apart from its neighbours.
MapSpec pattern(int w, int h, std::vector<std::pair<int, int>> points = {}) {
    return {w, h, std::move(points), [](int x, int y) { return uint8_t(1 + (x + 7 * y) % 250); }};
}

class PutScreen : public SpriteWorld {
  protected:
    // put_screen(file, graph) as CALLB runs it; the error reported (0: none).
    int put_screen(int32_t file, int32_t graph) {
        return error_of([&] {
            sp = 5;
            pila[++sp] = file;
            pila[++sp] = graph;
            bi_put_screen();
            EXPECT_EQ(sp, 6);
            EXPECT_EQ(pila[sp], file) << "the result is the first argument";
        });
    }
    uint8_t back(int x, int y) const { return background[size_t(y) * vga_an + x]; }
};

TEST_F(PutScreen, TopLeftCornerGoesToTheScreensCornerWhateverTheAnchor) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {40, 30, {{160, 100}}}, // anchor outside the map
        {40, 30, {}},           // centre anchor
        {40, 30, {{0xFFFF, 5}}},
        {400, 300, {{3, 3}}}, // larger than the screen: cut to it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " points " << c.points.size());
        std::fill(background.begin(), background.end(), 99);
        add_map(1, 3, pattern(c.w, c.h, c.points));
        ASSERT_EQ(put_screen(1, 3), 0);
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++) {
                const uint8_t want = x < c.w && y < c.h ? uint8_t(1 + (x + 7 * y) % 250) : 0;
                ASSERT_EQ(back(x, y), want) << "at " << x << ", " << y;
            }
    }
    EXPECT_EQ(changed(), none) << "the frame buffer is left alone";
}

TEST_F(PutScreen, Region0ClipsThePicture) {
    region[0] = {10, 50, 20, 40};
    add_map(1, 3, pattern(320, 200));
    ASSERT_EQ(put_screen(1, 3), 0);
    for (int y = 0; y < vga_al; y++)
        for (int x = 0; x < vga_an; x++) {
            const bool inside = x >= 10 && x < 50 && y >= 20 && y < 40;
            ASSERT_EQ(back(x, y), inside ? uint8_t(1 + (x + 7 * y) % 250) : 0)
                << "at " << x << ", " << y;
        }
}

TEST_F(PutScreen, BadGraphicsReportAndLeaveTheBackground) {
    std::fill(background.begin(), background.end(), 99);
    struct Case {
        int32_t file, graph;
        int error;
    } cases[] = {{64, 1, 109}, {1, 1000, 110}, {0, 2000, 110}, {2, 1, 111}, {1, 4, 121}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << c.file << " graph " << c.graph);
        EXPECT_EQ(put_screen(c.file, c.graph), c.error);
    }
    for (uint8_t b : background) ASSERT_EQ(b, 99);
}

} // namespace
