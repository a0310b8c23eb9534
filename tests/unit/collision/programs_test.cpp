// Collision and path finding called by name from an assembled program: the
// colliders of a type come once each per frame and again after the frame
// instruction resets the search; path_free and path_find on created maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/maps.h"
#include "vm_fixture.h"

namespace {

// Runs an assembled program whose built-ins are called by name, and checks the values it logs. The
// main process sets up maps and targets, searches for colliders before and after a FRAME, then
// asks for a free cell and a route. Each logged value becomes one entry of the trace, in program
// order, so the final comparison depends on the order of the two lists of snippets.
class CollisionProgram : public VmTest {};

TEST_F(CollisionProgram, CollidersAcrossFramesAndARoute) {
    init_graphics_store();
    std::string body = "PUSH solid\nPUSH2 10, 10\nPUSH2 5, 5\nPUSH 7\nCALLB new_map\nSTOREP\n"
                       "PUSH open\nPUSH2 10, 10\nPUSH2 5, 5\nPUSH 0\nCALLB new_map\nSTOREP\n"
                       "PUSHLA graph\nPUSHG solid\nSTOREP\n"
                       "PUSHLA x\nPUSH 50\nSTOREP\nPUSHLA y\nPUSH 50\nSTOREP\n"
                       "PUSH a\nPUSH2 55, 50\nCALLP target\nSTOREP\n"
                       "PUSH2 200, 50\nCALLP target\nPOP\n"
                       "PUSH b\nPUSH2 45, 52\nCALLP target\nSTOREP\n"
                       "FRAME\n";
    // Logs the ids of a and b, then three searches: a, b and 0. The target at x = 200 is out of
    // reach and does not appear.
    for (const char *push : {"PUSHG a", "PUSHG b", "PUSH type target\nCALLB collision",
                             "PUSH type target\nCALLB collision",
                             "PUSH type target\nCALLB collision"})
        body += log_value(push);
    body += "FRAME\n";
    // The maps are 10 x 10 cells of 10 pixels, so (95, 95) lies in the last cell. On the open map
    // the route is one point, the goal itself.
    for (const char *push : {
             "PUSH type target\nCALLB collision",
             "PUSH 0\nPUSHG solid\nPUSH 10\nPUSH2 5, 5\nCALLB path_free",
             "PUSH 0\nPUSHG open\nPUSH 10\nPUSH2 5, 5\nCALLB path_free",
             "PUSH2 1, 0\nPUSHG open\nPUSH 10\nPUSH2 95, 95\nPUSH route\nPUSH 10\nCALLB path_find",
             "PUSHG route",
             "PUSH route\nPUSH 1\nADD\nLOAD",
         })
        body += log_value(push);
    // The targets loop forever, so the program has to end itself.
    body += "PUSH 0\nPUSH 0\nCALLB exit\n";
    ASSERT_TRUE(load(std::string(trace_decls) +
                     ".global solid\n.global open\n.global a\n.global b\n.global route[10]\n"
                     "program main\n" +
                     body +
                     "end\nprocess target(x, y)\nPUSHLA graph\nPUSHG solid\nSTOREP\n"
                     "loop:\nFRAME\nJMP loop\nend\n"));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    std::vector<int32_t> t = trace();
    ASSERT_EQ(t.size(), 11u) << r.out;
    // The ids are not known beforehand, so the searches are compared with the first two logged
    // values.
    EXPECT_EQ(std::vector<int32_t>(t.begin() + 2, t.end()),
              (std::vector<int32_t>{t[0], t[1], 0, t[0], 0, 1, 1, 95, 95}))
        << r.out;
}

} // namespace
