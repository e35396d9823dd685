// Drawing of an Osprey-style button for the plate display.
#include "instruments/osprey/osprey_draw.h"

#include <cmath>
#include <cstring>

void ospreyDrawButton(const OspreyButtonOutline &outline, StatusType tooLong, double zoom,
                      GantryCvtRoutineType CvtX, GantryCvtRoutineType CvtY, void *CvtData,
                      double X, double Y, double Theta, unsigned ButGrapLen, double *FibX,
                      double *FibY, char *ButGraphic1, char *ButGraphic2, StatusType *status)
{
    if (*status) return;
    const double r = outline.radius;
    char text[200];
    // The disc's bounding box, corners (X - r, Y - r) and (X + r, Y + r) in plate microns, goes
    // through the display conversions at this zoom, so the oval fits the disc's converted extent.
    int len = WoeSPrintf(sizeof text, text, "oval %f %f %f %f", double(CvtX(CvtData, X - r, zoom)),
                         double(CvtY(CvtData, Y - r, zoom)), double(CvtX(CvtData, X + r, zoom)),
                         double(CvtY(CvtData, Y + r, zoom)));
    // The copy needs len + 1 bytes with the terminator, and that must stay below ButGrapLen: with
    // ButGrapLen 40, a 39-character text (40 bytes) is refused.
    if (len < 0 || !ButGraphic1 || unsigned(len) + 1 >= ButGrapLen) {
        *status = tooLong;
        return;
    }
    std::memcpy(ButGraphic1, text, unsigned(len) + 1);

    // The tail corners are rotated in single precision: each corner (x, y) is turned by Theta
    // about the button centre, then moved to (X, Y).
    const float c = float(std::cos(Theta)), s = float(std::sin(Theta));
    const float xb = float(X), yb = float(Y);
    double dx[4], dy[4];
    for (int i = 0; i < 4; ++i) {
        const float x = outline.tail[i][0], y = outline.tail[i][1];
        dx[i] = CvtX(CvtData, xb + c * x - s * y, zoom);
        dy[i] = CvtY(CvtData, yb + c * y + s * x, zoom);
    }
    // The midpoint of the second and third converted corners (indices 1 and 2).
    if (FibX) *FibX = (dx[1] + dx[2]) / 2.0;
    if (FibY) *FibY = (dy[1] + dy[2]) / 2.0;
    len = WoeSPrintf(sizeof text, text, "polygon %f %f %f %f %f %f %f %f", dx[0], dy[0], dx[1],
                     dy[1], dx[2], dy[2], dx[3], dy[3]);
    if (len < 0 || !ButGraphic2 || unsigned(len) + 1 >= ButGrapLen) {
        *status = tooLong;
        return;
    }
    std::memcpy(ButGraphic2, text, unsigned(len) + 1);
}
