// test_main.cpp - GoogleTest entry: SDL runs on its dummy drivers in every
// test, and RYX_SOURCE_DIR / RYX_BUILD_DIR name the checkout and the build.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("RYX_SOURCE_DIR", RYX_TEST_SOURCE_DIR, 0);
    setenv("RYX_BUILD_DIR", RYX_TEST_BUILD_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
