// Geometry primitives shared by the Osprey-style positioners (Egret's Osprey
// and Merlin): points, circles, line segments and rectangles in plate
// microns and radians, and the overlap tests the button and fibre shapes
// are built from.  Touching counts as overlap everywhere.
//
// The tests take doubles throughout (squares of plate distances overflow
// 32 bits), and an overlap test given a NaN answers "overlap": a comparison
// with a NaN must never place a fibre.
#ifndef INSTRUMENTS_OSPREY_OSPREY_GEOMETRY_H
#define INSTRUMENTS_OSPREY_OSPREY_GEOMETRY_H

#include <initializer_list>

struct pointType {
    double x, y;
};

struct circleType {
    pointType center;
    double radius;
};

// angle: direction from start to end (radians); length >= 0.
struct lineSegType {
    pointType start, end;
    double angle;
    double length;
};

struct rectangleType {
    pointType botLeft, topLeft, topRight, botRight;
};

// Smallest x, largest x, largest y, smallest y.
struct extremesType {
    double left, right, top, bottom;
};

// Are all the values finite?  The tests call any other input a collision.
bool ospreyAllFinite(std::initializer_list<double> values);

// A segment between two points.
lineSegType ospreySegment(pointType start, pointType end);
// A segment from a start, a direction (radians) and a length.
lineSegType ospreySegmentFrom(pointType start, double angle, double length);
// The direction a button's fibre leaves it: fmod(theta + pi/2, 2 pi).
double ospreyFibreAngle(double theta);

// Overlap of two circles (centre distance at most the sum of the radii).
bool ospreyCirclesOverlap(const circleType &a, const circleType &b);
// How the circle/segment test measures a vertical segment (start.x equal to
// end.x): Osprey takes the exact distance |centre.x - end.x|, Merlin that
// distance truncated to whole microns.
enum class OspreyVertical { Exact, WholeMicrons };
// Overlap of a circle and a segment.
bool ospreyCircleSegOverlap(const circleType &c, const lineSegType &s,
                            OspreyVertical vertical = OspreyVertical::Exact);
// The rectangle w wide centred on the segment, from its start to its end;
// angles within 0.0001 rad above 0 (or 0.0001 below) are taken as 0.
rectangleType ospreySegRectangle(const lineSegType &s, double w);
// Do two rectangles overlap (separating axes: the first's then the
// second's, each given by the angle of its segment)?
bool ospreyRectanglesCollide(const rectangleType &a, double angleA, const rectangleType &b,
                             double angleB);
// Do two segments, wa and wb wide, overlap?
bool ospreyThickLinesCollide(const lineSegType &a, double wa, const lineSegType &b, double wb);

// A fiducial mark's own radius (microns), added to its clearance.
constexpr double OSPREY_MARK_RADIUS = 450.0;

// An Osprey-style button: a disc with a straight tail along the fibre
// direction (theta + pi/2) reaching tailLength from the centre, tailWidth
// wide; vertical is how its circle/segment tests measure a vertical tail.
struct OspreyButtonShape {
    double radius;
    double tailLength;
    double tailWidth;
    OspreyVertical vertical;
};

// The tail of a button at (x, y) with angle theta.
lineSegType ospreyTail(const OspreyButtonShape &shape, double x, double y, double theta);

// Do buttons a and b, kept clear apart, touch?  Cheapest shapes first: the
// discs (b's grown by clear), each tail against the other disc (grown by
// clear and half a tail's width), then the two tails (each clear wider).
// Any non-finite input touches.
bool ospreyButtonsCollide(const OspreyButtonShape &shape, double xa, double ya, double thetaa,
                          double xb, double yb, double thetab, double clear);
// Does the button cover the circle of radius markRadius at (markx, marky):
// its disc, or else its tail (as a line)?  Any non-finite input does.
bool ospreyButtonCoversMark(const OspreyButtonShape &shape, double x, double y, double theta,
                            double markx, double marky, double markRadius);

#endif
