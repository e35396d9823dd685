// Conversion of primitive data written in another representation to the
// local one: either byte order, VAX F, D and G floating.
#include <cmath>

#include "cask/cask_internal.h"

int Cask__LocalFormat(uint8_t code)
{
    switch (code) {
    case CASK_USHORT:
    case CASK_SHORT:
    case CASK_UINT:
    case CASK_INT:
    case CASK_I64:
    case CASK_UI64:
        return Cask__LittleEndian() ? CASK_FORMAT_LSB_INT : CASK_FORMAT_MSB;
    case CASK_FLOAT:
    case CASK_DOUBLE:
        return Cask__LittleEndian() ? CASK_FORMAT_IEEE_LSB : CASK_FORMAT_MSB;
    default:
        return 0;
    }
}

static void Cask__Swap2(uint8_t *d, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++) {
        uint16_t x;
        memcpy(&x, d + i * 2, 2);
        x = __builtin_bswap16(x);
        memcpy(d + i * 2, &x, 2);
    }
}

static void Cask__Swap4(uint8_t *d, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++) {
        uint32_t x;
        memcpy(&x, d + i * 4, 4);
        x = __builtin_bswap32(x);
        memcpy(d + i * 4, &x, 4);
    }
}

static void Cask__Swap8(uint8_t *d, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++) {
        uint64_t x;
        memcpy(&x, d + i * 8, 8);
        x = __builtin_bswap64(x);
        memcpy(d + i * 8, &x, 8);
    }
}

// VAX F-floating, stored bytes b0 b1 b2 b3 (two little-endian 16-bit words,
// the first holding sign, 8-bit exponent (excess 128) and the top 7
// fraction bits).  Value 0.1f x 2^(e-128) = 1.f x 2^(e-129): the IEEE
// reading of b1 b0 b3 b2 times 0.25, computed exactly so that the largest
// exponent (255) gives its finite value rather than an IEEE infinity.
float Cask__VaxF(const uint8_t b[4])
{
    uint32_t bits = (uint32_t(b[1]) << 24) | (uint32_t(b[0]) << 16) | (uint32_t(b[3]) << 8) | b[2];
    if (bits == 0xFFFFFFFFu) {
        uint32_t m = 0xFF7FFFFFu;  // the most negative finite single
        float f;
        memcpy(&f, &m, 4);
        return f;
    }
    uint32_t e = (bits >> 23) & 0xFF;
    if (e == 0) return 0.0f;
    double v = std::ldexp(1.0 + double(bits & 0x7FFFFF) / 8388608.0, int(e) - 129);
    return float((bits >> 31) ? -v : v);
}

// VAX D-floating, stored bytes b0 .. b7: 8-bit exponent, 55 fraction bits.
// The IEEE double takes the exponent e + 894 and the first 52 fraction bits
// (the last three are dropped, not rounded).
double Cask__VaxD(const uint8_t b[8])
{
    bool ones = true;
    for (int i = 0; i < 8; i++) ones = ones && b[i] == 0xFF;
    uint64_t out;
    if (ones) {
        out = 0xFFEFFFFFFFFFFFFFull;
    } else {
        uint32_t e = (uint32_t(b[1] & 0x7F) << 1) | (b[0] >> 7);
        if (e == 0) return 0.0;
        uint64_t f55 = (uint64_t(b[0] & 0x7F) << 48) | (uint64_t(b[3]) << 40) | (uint64_t(b[2]) << 32) |
                       (uint64_t(b[5]) << 24) | (uint64_t(b[4]) << 16) | (uint64_t(b[7]) << 8) | b[6];
        out = (uint64_t(b[1] >> 7) << 63) | (uint64_t(e + 894) << 52) | (f55 >> 3);
    }
    double d;
    memcpy(&d, &out, 8);
    return d;
}

// VAX G-floating, stored bytes b0 .. b7: 11-bit exponent (excess 1024),
// 52 fraction bits; value 1.f x 2^(e-1025), the IEEE reading of
// b1 b0 b3 b2 b5 b4 b7 b6 times 0.25 (computed exactly; exponent 0 is zero).
double Cask__VaxG(const uint8_t b[8])
{
    uint64_t bits = 0;
    static const int order[8] = {1, 0, 3, 2, 5, 4, 7, 6};
    for (int i = 0; i < 8; i++) bits = (bits << 8) | b[order[i]];
    if (bits == ~0ull) {
        uint64_t m = 0xFFEFFFFFFFFFFFFFull;
        double d;
        memcpy(&d, &m, 8);
        return d;
    }
    uint32_t e = uint32_t(bits >> 52) & 0x7FF;
    if (e == 0) return 0.0;
    double v = std::ldexp(1.0 + double(bits & 0xFFFFFFFFFFFFFull) / 4503599627370496.0, int(e) - 1025);
    return (bits >> 63) ? -v : v;
}

int Cask__convert(uint8_t code, int from, uint8_t *data, uint64_t nelem)
{
    int local = Cask__LocalFormat(code);
    if (from == local || !data) return from;
    switch (code) {
    case CASK_USHORT:
    case CASK_SHORT:
        if (from != 0 && from != 1) return from;
        Cask__Swap2(data, nelem);
        return local;
    case CASK_UINT:
    case CASK_INT:
        if (from != 0 && from != 1) return from;
        Cask__Swap4(data, nelem);
        return local;
    case CASK_I64:
    case CASK_UI64:
        if (from != 0 && from != 1) return from;
        Cask__Swap8(data, nelem);
        return local;
    case CASK_FLOAT:
        if (from == 0 || from == 2) {
            Cask__Swap4(data, nelem);
            return local;
        }
        if (from == 1) {
            for (uint64_t i = 0; i < nelem; i++) {
                float f = Cask__VaxF(data + i * 4);
                memcpy(data + i * 4, &f, 4);
            }
            return local;
        }
        return from;
    case CASK_DOUBLE:
        if (from == 0 || from == 2) {
            Cask__Swap8(data, nelem);
            return local;
        }
        if (from == 1 || from == 3) {
            for (uint64_t i = 0; i < nelem; i++) {
                double d = from == 1 ? Cask__VaxD(data + i * 8) : Cask__VaxG(data + i * 8);
                memcpy(data + i * 8, &d, 8);
            }
            return local;
        }
        return from;
    default:
        return from;  // one-byte types are never converted
    }
}
