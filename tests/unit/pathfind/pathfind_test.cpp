// pathfind_test.cpp - path_find, path_line and path_free on drawn obstacle
// maps: the routes they write (checked segment by segment), the blocked-goal
// rule, the array bounds, the 16-bit counters and the errors.
#include "pathfind/pathfind.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "graphics/maps.h"
#include "logic/blocks.h"
#include "route_check.h"
#include "vm/memory.h"
#include "vm/processes.h"

using namespace bi_test;

namespace {

class PathFind : public testing::Test {
  protected:
    static constexpr int32_t self = 30001; // the caller's block
    static constexpr int32_t array = 1000; // the route array
    // Counted in words; a point takes two, x and then y.
    static constexpr int32_t words = 2000; // its room

    void SetUp() override {
        // g is global, so the old entry is put back in TearDown; otherwise it would keep pointing
        // at this fixture's vectors after they are destroyed.
        saved = g[1];
        table.assign(fpg_codes, nullptr);
        g[1] = {reinterpret_cast<uint8_t *>(&fake_fpg), table.data(), 0};
        id = self;
    }
    void TearDown() override { g[1] = saved; }

    // Draws the obstacle map from rows of '.' (free) and '#' (blocked) as graph 1.
    void draw(const std::vector<std::string> &rows) {
        // The width comes from the first row, so there must be at least one row and all rows must
        // be equally long.
        const int w = int(rows[0].size()), h = int(rows.size());
        // A map is a 64-byte header, with the width at offset 52 and the height at 56, followed by
        // one byte per cell, row by row.
        map.assign(64 + size_t(w) * h, 0);
        set_map_field(map.data(), 52, w);
        set_map_field(map.data(), 56, h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) map[64 + size_t(y) * w + x] = rows[y][x] == '#' ? 7 : 0;
        // Set after the assign above, which may have moved the buffer.
        table[1] = map.data();
        grid = {w, h, 0, std::vector<uint8_t>(map.begin() + 64, map.end())};
    }
    // A map of w x h cells, all free.
    void empty(int w, int h) { draw(std::vector<std::string>(h, std::string(w, '.'))); }
    // Writes straight into the map the built-ins read. It uses the width kept in grid, so draw
    // must have run first.
    uint8_t &cell(int x, int y) { return map[64 + size_t(y) * grid.an + x]; }

    void place(int32_t x, int32_t y) { mem[self + loc::x] = x, mem[self + loc::y] = y; }

    // path_find from the caller's position; the points it wrote.
    std::vector<std::pair<int, int>> find(int mode, int tile, int x, int y, int length = words) {
        last = call_builtin(bi_path_find, {mode, 1, 1, tile, x, y, array, length});
        std::vector<std::pair<int, int>> pts;
        for (int i = 0; i < last.result; i++)
            pts.push_back({mem[array + 2 * i], mem[array + 2 * i + 1]});
        return pts;
    }
    // The route just found, checked against the map: empty when sound.
    std::string fault(int tile, int x, int y) {
        grid.tile = tile;
        grid.cells.assign(map.begin() + 64, map.end());
        const int64_t sx = mem[self + loc::x], sy = mem[self + loc::y];
        return route_check::check(grid, sx, sy, mem + array, last.result,
                                  route_check::aim(grid, sx, sy, x, y));
    }

    BuiltinMem bmem;
    GraphicFile saved{};
    std::vector<uint8_t *> table;
    std::vector<uint8_t> map;
    route_check::Grid grid;
    Call last;
    int fake_fpg = 0;
};

using Points = std::vector<std::pair<int, int>>;

TEST_F(PathFind, DestinationInTheOwnCellIsTheOnlyPoint) {
    empty(8, 8);
    place(25, 25);
    // With tiles of 10, (25, 25) and (29, 21) both lie in cell (2, 2).
    for (int mode : {0, 1}) EXPECT_EQ(find(mode, 10, 29, 21), (Points{{29, 21}}));
    EXPECT_EQ(find(0, 10, 29, 21, 1), Points{}) << "an array of one word holds no point";
}

TEST_F(PathFind, StraightCorridorNeedsOnlyTheDestination) {
    draw({"##########", "..........", "##########"});
    place(5, 15);
    for (int mode : {0, 1}) {
        EXPECT_EQ(find(mode, 10, 95, 15), (Points{{95, 15}})) << "mode " << mode;
        EXPECT_EQ(fault(10, 95, 15), "");
    }
}

TEST_F(PathFind, WallWithOneGapTurnsAtTheGap) {
    draw({"..........", "..........", "#####.####", "..........", ".........."});
    place(5, 5);
    for (int mode : {0, 1}) {
        Points r = find(mode, 10, 95, 45);
        ASSERT_GE(r.size(), 2u) << "mode " << mode;
        EXPECT_EQ(r.back(), std::make_pair(95, 45));
        EXPECT_EQ(fault(10, 95, 45), "") << "mode " << mode;
        // Some turning point stands in the gap's column, just above or in it.
        bool at_gap = false;
        for (auto [x, y] : r) at_gap |= x / 10 == 5 && y / 10 >= 1 && y / 10 <= 3;
        EXPECT_TRUE(at_gap) << "mode " << mode;
    }
}

TEST_F(PathFind, BlockedGoalAimsAtTheFreeNeighbourFacingTheStart) {
    empty(8, 8);
    cell(5, 2) = 7;
    place(15, 65); // lower left of the goal: left, down, up, right
    // The goal cell covers x 50 to 59 and y 20 to 29. The route ends at the point of the chosen
    // neighbour nearest the goal: x drops to 49 and y stays 25. The lower neighbour likewise gives
    // (55, 30) and the right one (60, 25).
    EXPECT_EQ(find(1, 10, 55, 25).back(), std::make_pair(49, 25));
    EXPECT_EQ(fault(10, 55, 25), "");
    cell(4, 2) = 7; // the left neighbour blocked too: the one below
    EXPECT_EQ(find(1, 10, 55, 25).back(), std::make_pair(55, 30));
    EXPECT_EQ(fault(10, 55, 25), "");
    place(75, 5); // upper right: right, up, down, left
    EXPECT_EQ(find(0, 10, 55, 25).back(), std::make_pair(60, 25));
    // The left neighbour was blocked earlier, so these three close the last sides.
    cell(6, 2) = cell(5, 1) = cell(5, 3) = 7; // enclosed
    EXPECT_EQ(find(0, 10, 55, 25), Points{});
}

// A diagonal step needs both side cells free, in the search and in the walk
// back: between two blocked corners there is no way; past one blocked corner
// (either side) or down a staircase the route goes round it.  The 4 x 4 maps
// run corner to corner in each of the four directions, their routes given
// point by point for each mode: a step that cut a corner, in any of the
// eight places the rule is applied, would change them.
TEST_F(PathFind, ADiagonalStepNeedsBothSideCellsFree) {
    struct Case {
        std::vector<std::string> rows;
        int from_x, from_y; // the start cell; the goal is the far corner
        Points mode0, mode1;
    } cases[] = {
        {{".#", "#."}, 0, 0, {}, {}},
        {{".##", "#.#", "##."}, 0, 0, {}, {}},
        {{"..", "#."}, 0, 0, {{15, 15}}, {{15, 15}}},
        {{".#", ".."}, 0, 0, {{15, 15}}, {{15, 15}}},
        {{"..#", "#..", "##."}, 0, 0, {{25, 25}}, {{25, 25}}},
        {{".##.", "....", "..#.", "...."}, 0, 0, {{5, 25}, {35, 35}}, {{5, 25}, {35, 35}}},
        {{"..#.", "....", ".#..", "...."}, 3, 0, {{35, 25}, {5, 35}}, {{35, 25}, {5, 35}}},
        {{"....", "..#.", "....", ".#.."}, 0, 3, {{15, 5}, {35, 5}}, {{15, 5}, {35, 5}}},
        {{"....", ".#..", "....", ".##."}, 3, 3, {{25, 5}, {5, 5}}, {{25, 5}, {5, 5}}},
    };
    for (const Case &k : cases) {
        draw(k.rows);
        const int corner = int(k.rows.size()) - 1;
        place(k.from_x * 10 + 5, k.from_y * 10 + 5);
        const int to_x = (corner - k.from_x) * 10 + 5, to_y = (corner - k.from_y) * 10 + 5;
        for (int mode : {0, 1}) {
            std::string shown;
            for (const std::string &row : k.rows) shown += row + "|";
            EXPECT_EQ(find(mode, 10, to_x, to_y), mode ? k.mode1 : k.mode0)
                << shown << " mode " << mode;
            if (k.mode0.empty()) continue; // no route to check
            EXPECT_EQ(fault(10, to_x, to_y), "") << shown << " mode " << mode;
        }
    }
}

TEST_F(PathFind, StartCellValueIsRestoredAndItsObstacleLeft) {
    draw({"....", ".#..", "...."});
    place(15, 15); // standing on the obstacle
    Points r = find(1, 10, 35, 25);
    EXPECT_FALSE(r.empty());
    // The caller's own cell must not stop the search, and its value has to be back in the map
    // afterwards.
    EXPECT_EQ(cell(1, 1), 7);
    EXPECT_EQ(fault(10, 35, 25), "");
}

TEST_F(PathFind, NoRouteRouteTooLongForTheArrayAndPointsOutside) {
    draw({"..#..", "..#..", "..#.."});
    place(5, 5);
    EXPECT_EQ(find(0, 10, 45, 25), Points{});
    EXPECT_EQ(find(1, 10, 45, 25), Points{});
    draw({".....", "####.", ".....", ".####", "....."});
    EXPECT_FALSE(find(1, 10, 5, 45).empty());
    EXPECT_EQ(fault(10, 5, 45), "");
    // Three words hold one whole pair, with one word left over.
    EXPECT_EQ(find(1, 10, 5, 45, 3), Points{}) << "a route of several points in one pair";
    EXPECT_EQ(find(1, 10, 50, 45), Points{}) << "x = tile * width is off the map";
    EXPECT_EQ(find(1, 10, -1, 45), Points{});
    // Five rows of 10 pixels end at y = 49, so 50 is the first position outside.
    place(5, 50);
    EXPECT_EQ(find(1, 10, 5, 5), Points{}) << "the caller off the map";
    // A missing route or a point off the map is an empty result, not an error.
    EXPECT_EQ(last.error, 0);
}

TEST_F(PathFind, RouteIntoAMemoryBlock) {
    draw({"....", ".##.", "...."});
    place(5, 5);
    init_blocks();
    ErrorNumber err{};
    // Six words hold three points.
    const int32_t blk = block_alloc(6, &err);
    ASSERT_NE(blk, 0);
    Call c = call_builtin(bi_path_find, {1, 1, 1, 10, 35, 25, blk, 6});
    ASSERT_GT(c.result, 0);
    // The last pair must be the goal: with three points it is in words 4 and 5.
    EXPECT_EQ(mem[blk + 2 * c.result - 2], 35);
    EXPECT_EQ(mem[blk + 2 * c.result - 1], 25);
    EXPECT_EQ(call_builtin(bi_path_find, {1, 1, 1, 10, 35, 25, blk, 8}).error,
              err_range_outside_data)
        << "past the block's end";
    block_free(blk);
    EXPECT_EQ(call_builtin(bi_path_find, {1, 1, 1, 10, 35, 25, blk, 6}).error,
              err_range_outside_data)
        << "a block freed";
}

TEST_F(PathFind, CostsPastSixteenBitsFailInsteadOfWrapping) {
    // A serpentine on 254 x 254 cells: the only route is over 30000 steps long.
    std::vector<std::string> rows(254, std::string(254, '.'));
    // Every odd row is a wall with one opening, alternately at the right end (y = 1) and the left
    // end (y = 3). Each of the 127 open rows has to be crossed, about 127 * 253 = 32131 steps. The
    // last wall's opening is the goal itself.
    for (int y = 1; y < 254; y += 2) {
        rows[y] = std::string(254, '#');
        rows[y][(y / 2) % 2 ? 0 : 253] = '.';
    }
    draw(rows);
    place(0, 0);
    for (int mode : {0, 1}) EXPECT_EQ(find(mode, 1, 253, 253), Points{}) << "mode " << mode;
    // The first few bends stay well under the counters.
    EXPECT_FALSE(find(1, 1, 0, 8).empty());
    EXPECT_EQ(fault(1, 0, 8), "");
}

// The cost-ordered search's stacks of equal costs visit the cells in the order
// of the sorted list: the same distances, the same routes.
TEST_F(PathFind, CostStacksVisitCellsInTheSortedListsOrder) {
    // A fixed seed gives the same maps, positions and goals on every run.
    std::mt19937 rng(74);
    int routes = 0;
    for (int round = 0; round < 40; round++) {
        std::vector<std::string> rows(40, std::string(40, '.'));
        for (std::string &r : rows)
            for (char &ch : r) ch = rng() % 100 < 30 ? '#' : '.';
        draw(rows);
        place(int(rng() % 400), int(rng() % 400));
        const int x = int(rng() % 400), y = int(rng() % 400);
        std::vector<uint16_t> dist[2];
        Points found[2];
        for (int list = 0; list < 2; list++) {
            // Both runs get the same map and points; only the way the open cells are ordered
            // changes.
            path::list_by_cost = list == 1;
            found[list] = find(1, 10, x, y);
            // The distances are copied at once because the next search reuses the array, and the
            // array may not exist yet. Rows are path::side entries apart, not 40.
            if (path::distancias)
                dist[list].assign(path::distancias, path::distancias + 40 * path::side);
        }
        // The switch is global, so it is reset before other tests run.
        path::list_by_cost = false;
        EXPECT_EQ(found[0], found[1]) << "round " << round;
        EXPECT_EQ(dist[0], dist[1]) << "round " << round;
        routes += !found[0].empty();
    }
    // Two empty routes also compare equal, so enough rounds must really find one.
    EXPECT_GT(routes, 5);
}

TEST_F(PathFind, LineAndFreeTests) {
    draw({"....", ".#..", "...."});
    place(5, 5);
    auto line = [](int x, int y) { return call_builtin(bi_path_line, {1, 1, 10, x, y}).result; };
    auto free_at = [](int x, int y) { return call_builtin(bi_path_free, {1, 1, 10, x, y}).result; };
    EXPECT_EQ(line(35, 5), 1);
    // From (5, 5) to (25, 25) the line passes (15, 15), in blocked cell (1, 1).
    EXPECT_EQ(line(25, 25), 0) << "the diagonal crosses the blocked cell";
    EXPECT_EQ(line(15, 15), 0) << "the end point's cell is tested";
    EXPECT_EQ(line(40, 5), 0) << "off the map";
    // The blocked cell spans x 10 to 19, so from 19 the next point, 20, is already free. From 15
    // the points 16 to 19 are still inside it.
    place(19, 15); // on the blocked cell's last column
    EXPECT_EQ(line(25, 15), 1) << "the start point itself is not tested";
    place(10, 15); // on its first column
    EXPECT_EQ(line(5, 15), 1) << "nor when the walk runs from the end point";
    place(15, 15);
    EXPECT_EQ(line(25, 15), 0) << "the points after it in its cell are";
    EXPECT_EQ(free_at(0, 0), 1);
    EXPECT_EQ(free_at(19, 19), 0);
    // The last pixel of the 4 x 3 map at tile 10; x = 40 and y = 30 are the first ones outside.
    EXPECT_EQ(free_at(39, 29), 1);
    EXPECT_EQ(free_at(40, 0), 0) << "x = tile * width";
    EXPECT_EQ(free_at(0, 30), 0);
    EXPECT_EQ(free_at(-1, 0), 0);
}

TEST_F(PathFind, BadArgumentsReportTheirErrors) {
    empty(4, 4);
    place(5, 5);
    struct Case {
        int32_t file, graph, tile, array, length;
        int error;
    } cases[] = {
        {1, 1, 0, array, 10, err_path_tile_size},
        {1, 1, 257, array, 10, err_path_tile_size},
        {64, 1, 10, array, 10, err_file_number},
        {-1, 1, 10, array, 10, err_file_number},
        {1, 1000, 10, array, 10, err_graph_code},
        {2, 1, 10, array, 10, err_fpg_not_loaded},
        {1, 2, 10, array, 10, err_no_graph},
        {1, 1, 10, 0, 10, err_range_outside_data},
        {1, 1, 10, 65530, 10, err_range_outside_data},
        {1, 1, 10, array, -2000, err_range_outside_data},
    };
    for (const Case &k : cases) {
        Call c =
            call_builtin(bi_path_find, {1, k.file, k.graph, k.tile, 35, 35, k.array, k.length});
        EXPECT_EQ(c.error, k.error) << k.file << " " << k.graph << " " << k.tile << " " << k.array;
        Call ignored = call_builtin(
            bi_path_find, {1, k.file, k.graph, k.tile, 35, 35, k.array, k.length}, k.error);
        EXPECT_EQ(ignored.result, 0);
        if (k.error != err_range_outside_data) {
            EXPECT_EQ(call_builtin(bi_path_free, {k.file, k.graph, k.tile, 5, 5}, k.error).result,
                      0);
        }
    }
    std::vector<std::string> wide(1, std::string(255, '.'));
    draw(wide);
    EXPECT_EQ(call_builtin(bi_path_line, {1, 1, 10, 5, 5}).error, err_path_map_size);
    table[1] = nullptr; // unloaded since the last call
    EXPECT_EQ(call_builtin(bi_path_free, {1, 1, 10, 5, 5}).error, err_no_graph);
}

} // namespace
