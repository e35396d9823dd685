// The iterative selection on small hand-made fields, run on every method of
// the default family under test: guide cones first, higher
// priorities first, a swap chain that frees a fibre for a target only one
// fibre reaches, the same field without swapping, and a field entirely off
// the plate.
//
// The instrument is the tests' own (alloc_passes_test.cpp): 40 pivots on a
// circle of radius 120000 microns, pivot i at 9 i degrees (0, 10, 20 and 30
// guide fibres), pivot angle limit 15.5 degrees, plate radius 100000.  A
// target 80000 from the centre on a pivot's radius is reached by that pivot
// only; one at 60000 also by its two neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "alloc_method_test_util.h"

using namespace alloc_test;
using namespace alloc_method_test;

namespace {

// A target at 'radius' microns from the centre at 'degrees'.
Target Polar(double degrees, double radius, char type, int priority)
{
    const double a = degrees * M_PI / 180;
    Target t = T("t", static_cast<int32_t>(std::lround(radius * std::cos(a))),
                 static_cast<int32_t>(std::lround(radius * std::sin(a))), type);
    t.priority = static_cast<int16_t>(priority);
    return t;
}

// The allocation and swap reports as "type pivot guide target", in order.
std::vector<std::string> Moves(const Outcome &o)
{
    std::vector<std::string> out;
    for (const std::string &e : o.events) {
        char type = 0;
        int pivot = -1, guide = -1, target = -1;
        if (sscanf(e.c_str(), "report %c", &type) != 1 || (type != 'A' && type != 'D')) continue;
        sscanf(e.c_str() + e.find('|') + 1, "%d %d %d", &pivot, &guide, &target);
        const std::string text = e.substr(9, e.find('|') - 9);
        out.push_back(text + " " + type + " " + std::to_string(pivot) + " " +
                      std::to_string(guide) + " " + std::to_string(target));
    }
    return out;
}

class Cones : public ::testing::TestWithParam<const MethodKind *> {
protected:
    Outcome RunOn(CaskIdType config, int swap = 1)
    {
        Settings s;
        s.S = 4;
        s.swap = swap;
        return alloc_method_test::Run(*GetParam(), config, s, reports);
    }
    Reports reports;
};

TEST_P(Cones, GuideConesComeFirst)
{
    SmallEngine e;
    // Program targets on the radii of pivots 3, 6 and 13, the guide target
    // (last in the field) on that of guide fibre 10; one priority.
    const CaskIdType config = Config({Polar(90, 60000, 'F', 5)},
                                     {Polar(27, 60000, 'P', 5), Polar(54, 60000, 'P', 5),
                                      Polar(117, 60000, 'P', 5)});
    const Outcome o = RunOn(config);
    Delete(config);
    EXPECT_EQ(o.status, 0);
    const std::vector<std::string> moves = Moves(o);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0], "Allocating fibres A 10 1 0");
    for (const std::string &m : moves) EXPECT_EQ(m.compare(0, 19, "Allocating fibres A"), 0) << m;
}

// Target 0 (priority 8) only pivot 5 reaches; target 1 (priority 9) takes
// pivot 5 first, being the straighter path, in the priority 9 pass.  The
// swap pass moves target 1 to pivot 6 and gives pivot 5 to target 0.
TEST_P(Cones, SwapChainFreesTheOnlyFibre)
{
    SmallEngine e;
    const CaskIdType config =
        Config({}, {Polar(45, 80000, 'P', 8), Polar(47, 60000, 'P', 9)});
    const Outcome swapped = RunOn(config), kept = RunOn(config, 0);
    Delete(config);
    EXPECT_EQ(swapped.status, 0);
    EXPECT_EQ(Moves(swapped),
              (std::vector<std::string>{"Allocating fibres A 5 0 1", "Swapping Fibres... D 5 0 1",
                                        "Swapping Fibres... A 5 0 0",
                                        "Swapping Fibres... A 6 0 1"}));
    EXPECT_EQ(swapped.table[5].substr(0, 3), "A 0");
    EXPECT_EQ(swapped.table[6].substr(0, 3), "A 1");
    // The matrix follows the allocations at the end of the run.
    EXPECT_EQ(swapped.codes[5 * 2 + 0], 1);
    EXPECT_EQ(swapped.codes[6 * 2 + 1], 1);
    EXPECT_EQ(swapped.codes[4 * 2 + 1], 8);
    EXPECT_EQ(swapped.targetPivot, (std::vector<int>{5, 6}));

    // Without swapping target 0 stays without a fibre.
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(Moves(kept), (std::vector<std::string>{"Allocating fibres A 5 0 1"}));
    EXPECT_EQ(kept.targetPivot, (std::vector<int>{-1, 5}));
    for (const std::string &e : kept.events) EXPECT_EQ(e.find("Swapping"), std::string::npos) << e;
}

// Priority 100 everywhere: no cone, no allocation, no swap pass; the
// levels still report, at 0, 10, ... 80 percent.
TEST_P(Cones, NothingOnThePlate)
{
    SmallEngine e;
    const CaskIdType config = Config({}, {Polar(10, 104000, 'P', 5), Polar(200, 106000, 'P', 9)});
    const Outcome o = RunOn(config);
    Delete(config);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(Moves(o).empty());
    std::vector<std::string> levels;
    for (const std::string &e : o.reports('P'))
        if (e.find("Generating Cone Tree") != std::string::npos)
            levels.push_back(e.substr(e.rfind(' ') + 1));
        else
            EXPECT_EQ(e.find("Swapping"), std::string::npos) << e;
    EXPECT_EQ(levels,
              (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80"}));
}

INSTANTIATE_TEST_SUITE_P(Methods, Cones, ::testing::ValuesIn(Methods()),
                         [](const ::testing::TestParamInfo<const MethodKind *> &i) {
                             return std::string(i.param->name);
                         });

}  // namespace
