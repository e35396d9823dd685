// Exact collision geometry of the Kestrel buttons: button against fibre,
// button against button, button against fiducial mark.
//
// They run only for pairs whose bounding boxes the interface layer found
// close, so each test first rejects on the rectangle holding the whole
// outline and only then goes part by part (body first: the widest part and
// the most likely to touch).
#include <algorithm>
#include <cmath>

#include "instruments/kestrel/kestrel.h"

namespace {

// The positioner's own value of pi/2 in these tests.  It differs from pi/2
// by 5e-11: kept so that results on the boundaries match the positioner's.
constexpr double Kestrel__HALF_PI = 1.57079632675;

// Half the width of a fibre, added to the fibre clearance, microns.
constexpr double Kestrel__FIBRE_HALF_WIDTH = 112.5;

// No point of the outline is further than this from the reference point:
// sqrt(9100^2 + 1000^2) = 9154.8, rounded up.  Pairs further apart than the
// outlines (with clearance) can reach are rejected before any trigonometry;
// the bounds only ever reject what the whole-button test would reject too.
constexpr double Kestrel__REACH = 9160.0;

// A closed interval [lo, hi] widened by v on both sides overlaps the open
// interval (a, b).  False when anything is NaN.
inline bool Kestrel__overlaps(double lo, double hi, double v, double a, double b)
{
    return hi + v > a && lo - v < b;
}

// The interval covered by the points base + s * k for s in [s1, s2].
inline void Kestrel__span(double base, double k, double s1, double s2, double *lo, double *hi)
{
    double u = base + s1 * k;
    double w = base + s2 * k;
    *lo = std::min(u, w);
    *hi = std::max(u, w);
}

// Button against fibre, in the fibre's frame: origin at the virtual pivot,
// x towards the pivot.  (xsr, ysr) is the button's reference point and
// (cosa, sina) its axis in that frame; c the fibre clearance.
struct Kestrel__FibreFrame {
    double xsr, ysr, cosa, sina, c;

    // The part reaches beyond the virtual pivot and both sides of the line.
    bool touches(const KestrelButtonPart &p) const
    {
        double x = std::max(p.along1 * cosa, p.along2 * cosa) + xsr + p.halfWidth * std::fabs(sina) + c;
        double yLo, yHi;
        Kestrel__span(ysr, sina, p.along1, p.along2, &yLo, &yHi);
        double w = p.halfWidth * std::fabs(cosa) + c;
        return x > 0.0 && yHi + w > 0.0 && yLo - w < 0.0;
    }
};

// Button b seen from button a and a from b.  In a's frame b's reference
// point is (r, f) and a point q along b's axis is at (r + q cosD, f + q sinD);
// in b's frame a's reference point is (C, F) and a point p along a's axis is
// at (C + p cosD, F - p sinD).
struct Kestrel__PairFrame {
    double r, f, C, F, cosD, sinD, c;

    // Part pa of button a against part qb of button b: the projections
    // overlap on all four axes.
    bool overlap(const KestrelButtonPart &pa, const KestrelButtonPart &qb) const
    {
        double lo, hi;
        double absSin = std::fabs(sinD), absCos = std::fabs(cosD);
        Kestrel__span(r, cosD, qb.along1, qb.along2, &lo, &hi);
        if (!Kestrel__overlaps(lo, hi, qb.halfWidth * absSin + c, pa.along1, pa.along2))
            return false;
        Kestrel__span(f, sinD, qb.along1, qb.along2, &lo, &hi);
        if (!Kestrel__overlaps(lo, hi, qb.halfWidth * absCos + c, -pa.halfWidth, pa.halfWidth))
            return false;
        Kestrel__span(C, cosD, pa.along1, pa.along2, &lo, &hi);
        if (!Kestrel__overlaps(lo, hi, pa.halfWidth * absSin + c, qb.along1, qb.along2))
            return false;
        Kestrel__span(F, -sinD, pa.along1, pa.along2, &lo, &hi);
        return Kestrel__overlaps(lo, hi, pa.halfWidth * absCos + c, -qb.halfWidth, qb.halfWidth);
    }
};

}  // namespace

int kestrelcollisionButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                           double pivX, double pivY, int32_t fibreClear)
{
    double dx = pivX - fvpX;
    double dy = pivY - fvpY;
    double d = std::sqrt(dx * dx + dy * dy);
    if (!(d > 0.0) || !std::isfinite(d)) return 1;  // no direction for the fibre
    double cosPhi = dx / d;
    double sinPhi = dy / d;

    if (!std::isfinite(theta)) return 1;
    double bx = butX - fvpX;
    double by = butY - fvpY;
    double c = double(fibreClear) + Kestrel__FIBRE_HALF_WIDTH;
    double xsr = bx * cosPhi + by * sinPhi;
    double ysr = by * cosPhi - bx * sinPhi;
    // Wholly behind the virtual pivot, or wholly to one side of the line.
    double reach = Kestrel__REACH + c;
    if (xsr < -reach || ysr < -reach || ysr > reach) return 0;

    double tau = theta + Kestrel__HALF_PI;
    double sinTau = std::sin(tau);
    double cosTau = std::cos(tau);
    Kestrel__FibreFrame fr;
    fr.xsr = xsr;
    fr.ysr = ysr;
    fr.sina = sinTau * cosPhi - cosTau * sinPhi;
    fr.cosa = cosTau * cosPhi + sinTau * sinPhi;
    fr.c = c;
    if (!std::isfinite(fr.xsr) || !std::isfinite(fr.ysr) || !std::isfinite(fr.sina)) return 1;

    if (!fr.touches(KESTREL_WHOLE)) return 0;
    return fr.touches(KESTREL_BODY) || fr.touches(KESTREL_TAIL) || fr.touches(KESTREL_HEAD);
}

int kestrelcollisionButBut(double butXa, double butYa, double thetaa, double butXb,
                           double butYb, double thetab, int32_t buttClear)
{
    if (!std::isfinite(thetaa) || !std::isfinite(thetab)) return 1;
    // Buttons further apart than two outlines and the clearance (counted
    // twice over, for the corners) cannot touch.
    double dx = butXb - butXa;
    double dy = butYb - butYa;
    double apart = 2.0 * (Kestrel__REACH + std::max(0.0, double(buttClear)));
    if (dx * dx + dy * dy > apart * apart) return 0;

    double tauA = thetaa + Kestrel__HALF_PI;
    double tauB = thetab + Kestrel__HALF_PI;
    double sinA = std::sin(tauA), cosA = std::cos(tauA);
    double sinB = std::sin(tauB), cosB = std::cos(tauB);

    Kestrel__PairFrame pf;
    pf.sinD = sinB * cosA - cosB * sinA;
    pf.cosD = cosA * cosB + sinA * sinB;
    pf.r = dx * cosA + dy * sinA;
    pf.f = dy * cosA - dx * sinA;
    pf.C = -pf.r * pf.cosD - pf.f * pf.sinD;
    pf.F = pf.r * pf.sinD - pf.f * pf.cosD;
    pf.c = double(buttClear);
    if (!std::isfinite(pf.C) || !std::isfinite(pf.F)) return 1;

    if (!pf.overlap(KESTREL_WHOLE, KESTREL_WHOLE)) return 0;
    const KestrelButtonPart &body = KESTREL_BODY, &head = KESTREL_HEAD, &tail = KESTREL_TAIL;
    return pf.overlap(body, body) || pf.overlap(body, head) || pf.overlap(head, body) ||
           pf.overlap(head, head) || pf.overlap(body, tail) || pf.overlap(tail, body) ||
           pf.overlap(tail, tail) || pf.overlap(head, tail) || pf.overlap(tail, head);
}

int kestrelcollisionMarkBut(int32_t butx, int32_t buty, double theta, int32_t markx,
                            int32_t marky, double tolSqrd)
{
    // The mark as a disc: its clearance plus 100 microns of its own size.
    double reach = (tolSqrd > 0.0 ? std::sqrt(tolSqrd) : 0.0) + 100.0;

    // In doubles: the differences of two 32-bit positions and their squares
    // overflow 32-bit arithmetic.
    double dx = double(markx) - double(butx);
    double dy = double(marky) - double(buty);
    double far = reach + KESTREL_FIBRE_END;
    if (dx * dx + dy * dy > far * far) return 0;
    if (!std::isfinite(theta)) return 1;

    double cosT = std::cos(theta), sinT = std::sin(theta);
    double across = dx * cosT + dy * sinT;
    double along = dy * cosT - dx * sinT;
    auto inPart = [&](const KestrelButtonPart &p) {
        return -p.halfWidth - reach < across && across <= p.halfWidth + reach &&
               p.along1 - reach < along && along <= p.along2 + reach;
    };
    return inPart(KESTREL_BODY) || inPart(KESTREL_TAIL) || inPart(KESTREL_HEAD);
}
