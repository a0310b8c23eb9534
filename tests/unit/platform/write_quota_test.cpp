/*
 * Checks how the text of a write limit is parsed and how bytes and files are charged against the
 * limit. The counters and limits are globals, so each step of the second test builds on the total
 * left by the steps before it, and the test ends by lifting the limits and zeroing the counts.
 */
#include "platform/write_quota.h"

#include <gtest/gtest.h>

TEST(WriteQuota, ReadsASizeAndACountOfFiles) {
    struct Case {
        const char *text;
        bool ok;
        int64_t bytes, files;
    } cases[] = {
        {"1G", true, int64_t(1) << 30, default_write_files},
        {"512M,2000", true, int64_t(512) << 20, 2000},
        {"0,0", true, 0, 0},
        {"100", true, 100, default_write_files},
        {"", false, 0, 0},
        {",5", false, 0, 0},
        {"1G,", false, 0, 0},
        {"1G,-1", false, 0, 0},
        {"1G,5x", false, 0, 0},
        {"lots", false, 0, 0},
        {"8E", false, 0, 0},
    };
    for (const Case &c : cases) {
        // bytes starts at a value that no accepted case expects, so a parse that stores nothing
        // shows up.
        int64_t bytes = -7, files = default_write_files;
        EXPECT_EQ(parse_write_limit(c.text, &bytes, &files), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(files, c.files) << c.text;
    }
}

TEST(WriteQuota, TakesUpToTheLimitAndGivesBack) {
    ASSERT_TRUE(init_write_quota("100,2"));
    EXPECT_TRUE(quota_take(60, 1));
    EXPECT_FALSE(quota_take(41, 0)) << "one byte past";
    // One file is already taken, and two more would make 3 against a limit of 2.
    EXPECT_FALSE(quota_take(0, 2));
    EXPECT_EQ(write_bytes_taken, 60) << "a refusal takes nothing";
    EXPECT_TRUE(quota_take(40, 1)) << "exactly the limit";
    EXPECT_EQ(quota_bytes_left(), 0);
    EXPECT_TRUE(quota_take(-30, -1)) << "a give-back always fits";
    EXPECT_FALSE(quota_take(31, 0));
    EXPECT_TRUE(quota_take(30, 1));
    // Room given back beyond what was taken (files there before the run
    // removed) may be written again: the net growth is what is bounded.
    EXPECT_TRUE(quota_take(-500, 0));
    // The count was at 100, fell to -400 and is now back at 100, so a single further byte is
    // refused.
    EXPECT_TRUE(quota_take(500, 0));
    EXPECT_FALSE(quota_take(1, 0));
    EXPECT_FALSE(quota_take(INT64_MAX, 0)) << "no overflow";
    EXPECT_FALSE(init_write_quota("junk"));
    EXPECT_EQ(write_bytes_limit, default_write_bytes);
    // Unbounded again for the other tests.
    write_bytes_limit = write_files_limit = INT64_MAX;
    EXPECT_TRUE(quota_take(INT64_MAX / 2, 0));
    write_bytes_taken = write_files_taken = 0;
}
