// ArgCvt: conversion of one value between Cask types, Cask items and text.
//
// Every value passes through one of three carriers chosen by the class of
// the destination: a 64-bit signed integer, a 64-bit unsigned integer or a
// double.  Range failures never wrap silently except where the stored form
// is defined as the low 32 bits (Int and UInt destinations).
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cask/cask_tools.h"
#include "cask/cask_tools_internal.h"

namespace {

enum ValueClass { CLASS_SIGNED, CLASS_UNSIGNED, CLASS_REAL, CLASS_TEXT, CLASS_NONE };

// Maps a Cask or ARG_ type code to the carrier that its value travels in. CASK_CHAR counts as a
// one-byte signed number, not as text. ARG_CASK and every unknown code give CLASS_NONE, so callers
// must test ARG_CASK separately.
ValueClass Arg__class(int32_t type)
{
    switch (type) {
    case CASK_CHAR:
    case CASK_BYTE:
    case CASK_SHORT:
    case CASK_INT:
    case CASK_I64:
        return CLASS_SIGNED;
    case CASK_UBYTE:
    case CASK_USHORT:
    case CASK_UINT:
    case CASK_UI64:
        return CLASS_UNSIGNED;
    case CASK_FLOAT:
    case CASK_DOUBLE:
        return CLASS_REAL;
    case ARG_STRING:
    case ARG_STRING_SHORT:
        return CLASS_TEXT;
    default:
        return CLASS_NONE;
    }
}

// A source value with the type it came from.
struct Value {
    int32_t type = 0;  // Cask code of a number, ARG_STRING for a text
    // Arg__load fills i, u and d from the loaded number, and the class of type decides which one
    // is read; text is used only when type is ARG_STRING.
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
    std::string text;
};

// Restores errno when the conversion ends, whatever path it takes.
class ErrnoKeeper {
public:
    // The conversion sets errno to 0 before each strtoll, strtoull or strtod call so that it can
    // test for ERANGE; the saved value is put back so the caller's errno survives.
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }

private:
    int saved_;
};

// Called after WoeRep, so the final status is always ARG__CNVERR whatever the report left in it.
void Arg__cnvError(StatusType *status)
{
    *status = ARG__CNVERR;
}

// Reads a number of a Cask type from memory (unaligned).
void Arg__load(int32_t type, const void *p, Value *v)
{
    Cask__Number n = Cask__LoadNumber(type, p);
    v->type = type;
    v->i = n.i;
    v->u = n.u;
    v->d = n.d;
}

// The source item of an ARG_CASK conversion: a defined scalar primitive, or
// a one-dimensional character array holding a NUL-terminated text.
void Arg__loadItem(CaskIdType id, Value *v, StatusType *status)
{
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    // Only the code and the shape are needed, so no name buffer is passed.
    CaskInfo(id, nullptr, &code, &ndims, dims, status);
    if (*status) return;
    // Tested before CaskIsDefined, so a structure or structure array gives ARG__NOTSCALAR rather
    // than the status that CaskIsDefined gives for a non-primitive.
    if (code == CASK_STRUCT) {
        *status = ARG__NOTSCALAR;
        return;
    }
    int defined = CaskIsDefined(id, status);
    if (*status) return;
    if (!defined) {
        *status = CASK__UNDEFINED;
        return;
    }
    // A one-dimensional character array is read whole and must hold a NUL within the bytes
    // delivered. An array of dimension 0 delivers no bytes, so len equals got and it is refused as
    // not scalar.
    if (code == CASK_CHAR && ndims == 1) {
        v->text.resize(dims[0]);
        uint64_t got = 0;
        CaskGet(id, dims[0], 0, &v->text[0], &got, status);
        if (*status) return;
        size_t len = strnlen(v->text.data(), static_cast<size_t>(got));
        if (len == got) {  // no NUL: not a text
            *status = ARG__NOTSCALAR;
            return;
        }
        v->text.resize(len);
        v->type = ARG_STRING;
        return;
    }
    if (ndims != 0) {
        *status = ARG__NOTSCALAR;
        return;
    }
    // Eight bytes hold the largest primitive, and the zero fill leaves unread bytes defined.
    unsigned char raw[8] = {};
    CaskGet(id, static_cast<uint64_t>(CaskTypeSize(code)), 0, raw, nullptr, status);
    if (*status) return;
    Arg__load(code, raw, v);
}

// Text of a number for messages (64-bit decimal or %g).
std::string Arg__signedText(int64_t x)
{
    return std::to_string(static_cast<long long>(x));
}
std::string Arg__unsignedText(uint64_t x)
{
    return std::to_string(static_cast<unsigned long long>(x));
}
std::string Arg__realText(double x)
{
    char buf[64];
    WoeSPrintf(sizeof buf, buf, "%g", x);
    return buf;
}

// Text read as an integer.  Result: 0 read, 1 out of range, 2 not a number.
// An integer text (decimal, 0x hexadecimal, 0 octal) must lie within 32 bits,
// or 64 bits when 'wide'; any other text is read as a real and truncated.
int Arg__textToInteger(const char *text, bool isSigned, bool wide, int64_t *si, uint64_t *ui)
{
    // Skips blanks and the characters tab through carriage return, as isspace does in the C
    // locale.
    const char *s = text;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    if (!*s) return 2;  // no digits at all is not zero
    char *end = nullptr;
    errno = 0;
    if (isSigned) {
        // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. For example, "0x80000000"
        // parses to 2147483648, which lies above INT32_MAX, so it returns 1 unless wide.
        long long x = strtoll(s, &end, 0);
        if (end != s) {
            if (errno == ERANGE) return 1;
            if (!wide && (x < INT32_MIN || x > INT32_MAX)) return 1;
            // Trailing characters, such as the ".5" of "2.5" or a trailing blank, fall through to
            // the real reading below rather than failing here.
            if (!*end) {
                *si = x;
                return 0;
            }
        }
    } else {
        bool negative = (*s == '-');
        unsigned long long x = strtoull(s, &end, 0);
        if (end != s) {
            if (errno == ERANGE) return 1;
            // "-0" is accepted as 0, while "-5" is refused instead of becoming 2^64-5.
            if (negative && x != 0) return 1;  // strtoull would wrap "-1"
            if (!wide && x > UINT32_MAX) return 1;
            if (!*end) {
                *ui = x;
                return 0;
            }
        }
    }
    errno = 0;
    // The fallback accepts trailing blanks and truncates toward zero: "2.7" gives 2 and "-2.7"
    // gives -2 to a signed destination. Its limits are 64-bit whatever wide says.
    double d = strtod(s, &end);
    if (end == s) return 2;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r')) ++end;
    if (*end) return 2;
    const double two63 = 9223372036854775808.0;
    if (isSigned) {
        // Accepts [-2^63, 2^63); -2^63 converts exactly, while 2^63 would overflow int64_t.
        if (std::isnan(d) || d >= two63 || d < -two63) return 1;
        *si = static_cast<int64_t>(d);
    } else {
        if (std::isnan(d) || d < 0.0 || d >= 2.0 * two63) return 1;
        *ui = static_cast<uint64_t>(d);
    }
    return 0;
}

// Converts the source to the destination's class.  On failure reports and
// sets the status.
void Arg__toClass(const Value &v, ValueClass to, bool wide, int64_t *si, uint64_t *ui, double *d,
                  StatusType *status)
{
    const double two63 = 9223372036854775808.0;
    // Text sources (ARG_STRING) have CLASS_TEXT and reach the default branches below.
    ValueClass from = Arg__class(v.type);
    if (to == CLASS_SIGNED) {
        switch (from) {
        case CLASS_SIGNED:
            *si = v.i;
            return;
        case CLASS_UNSIGNED:
            if (v.u > static_cast<uint64_t>(INT64_MAX)) {
                *si = INT64_MAX;
                WoeRep(0, status, "ArgCvt range error converting \"%s\" to Integer",
                       Arg__unsignedText(v.u).c_str());
                Arg__cnvError(status);
                return;
            }
            *si = static_cast<int64_t>(v.u);
            return;
        case CLASS_REAL:
            // A NaN or a real outside [-2^63, 2^63) is refused before the cast, which would
            // otherwise be undefined behaviour.
            if (std::isnan(v.d) || v.d >= two63 || v.d < -two63) {
                WoeRep(0, status, "ArgCvt range error converting \"%s\" to Integer",
                       Arg__realText(v.d).c_str());
                Arg__cnvError(status);
                return;
            }
            *si = static_cast<int64_t>(v.d);
            return;
        default: {
            // Integer text is limited to 32 bits unless wide; ui is passed only to satisfy the
            // signature.
            int r = Arg__textToInteger(v.text.c_str(), true, wide, si, ui);
            if (r == 1)
                WoeRep(0, status, "ArgCvt range error converting \"%s\" to Integer",
                       v.text.c_str());
            else if (r == 2)
                WoeRep(0, status, "ArgCvt cannot convert \"%s\" to Integer", v.text.c_str());
            if (r) Arg__cnvError(status);
            return;
        }
        }
    }
    if (to == CLASS_UNSIGNED) {
        switch (from) {
        case CLASS_SIGNED:
            // A negative signed source cannot become unsigned, so -1 is refused rather than
            // wrapped.
            if (v.i < 0) {
                WoeRep(0, status, "ArgCvt range error converting \"%ld\" to Unsigned Integer",
                       static_cast<long>(v.i));
                Arg__cnvError(status);
                return;
            }
            *ui = static_cast<uint64_t>(v.i);
            return;
        case CLASS_UNSIGNED:
            *ui = v.u;
            return;
        case CLASS_REAL:
            // The accepted range is [0, 2^64); 2.0 * two63 is 2^64, exactly representable as a
            // double.
            if (std::isnan(v.d) || v.d < 0.0 || v.d >= 2.0 * two63) {
                WoeRep(0, status, "ArgCvt range error converting \"%g\" to Unsigned Integer", v.d);
                Arg__cnvError(status);
                return;
            }
            *ui = static_cast<uint64_t>(v.d);
            return;
        default: {
            int r = Arg__textToInteger(v.text.c_str(), false, wide, si, ui);
            if (r == 1)
                WoeRep(0, status, "ArgCvt range error converting \"%s\" to Unsigned Integer",
                       v.text.c_str());
            else if (r == 2)
                WoeRep(0, status, "ArgCvt cannot convert \"%s\" to Unsigned Integer",
                       v.text.c_str());
            if (r) Arg__cnvError(status);
            return;
        }
        }
    }
    // to real
    switch (from) {
    case CLASS_SIGNED:
        *d = static_cast<double>(v.i);
        return;
    case CLASS_UNSIGNED:
        *d = static_cast<double>(v.u);
        return;
    case CLASS_REAL:
        *d = v.d;
        return;
    default: {
        const char *s = v.text.c_str();
        while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
        char *end = nullptr;
        errno = 0;
        double x = strtod(s, &end);
        // Captured before end is moved past trailing blanks, because afterwards end == s could no
        // longer tell that nothing was parsed.
        bool empty = (end == s);
        while (end && (*end == ' ' || (*end >= '\t' && *end <= '\r'))) ++end;
        if (empty || *end) {
            WoeRep(0, status, "ArgCvt cannot convert \"%s\" to Real", v.text.c_str());
            Arg__cnvError(status);
            return;
        }
        // Only overflow to infinity is refused; an underflowing text that sets ERANGE with a tiny
        // or zero result is stored.
        if (errno == ERANGE && std::isinf(x)) {
            WoeRep(0, status, "ArgCvt range error converting \"%s\" to Real", v.text.c_str());
            Arg__cnvError(status);
            return;
        }
        *d = x;
        return;
    }
    }
}

// Stores a converted value into a destination of a Cask type (room bytes).
void Arg__store(int32_t type, int64_t si, uint64_t ui, double d, void *dest, uint64_t room,
                StatusType *status)
{
    ValueClass cls = Arg__class(type);
    // The number is formatted up front for the error messages below. A real destination leaves it
    // empty and prints d with %g instead.
    std::string shown = cls == CLASS_SIGNED     ? Arg__signedText(si)
                        : cls == CLASS_UNSIGNED ? Arg__unsignedText(ui)
                                                : std::string();
    // The room check comes before the range check, so a too-small destination is reported even for
    // a value in range.
    if (room < static_cast<uint64_t>(CaskTypeSize(type))) {
        if (cls == CLASS_REAL)
            WoeRep(0, status, "ArgCvt error converting \"%g\", destination length too small", d);
        else
            WoeRep(0, status, "ArgCvt error converting \"%s\", destination length too small",
                   shown.c_str());
        Arg__cnvError(status);
        return;
    }
    const char *rangeName = nullptr;
    switch (type) {
    case CASK_CHAR:
    case CASK_BYTE:
        // For example, si = 200 to Byte sets rangeName, and the store below is skipped.
        if (si < -127 || si > 127) rangeName = "Byte";
        break;
    case CASK_UBYTE:
        if (ui > 255) rangeName = "Unsigned Byte";
        break;
    case CASK_USHORT:
        if (ui > 65535) rangeName = "Unsigned Short";
        break;
    case CASK_SHORT:
        if (si < -32767 || si > 32767) rangeName = "Short";
        break;
    case CASK_FLOAT:
        // Float overflow is reported here directly, because its message prints d rather than
        // shown.
        if (std::fabs(d) > FLT_MAX) {
            WoeRep(0, status, "ArgCvt range error converting \"%g\" to float", d);
            Arg__cnvError(status);
            return;
        }
        break;
    default:
        break;
    }
    if (rangeName) {
        WoeRep(0, status, "ArgCvt range error converting \"%s\" to %s", shown.c_str(), rangeName);
        Arg__cnvError(status);
        return;
    }
    // Each value is written with memcpy, so dest needs no alignment and the bytes are in host
    // order.
    switch (type) {
    case CASK_CHAR:
    case CASK_BYTE: {
        int8_t x = static_cast<int8_t>(si);
        memcpy(dest, &x, 1);
        break;
    }
    case CASK_UBYTE: {
        uint8_t x = static_cast<uint8_t>(ui);
        memcpy(dest, &x, 1);
        break;
    }
    case CASK_SHORT: {
        int16_t x = static_cast<int16_t>(si);
        memcpy(dest, &x, 2);
        break;
    }
    case CASK_USHORT: {
        uint16_t x = static_cast<uint16_t>(ui);
        memcpy(dest, &x, 2);
        break;
    }
    case CASK_INT: {
        // Int keeps the low 32 bits of any value.
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(si)));
        memcpy(dest, &x, 4);
        break;
    }
    case CASK_UINT: {
        // No range check was made for UInt, so ui keeps its low 32 bits here.
        uint32_t x = static_cast<uint32_t>(ui);
        memcpy(dest, &x, 4);
        break;
    }
    case CASK_I64:
        memcpy(dest, &si, 8);
        break;
    case CASK_UI64:
        memcpy(dest, &ui, 8);
        break;
    case CASK_FLOAT: {
        float x = static_cast<float>(d);
        memcpy(dest, &x, 4);
        break;
    }
    case CASK_DOUBLE:
        memcpy(dest, &d, 8);
        break;
    default:
        break;
    }
}

// Writes the source as text into dest (room bytes including the NUL).
void Arg__toText(const Value &v, bool shortForm, char *dest, uint64_t room, StatusType *status)
{
    // WoeSPrintf takes an int size, so a larger room is clamped to INT32_MAX.
    int max = room > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(room);
    int r = 0;
    switch (v.type) {
    case CASK_CHAR:
    case CASK_BYTE:
    case CASK_SHORT:
        // A CASK_CHAR value is printed as its number, not as a character.
        r = WoeSPrintf(max, dest, "%d", static_cast<int>(v.i));
        break;
    case CASK_UBYTE:
    case CASK_USHORT:
        r = WoeSPrintf(max, dest, "%u", static_cast<unsigned>(v.u));
        break;
    case CASK_UINT:
    case CASK_UI64:
        r = WoeSPrintf(max, dest, "%lu", static_cast<unsigned long>(v.u));
        break;
    case CASK_INT:
    case CASK_I64:
        r = WoeSPrintf(max, dest, "%ld", static_cast<long>(v.i));
        break;
    case CASK_FLOAT:
        r = WoeSPrintf(max, dest, "%g", v.d);
        break;
    case CASK_DOUBLE: {
        char format[16];
        // Builds "%.10g" for the short form or "%.15g" otherwise, then uses it as the format for
        // v.d.
        WoeSPrintf(sizeof format, format, "%%.%dg", shortForm ? 10 : 15);
        r = WoeSPrintf(max, dest, format, v.d);
        break;
    }
    default: {  // a text is copied
        size_t n = v.text.size();
        // With no room nothing is written, not even a NUL.
        if (room == 0) {
            r = -1;
        } else if (n + 1 > room) {
            memcpy(dest, v.text.data(), static_cast<size_t>(room - 1));
            dest[room - 1] = '\0';
            r = -1;
        } else {
            memcpy(dest, v.text.data(), n);
            dest[n] = '\0';
        }
        break;
    }
    }
    // A negative result from WoeSPrintf, or from the text copy above, means the text did not fit.
    if (r < 0) {
        WoeRep(0, status, "ArgCvt error converting to string, destination length too small");
        Arg__cnvError(status);
    }
}

// Size of a one-dimensional character array that receives the value as text.
uint64_t Arg__textRoom(const Value &v)
{
    ValueClass cls = Arg__class(v.type);
    if (cls == CLASS_TEXT) return v.text.size() + 1;
    return cls == CLASS_REAL ? 25 : 23;
}

void Arg__convert(const void *source, int32_t source_type, int32_t dest_type, void *dest,
                  uint64_t dest_length, StatusType *status)
{
    // ARG_CASK has no class of its own, so it is let through here and handled when the value is
    // loaded.
    if (source_type != ARG_CASK && Arg__class(source_type) == CLASS_NONE) {
        WoeRep(0, status, "ArgCvt unknown source type code = \"%ld\"",
               static_cast<long>(source_type));
        Arg__cnvError(status);
        return;
    }
    if (dest_type != ARG_CASK && Arg__class(dest_type) == CLASS_NONE) {
        WoeRep(0, status, "ArgCvt unknown destination type code = \"%ld\"",
               static_cast<long>(dest_type));
        Arg__cnvError(status);
        return;
    }
    if (!source || !dest) {
        // With both addresses null, the message names the source.
        WoeRep(0, status, "ArgCvt given no %s address", source ? "destination" : "source");
        Arg__cnvError(status);
        return;
    }

    Value v;
    if (source_type == ARG_CASK) {
        CaskIdType id;
        // The identifier is copied out with memcpy because source need not be aligned for
        // CaskIdType.
        memcpy(&id, source, sizeof id);
        Arg__loadItem(id, &v, status);
        if (*status) return;
    } else if (Arg__class(source_type) == CLASS_TEXT) {
        v.type = ARG_STRING;
        // The source text is copied up to its first NUL.
        v.text = static_cast<const char *>(source);
    } else {
        Arg__load(source_type, source, &v);
    }

    // Text destinations take the value as it came and skip the numeric carriers entirely.
    if (Arg__class(dest_type) == CLASS_TEXT) {
        Arg__toText(v, dest_type == ARG_STRING_SHORT, static_cast<char *>(dest), dest_length,
                    status);
        return;
    }

    int32_t type = dest_type;
    CaskIdType item = 0;
    if (dest_type == ARG_CASK) {
        memcpy(&item, dest, sizeof item);
        int32_t ndims = 0;
        uint32_t dims[CASK_MAX_DIMS];
        // For an item destination, the item's own code replaces dest_type as the type to convert
        // to.
        CaskInfo(item, nullptr, &type, &ndims, dims, status);
        if (*status) return;
        // A one-dimensional character array is resized to fit the value's text and then filled
        // with the long form. CaskPut writes all len bytes, NUL and padding included.
        if (type == CASK_CHAR && ndims == 1) {
            uint64_t room = Arg__textRoom(v);
            // Dimensions are 32-bit, so a text longer than that is refused before any resize.
            if (room > UINT32_MAX) {
                *status = CASK__TOOLONG;
                return;
            }
            uint32_t len = static_cast<uint32_t>(room);
            CaskResize(item, 1, &len, status);
            if (*status) return;
            std::string text(len, '\0');
            Arg__toText(v, false, &text[0], len, status);
            CaskPut(item, len, 0, text.data(), status);
            return;
        }
        if (type == CASK_STRUCT || ndims != 0) {
            *status = ARG__NOTSCALAR;
            return;
        }
    }

    int64_t si = 0;
    uint64_t ui = 0;
    double d = 0.0;
    // Only 64-bit destinations accept integer text beyond 32 bits.
    bool wide = (type == CASK_I64 || type == CASK_UI64);
    Arg__toClass(v, Arg__class(type), wide, &si, &ui, &d, status);
    if (*status) return;
    if (dest_type == ARG_CASK) {
        unsigned char raw[8];
        // If Arg__store fails, status is non-zero and CaskPut does nothing, so the item is left
        // unchanged.
        Arg__store(type, si, ui, d, raw, sizeof raw, status);
        CaskPut(item, static_cast<uint64_t>(CaskTypeSize(type)), 0, raw, status);
    } else {
        Arg__store(type, si, ui, d, dest, dest_length, status);
    }
}

}  // namespace

void ArgCvt(const void *source, int32_t source_type, int32_t dest_type, void *dest,
            uint64_t dest_length, StatusType *status)
{
    // A status already set on entry skips the conversion entirely, following the Cask convention.
    if (*status) return;
    ErrnoKeeper keep;
    try {
        Arg__convert(source, source_type, dest_type, dest, dest_length, status);
    } catch (const std::bad_alloc &) {
        WoeRep(0, status, "ArgCvt out of memory");
        *status = ARG__MALLOCERR;
    }
}
