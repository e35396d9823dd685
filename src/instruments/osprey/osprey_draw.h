// The plate-display drawing of an Osprey-style button (Egret's Osprey and
// Merlin): a disc with a straight tail along the fibre direction.
#ifndef INSTRUMENTS_OSPREY_OSPREY_DRAW_H
#define INSTRUMENTS_OSPREY_OSPREY_DRAW_H

#include "gantry/gantry.h"

// A button's outline: the disc's radius and the tail's four corners in the
// button's frame (y along the fibre), in the order they are drawn, single
// precision (microns).
struct OspreyButtonOutline {
    double radius;
    float tail[4][2];
};

// ospreyDrawButton: "oval x1 y1 x2 y2" of the disc into ButGraphic1 and
// "polygon ..." of the tail's corners into ButGraphic2, through the display
// conversions; FibX, FibY (either may be null) the mean of display corners 2
// and 3, where the fibre is drawn from.  A text that needs ButGrapLen
// characters or more (or a null buffer) sets the status to tooLong and stops
// (ButGraphic1 keeps the oval when only the polygon was too long).
void ospreyDrawButton(const OspreyButtonOutline &outline, StatusType tooLong, double zoom,
                      GantryCvtRoutineType CvtX, GantryCvtRoutineType CvtY, void *CvtData,
                      double X, double Y, double Theta, unsigned ButGrapLen, double *FibX,
                      double *FibY, char *ButGraphic1, char *ButGraphic2, StatusType *status);

#endif
