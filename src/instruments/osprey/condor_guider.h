// The guide probe of the Condor telescope (Egret): a rigid arm whose pivot
// lies GuideProbeLength from the field centre and whose tip reaches the
// guide star at the same distance from the pivot.  The arm shadows part of
// the field plate.  Plate positions in microns; angles in radians.
//
// The probe's direction T is the polar angle of (star - pivot) taken
// clockwise, so that a vertex (vx, vy) of the probe's own frame (origin at
// the pivot, +x towards the star) lands at
//   X = vx cos T + vy sin T + XP,   Y = vy cos T - vx sin T + YP.
// These routines take pi as 3.14159, as the probe positions stored in
// configurations were computed with it.
#ifndef INSTRUMENTS_OSPREY_CONDOR_GUIDER_H
#define INSTRUMENTS_OSPREY_CONDOR_GUIDER_H

#include <cstdint>

constexpr double CondorPi = 3.14159;
constexpr int32_t GuideProbeLength = 560000;
constexpr int32_t CondorHousingRadius = 137000;
constexpr int32_t CondorInteriorPoint = 297000;  // along the axis from the pivot

// The probe outline in its own frame; the last vertex repeats the first.
enum { CONDOR_PROBE_VERTICES = 11 };
extern const int32_t GuideProbeVertexValues[CONDOR_PROBE_VERTICES][2];

// A probe position: pivot (xp, yp) and guide star (xs, ys).
struct CondorProbe {
    int32_t xp, yp, xs, ys;
};

// The two pivots for a guide star at (x, y): the points GuideProbeLength
// from both the field centre and the star, each component truncated toward
// zero.  A star at the centre gives (GuideProbeLength, 0) twice.  A star
// further than two probe lengths out has no pivot: false.
bool CondorGuiderPivots(int32_t x, int32_t y, int32_t first[2], int32_t second[2]);

// The probe direction T in [0, 2pi); false when the pivot and the star
// coincide (no direction).
bool CondorProbeDirection(const CondorProbe &probe, double *t);

// Vertex j (0 .. CONDOR_PROBE_VERTICES-1) placed on the plate for direction t.
void CondorPlaceVertex(const CondorProbe &probe, double t, int j, double *x, double *y);

// 1 when segment V (vx1, vy1)-(vx2, vy2) meets segment E (x1, y1)-(x2, y2)
// (ends included), else 0.
int LinesIntersect(double vx1, double vy1, double vx2, double vy2, double x1, double y1,
                   double x2, double y2);

// Whether the target at (x, y) lies under the probe.  A probe of four zeros
// is no probe: never shadowed.  Within the pivot housing (its edge
// included): shadowed.  Otherwise the target is shadowed when the segment
// from it to an interior point of the arm meets none of the outline's
// edges.  False (shadowed untouched) when the direction is needed and the
// pivot and star coincide.
bool CondorShadowed(const CondorProbe &probe, int32_t x, int32_t y, bool *shadowed);

#endif
