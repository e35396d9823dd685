// Why a target is free and why a fibre is idle: each reason on a small
// field where it occurs (with the fibres, distances and priorities it
// names), the errors, and agreement with the path codes the default method
// left after a run.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

constexpr unsigned N = 40;

// Every program fibre broken but those kept; the guide fibres (0, 10, 20,
// 30) stay.
std::vector<int> BrokenBut(const std::vector<int> &kept)
{
    std::vector<int> broken;
    for (int p = 0; p < static_cast<int>(N); ++p)
        if (p % 10 != 0 && std::find(kept.begin(), kept.end(), p) == kept.end()) broken.push_back(p);
    return broken;
}

ConfigWhyAnswer WhyFree(int target)
{
    ConfigWhyAnswer a;
    StatusType s = 0;
    ConfigWhyFree(target, &a, &s);
    EXPECT_EQ(s, 0);
    return a;
}

ConfigWhyAnswer WhyIdle(int pivot)
{
    ConfigWhyAnswer a;
    StatusType s = 0;
    ConfigWhyIdle(pivot, &a, &s);
    EXPECT_EQ(s, 0);
    return a;
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The point (x, y) on the segment from (x1, y1) to (x2, y2) at fraction f.
Target Between(const char *name, double x1, double y1, double x2, double y2, double f)
{
    return T(name, static_cast<int32_t>(std::lround(x1 + f * (x2 - x1))),
             static_cast<int32_t>(std::lround(y1 + f * (y2 - y1))));
}

double PivotX(int p) { return 120000 * std::cos(2 * M_PI * p / N); }
double PivotY(int p) { return 120000 * std::sin(2 * M_PI * p / N); }

}  // namespace

// Only program fibres 1 and 2 work: a target far from both is out of reach
// by the distance to the nearer, one of a type no fibre takes, one off the
// plate, one only reachable askew, one a free fibre can take now; the idle
// fibres say broken, unusable (a guide fibre without guide stars) and
// available.
TEST(AllocWhy, ReasonsOfGeometryAndType)
{
    MethodEngine engine(N, BrokenBut({1, 2}));
    Reports reports;
    Target odd = T("Odd", 0, 0);
    odd.type = '2';
    const Target far = Toward("Far", 20, N, 90000), off = Toward("Off", 5, N, 105000),
                 skew = T("Skew", 0, 60000), near = Toward("Near", 1, N, 90000);
    SetField({}, {far, odd, off, skew, near});
    const int jFar = TargetAt(far.x, far.y), jOdd = TargetAt(odd.x, odd.y),
              jOff = TargetAt(off.x, off.y), jSkew = TargetAt(skew.x, skew.y),
              jNear = TargetAt(near.x, near.y);

    // Out of reach: the nearer of fibres 2 and 3, by how much.
    const CONFIG_PivotInfo *P = ConfigPivots(0);
    double best = 1e30;
    int nearest = -1;
    for (int p : {1, 2}) {
        const double d = std::hypot(far.x - double(P[p].X), far.y - double(P[p].Y)) - P[p].FibreLength;
        if (d < best) best = d, nearest = p;
    }
    ConfigWhyAnswer a = WhyFree(jFar);
    EXPECT_EQ(a.keyword, "reach");
    EXPECT_EQ(a.pivots, std::vector<int>{nearest});
    char expect[100];
    snprintf(expect, sizeof expect, "nearest is fibre %d, %.2f mm short", nearest + 1, best / 1000);
    EXPECT_TRUE(Has(a.text, expect)) << a.text;

    EXPECT_EQ(WhyFree(jOdd).keyword, "type");
    EXPECT_EQ(WhyFree(jOff).keyword, "outside");

    // Both working fibres reach (0, 60000) about 28 degrees off radial.
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    ASSERT_LT(info->MaxPivAngle(info), 25 * M_PI / 180);
    a = WhyFree(jSkew);
    EXPECT_EQ(a.keyword, "angle");
    EXPECT_EQ(a.pivots, (std::vector<int>{1, 2})) << a.text;

    a = WhyFree(jNear);
    EXPECT_EQ(a.keyword, "available");
    EXPECT_EQ(a.pivots, std::vector<int>{1});

    EXPECT_EQ(WhyIdle(3).keyword, "broken");
    a = WhyIdle(0);
    EXPECT_EQ(a.keyword, "unusable");
    EXPECT_TRUE(Has(a.text, "Guide")) << a.text;
    a = WhyIdle(1);
    EXPECT_EQ(a.keyword, "available");
    EXPECT_EQ(a.targets, std::vector<int>{jNear});

    // Program fibres not in use: the target only such fibres could take,
    // and the fibre itself.
    StatusType s = 0;
    ConfigSetSpecPivotsFlag(1, 0, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(WhyFree(jNear).keyword, "unused");
    EXPECT_EQ(WhyFree(jFar).keyword, "unused");
    EXPECT_EQ(WhyIdle(1).keyword, "unusable");
    EXPECT_TRUE(reports.take().empty());
}

// Fibres 2, 3 and 4 (pivots 1-3) all reach X near the centre and hold
// targets of priority 7, 9 and 8: "taken", naming all three, the holder of
// the lowest priority first, and that priority.
TEST(AllocWhy, TakenNamesTheHoldersAndTheirLowestPriority)
{
    MethodEngine engine(N, BrokenBut({1, 2, 3}));
    Reports reports;
    const Target x = Prio(Toward("X", 2, N, 30000), 3);
    std::vector<ObjectEntry> pivots(N);
    Hold(pivots, 1, Prio(Toward("A", 1, N, 90000), 7));
    Hold(pivots, 2, Prio(Toward("B", 2, N, 90000), 9));
    Hold(pivots, 3, Prio(Toward("C", 3, N, 90000), 8));
    pivots[1].index = 1;
    pivots[2].index = 2;
    pivots[3].index = 3;
    std::vector<Target> objects = {x, pivots[1].t, pivots[2].t, pivots[3].t};
    for (size_t k = 1; k < objects.size(); ++k) objects[k].allocated = 1;
    SetField({}, objects, &pivots);
    const int jX = TargetAt(x.x, x.y);
    ConfigWhyAnswer a = WhyFree(jX);
    EXPECT_EQ(a.keyword, "taken");
    EXPECT_EQ(a.pivots, (std::vector<int>{1, 3, 2}));  // by the priority they hold
    EXPECT_TRUE(Has(a.text, "Fibres 2, 4, 3 could take it but hold targets of priority 7 or higher"))
        << a.text;
    // An allocated target and fibre say so.
    a = WhyFree(ConfigAllocations(0)[2].TargetIndex);
    EXPECT_EQ(a.keyword, "allocated");
    EXPECT_EQ(a.pivots, std::vector<int>{2});
    a = WhyIdle(2);
    EXPECT_EQ(a.keyword, "allocated");
    EXPECT_TRUE(Has(a.text, "B")) << a.text;
    EXPECT_TRUE(reports.take().empty());
}

// Fibre 2 (pivot 1) is free and reaches X, but fibre 3 (pivot 2) holds B
// right on fibre 2's path: "collide" with fibre 3, for the target and for
// the idle fibre.
TEST(AllocWhy, CollisionNamesTheBlockingFibre)
{
    MethodEngine engine(N, BrokenBut({1, 2}));
    Reports reports;
    const Target x = Toward("X", 2, N, 30000);
    const Target b = Between("B", PivotX(1), PivotY(1), x.x, x.y, 0.5);
    std::vector<ObjectEntry> pivots(N);
    Hold(pivots, 2, b);
    pivots[2].index = 1;
    std::vector<Target> objects = {x, b};
    objects[1].allocated = 1;
    SetField({}, objects, &pivots);
    const int jX = TargetAt(x.x, x.y);
    ConfigWhyAnswer a = WhyFree(jX);
    EXPECT_EQ(a.keyword, "collide");
    EXPECT_EQ(a.pivots, (std::vector<int>{2, 1}));
    EXPECT_EQ(a.text, "Would collide with fibre 3 if given to free fibre 2");
    // The engine's own check agrees.
    int colliding = -1;
    EXPECT_EQ(ConfigCheckAllocation(1, jX, RadialTheta(N, 1, x), &colliding), 0);
    EXPECT_EQ(colliding, 2);

    a = WhyIdle(1);
    EXPECT_EQ(a.keyword, "collide");
    EXPECT_EQ(a.targets, std::vector<int>{jX});
    EXPECT_EQ(a.pivots, std::vector<int>{2});
    EXPECT_TRUE(reports.take().empty());
}

// A fibre in reach of nothing: the nearest target and the distance.
TEST(AllocWhy, IdleFibreOutOfReachNamesTheNearestTarget)
{
    MethodEngine engine(N, BrokenBut({1, 21}));
    Reports reports;
    const Target t = Toward("Here", 1, N, 90000);
    SetField({}, {t});
    const ConfigWhyAnswer a = WhyIdle(21);
    EXPECT_EQ(a.keyword, "reach");
    EXPECT_EQ(a.targets, std::vector<int>{TargetAt(t.x, t.y)});
    const CONFIG_PivotInfo &p = ConfigPivots(0)[21];
    char expect[80];
    snprintf(expect, sizeof expect, "nearest is Here, %.2f mm short",
             (std::hypot(t.x - double(p.X), t.y - double(p.Y)) - p.FibreLength) / 1000);
    EXPECT_TRUE(Has(a.text, expect)) << a.text;
}

// Plate 1 of an instrument that forbids buttons at x > 0, y > 0: a target
// there, in reach and radial to a fibre, is "position" for every fibre.
TEST(AllocWhy, ForbiddenButtonPosition)
{
    InstrumentOptions o = MethodEngine::Options(N, 100000);
    o.invalidQuadrant = true;
    MethodEngine engine(o, {});
    Reports reports;
    const Target t = T("Corner", 50000, 50000);
    CaskIdType id = Config({}, {t, T("Elsewhere", -50000, 50000)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, id, 1, nullptr, nullptr, &s);
    Delete(id);
    ASSERT_EQ(s, 0);
    ConfigWhyAnswer a = WhyFree(TargetAt(t.x, t.y));
    EXPECT_EQ(a.keyword, "position");
    EXPECT_FALSE(a.pivots.empty());
    EXPECT_EQ(WhyFree(TargetAt(-50000, 50000)).keyword, "available");
}

TEST(AllocWhy, IndexOutOfRangeIsAnError)
{
    MethodEngine engine(N);
    Reports reports;
    SetField({}, {T("One", 0, 0)});
    for (int bad : {-1, 1}) {
        ConfigWhyAnswer a;
        StatusType s = 0;
        ConfigWhyFree(bad, &a, &s);
        EXPECT_EQ(s, CONFIG__PARM_OUT_RANGE);
    }
    for (int bad : {-1, static_cast<int>(N)}) {
        ConfigWhyAnswer a;
        StatusType s = 0;
        ConfigWhyIdle(bad, &a, &s);
        EXPECT_EQ(s, CONFIG__PARM_OUT_RANGE);
    }
    EXPECT_EQ(reports.take().size(), 4u);
}

// After a run of the default method on a crowded field, every free
// target's reason agrees with the path codes the method left: no fibre had
// an open path to a target said to be unreachable or taken, each fibre
// said to hold a target is closed to it, and a collision was recorded where
// one is named.
TEST(AllocWhy, AgreesWithTheDefaultMethodsPathCodes)
{
    MethodEngine engine(N);
    Reports reports;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> prio(1, 9);
    std::vector<Target> objects;
    for (int k = 0; objects.size() < 90; ++k) {
        const double x = 99000 * u(rng), y = 99000 * u(rng);
        if (std::hypot(x, y) > 104000) continue;  // a few off the plate
        char name[16];
        snprintf(name, sizeof name, "T%d", k);
        objects.push_back(Prio(T(name, static_cast<int32_t>(x), static_cast<int32_t>(y)), prio(rng)));
    }
    SetField({Toward("G", 10, N, 50000, 'F')}, objects);
    Rules("by hardest target");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    int checked = 0;
    std::vector<std::string> seen;
    for (int j = 0; j < ConfigNumberTargets(); ++j) {
        if (PivotOf(j) >= 0) continue;
        const ConfigWhyAnswer a = WhyFree(j);
        ++checked;
        if (std::find(seen.begin(), seen.end(), a.keyword) == seen.end()) seen.push_back(a.keyword);
        int open = 0, collisions = 0;
        for (int p = 0; p < static_cast<int>(N); ++p) {
            const int code = ConfigMethodPathCode(p, j, nullptr);
            open += code == METHOD_PATH_AVAILABLE;
            collisions += code == METHOD_PATH_COLLISION;
        }
        if (a.keyword == "available") {
            EXPECT_GT(open, 0) << a.text;
            continue;
        }
        EXPECT_EQ(open, 0) << j << ": " << a.text;
        if (a.keyword == "outside") {
            EXPECT_EQ(ConfigMethodPathCode(0, j, nullptr), METHOD_PATH_OFF_FIELD);
        } else if (a.keyword == "reach") {
            EXPECT_EQ(ConfigMethodPathCode(a.pivots[0], j, nullptr), METHOD_PATH_OUT_OF_REACH);
        } else if (a.keyword == "angle") {
            for (int p : a.pivots) EXPECT_EQ(ConfigMethodPathCode(p, j, nullptr), METHOD_PATH_PIVOT_ANGLE);
        } else if (a.keyword == "taken") {
            // The method codes a holder's path "pivot taken", or keeps the
            // collision it met there before the holder took its target.
            for (int p : a.pivots) {
                const int code = ConfigMethodPathCode(p, j, nullptr);
                EXPECT_TRUE(code == METHOD_PATH_PIVOT_TAKEN || code == METHOD_PATH_COLLISION) << code;
                EXPECT_EQ(ConfigAllocations(0)[p].State, CONFIG_ALLOCATED);
            }
        } else if (a.keyword == "collide") {
            EXPECT_GT(collisions, 0) << a.text;
        }
    }
    EXPECT_GT(checked, 20);
    // The crowded field shows more than one kind of reason.
    EXPECT_GE(seen.size(), 3u);
}
