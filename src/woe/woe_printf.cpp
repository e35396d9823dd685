// WoeSPrintf / WoeVSPrintf: the system's own bounded formatting engine.
//
// It is deliberately not the C library's printf: infinities and NaNs read
// "Inf"/"NaN", floating precisions above 39 are cut to 39 with the
// difference added as trailing zeros, %D/%O/%U take long arguments, an
// unknown conversion character stands for itself ("%y" -> "y"), a negative
// value that rounds to all zeros loses its minus sign, and the last digit
// kept is rounded up whenever the next decimal digit is 5 or more (the
// engine's rounding rule: glibc rounds exact halves to even).
//
// Digit generation.  A finite double is exactly m * 2^e with m a 53-bit
// integer.  The engine expands that value into its exact decimal digits with
// a small fixed-size big integer (m * 2^e when e >= 0, m * 5^-e scaled by
// 10^e when e < 0: at most 767 significant digits), and then applies the
// rounding rule to that digit string.  So "%.17g" of any double and "%f" of 1e300 are
// exact, and the only rounding is the engine's own.  No heap memory is used
// and no C library formatting function is called.
//
// Output is produced character by character into the caller's buffer; the
// first character that does not fit (with room kept for the terminating
// NUL) ends the output, so no width or precision can overrun the buffer or
// make the engine allocate: padding and added zeros are written in loops.
// Results: the number of characters produced when everything fitted; -1
// when it did not, when maxlen < 0, or when buf is null.  A maxlen of 0
// stores nothing and returns -1 (not even the terminator fits).
#include "woe.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Output sink.
struct Sink {
    char *buf;
    int maxlen;
    int pos = 0;
    bool failed = false;

    bool put(char c)
    {
        if (failed) return false;
        if (pos + 1 >= maxlen) {  // keep room for the NUL
            failed = true;
            return false;
        }
        buf[pos++] = c;
        return true;
    }
    bool repeat(char c, long long n)
    {
        for (long long i = 0; i < n; ++i)
            if (!put(c)) return false;
        return !failed;
    }
    bool write(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (!put(s[i])) return false;
        return !failed;
    }
};

// ---------------------------------------------------------------------------
// Exact decimal expansion of a positive finite double.
//
// Result: digits d[0..len-1] ('0'..'9', first non-zero, trailing zeros
// removed) and the decimal exponent dexp with value = 0.d0d1d2... * 10^dexp.
enum { DIGITS_MAX = 800 };  // 767 is the most a double needs

struct Decimal {
    char d[DIGITS_MAX];
    int len = 0;
    int dexp = 0;
};

class BigUInt {
public:
    explicit BigUInt(uint64_t v)
    {
        while (v != 0) {
            limb_[n_++] = static_cast<uint32_t>(v % BASE);
            v /= BASE;
        }
    }
    void mul(uint32_t k)  // k < 2^32, limb * k + carry < 2^64
    {
        uint64_t carry = 0;
        for (int i = 0; i < n_; ++i) {
            uint64_t t = static_cast<uint64_t>(limb_[i]) * k + carry;
            limb_[i] = static_cast<uint32_t>(t % BASE);
            carry = t / BASE;
        }
        while (carry != 0 && n_ < LIMBS) {
            limb_[n_++] = static_cast<uint32_t>(carry % BASE);
            carry /= BASE;
        }
    }
    // Writes the decimal digits (no leading zeros); returns their number.
    int toDigits(char *out, int cap) const
    {
        if (n_ == 0) return 0;
        char tmp[9];
        int len = 0;
        for (int i = n_ - 1; i >= 0; --i) {
            uint32_t v = limb_[i];
            for (int j = 8; j >= 0; --j) {
                tmp[j] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            int start = 0;
            if (i == n_ - 1)
                while (start < 8 && tmp[start] == '0') ++start;
            for (int j = start; j < 9 && len < cap; ++j) out[len++] = tmp[j];
        }
        return len;
    }

private:
    static constexpr uint32_t BASE = 1000000000u;
    static constexpr int LIMBS = 96;  // 864 digits
    uint32_t limb_[LIMBS] = {};
    int n_ = 0;
};

void exactDecimal(double v, Decimal &out)
{
    int e = 0;
    double f = std::frexp(v, &e);  // v = f * 2^e, 0.5 <= f < 1
    uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
    int e2 = e - 53;  // v = m * 2^e2 exactly
    while (m != 0 && (m & 1u) == 0 && e2 < 0) {
        m >>= 1;
        ++e2;
    }
    BigUInt big(m);
    int scale = 0;  // v = big * 10^scale
    if (e2 >= 0) {
        int k = e2;
        while (k >= 31) {
            big.mul(1u << 31);
            k -= 31;
        }
        if (k > 0) big.mul(1u << k);
    } else {
        int k = -e2;  // m * 2^-k = m * 5^k * 10^-k
        while (k >= 13) {
            big.mul(1220703125u);  // 5^13
            k -= 13;
        }
        uint32_t p = 1;
        while (k-- > 0) p *= 5;
        big.mul(p);
        scale = e2;
    }
    out.len = big.toDigits(out.d, DIGITS_MAX);
    out.dexp = out.len + scale;
    while (out.len > 0 && out.d[out.len - 1] == '0') --out.len;
}

// The rounding rule: keep the first n digits of dec (zeros beyond its end);
// round the last kept digit up when the next digit is 5 or more.  The kept
// digits are written to out (n of them, or n + 1 when a carry added a leading
// "1", in which case dexp grows by one).  Returns the number of digits.
int roundDigits(const Decimal &dec, int n, char *out, int &dexp)
{
    dexp = dec.dexp;
    if (n < 0) return 0;  // next digit is an implicit leading zero
    int next = (n < dec.len) ? dec.d[n] - '0' : 0;
    for (int i = 0; i < n; ++i) out[i] = (i < dec.len) ? dec.d[i] : '0';
    if (next < 5) return n;
    int i = n - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0) {
        ++out[i];
        return n;
    }
    // Carry out of the first digit: 1 followed by the n zeros.
    std::memmove(out + 1, out, static_cast<size_t>(n));
    out[0] = '1';
    ++dexp;
    return n + 1;
}

// ---------------------------------------------------------------------------
// One conversion: flags, width, precision, size.
struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    long long width = 0;
    int prec = -1;  // -1: none
    // 'h', 'l', 'L' as documented; 'H' ("hh") and 'q'
    // ("ll") are accepted as well so that such formats keep their arguments
    // in step.
    int size = 0;
};

// Emits one field: [pad][sign/prefix][zeros][body][trailing zeros][suffix][pad].
bool emitField(Sink &out, const Conversion &sp, const char *prefix, long long leadZeros,
               const char *body, size_t bodyLen, long long trailZeros, const char *suffix,
               bool zeroPadAllowed)
{
    size_t prefixLen = std::strlen(prefix);
    size_t suffixLen = std::strlen(suffix);
    long long len = static_cast<long long>(prefixLen + bodyLen + suffixLen) + leadZeros + trailZeros;
    long long pad = sp.width > len ? sp.width - len : 0;
    if (sp.left) {
        return out.write(prefix, prefixLen) && out.repeat('0', leadZeros) &&
               out.write(body, bodyLen) && out.repeat('0', trailZeros) &&
               out.write(suffix, suffixLen) && out.repeat(' ', pad);
    }
    if (sp.zero && zeroPadAllowed) {
        return out.write(prefix, prefixLen) && out.repeat('0', pad + leadZeros) &&
               out.write(body, bodyLen) && out.repeat('0', trailZeros) &&
               out.write(suffix, suffixLen);
    }
    return out.repeat(' ', pad) && out.write(prefix, prefixLen) && out.repeat('0', leadZeros) &&
           out.write(body, bodyLen) && out.repeat('0', trailZeros) && out.write(suffix, suffixLen);
}

bool emitInteger(Sink &out, const Conversion &sp, unsigned long long mag, bool negative, bool isSigned,
                 int base, bool upper, bool pointer)
{
    const char *digitsSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char body[72];
    int n = 0;
    char tmp[72];
    for (unsigned long long v = mag; v != 0; v /= static_cast<unsigned>(base))
        tmp[n++] = digitsSet[v % static_cast<unsigned>(base)];
    for (int i = 0; i < n; ++i) body[i] = tmp[n - 1 - i];

    int prec = sp.prec;
    long long leadZeros = 0;
    if (prec < 0) {
        if (n == 0) body[n++] = '0';  // default precision 1
    } else if (prec > n) {
        leadZeros = prec - n;
    }

    char prefix[3] = "";
    if (isSigned) {
        if (negative)
            std::strcpy(prefix, "-");
        else if (sp.plus)
            std::strcpy(prefix, "+");
        else if (sp.space)
            std::strcpy(prefix, " ");
    } else if (pointer) {
        std::strcpy(prefix, "0x");
    } else if (sp.alt && base == 8) {
        if (leadZeros == 0 && (n == 0 || body[0] != '0')) std::strcpy(prefix, "0");
    } else if (sp.alt && base == 16 && mag != 0) {
        std::strcpy(prefix, upper ? "0X" : "0x");
    }
    return emitField(out, sp, prefix, leadZeros, body, static_cast<size_t>(n), 0, "",
                     sp.prec < 0);
}

bool emitFloat(Sink &out, const Conversion &sp, double v, char conv)
{
    const bool upper = (conv == 'E' || conv == 'G');
    const char lower = static_cast<char>(upper ? conv - 'A' + 'a' : conv);

    if (std::isnan(v)) {
        return emitField(out, sp, "", 0, "NaN", 3, 0, "", false);  // never signed
    }
    bool negative = std::signbit(v);
    const char *sign = negative ? "-" : sp.plus ? "+" : sp.space ? " " : "";
    if (std::isinf(v)) return emitField(out, sp, sign, 0, "Inf", 3, 0, "", false);

    int prec = sp.prec < 0 ? 6 : sp.prec;
    long long extra = 0;
    if (prec > 39) {
        if (lower != 'g' || sp.alt) extra = prec - 39;
        prec = 39;
    }

    Decimal dec;
    if (v != 0.0) {
        exactDecimal(std::fabs(v), dec);
    } else {
        dec.len = 0;
        dec.dexp = 1;  // zero: 0 = 0.0 * 10^1, so that it reads 0e+00
    }

    // Rounded digits and the style to use.
    char digits[DIGITS_MAX + 64];
    int ndig = 0, dexp = 0;
    char style = lower;
    int fprec = prec;  // decimals for 'f' style
    if (lower == 'g') {
        int p = prec == 0 ? 1 : prec;
        int x;
        if (dec.len == 0) {
            x = 0;
        } else {
            int de;
            roundDigits(dec, p, digits, de);
            x = de - 1;  // exponent of the rounded value in e style
        }
        if (x < p && x >= -4) {
            style = 'f';
            fprec = p - 1 - x;
        } else {
            style = 'e';
            fprec = p - 1;
        }
    }

    char body[DIGITS_MAX + 128];
    size_t blen = 0;
    char suffix[8] = "";
    bool allZero = true;

    if (style == 'e') {
        int n = fprec + 1;
        int e10 = 0;
        if (dec.len == 0) {
            for (int i = 0; i < n; ++i) digits[i] = '0';
            ndig = n;
        } else {
            ndig = roundDigits(dec, n, digits, dexp);
            if (ndig > n) ndig = n;  // carry: "1000..." keeps n digits
            e10 = dexp - 1;
        }
        for (int i = 0; i < ndig; ++i)
            if (digits[i] != '0') allZero = false;
        body[blen++] = digits[0];
        if (fprec > 0 || sp.alt) body[blen++] = '.';
        for (int i = 1; i < ndig; ++i) body[blen++] = digits[i];
        // exponent
        int ae = e10 < 0 ? -e10 : e10;
        int k = 0;
        suffix[k++] = upper ? 'E' : 'e';
        suffix[k++] = e10 < 0 ? '-' : '+';
        if (ae >= 100) suffix[k++] = static_cast<char>('0' + ae / 100);
        suffix[k++] = static_cast<char>('0' + (ae / 10) % 10);
        suffix[k++] = static_cast<char>('0' + ae % 10);
        suffix[k] = '\0';
    } else {
        // 'f' style: keep dexp integer digits and fprec decimals.
        if (dec.len == 0) {
            ndig = 0;
            dexp = 1;
        } else {
            ndig = roundDigits(dec, dec.dexp + fprec, digits, dexp);
        }
        for (int i = 0; i < ndig; ++i)
            if (digits[i] != '0') allZero = false;
        auto digitAt = [&](int pos) -> char {  // pos 0 = first digit of 0.ddd
            return (pos >= 0 && pos < ndig) ? digits[pos] : '0';
        };
        if (dexp <= 0) {
            body[blen++] = '0';
        } else {
            for (int i = 0; i < dexp; ++i) body[blen++] = digitAt(i);
        }
        if (fprec > 0 || sp.alt) body[blen++] = '.';
        for (int i = 0; i < fprec; ++i) body[blen++] = digitAt(dexp + i);
    }

    if (lower == 'g' && !sp.alt) {
        // Drop trailing zeros of the fraction, then a bare point.
        size_t dot = blen;
        for (size_t i = 0; i < blen; ++i)
            if (body[i] == '.') dot = i;
        if (dot < blen) {
            while (blen > dot + 1 && body[blen - 1] == '0') --blen;
            if (blen == dot + 1) --blen;
        }
    }

    if (negative && allZero) sign = sp.plus ? "+" : sp.space ? " " : "";  // no "-0.00"
    return emitField(out, sp, sign, 0, body, blen, extra, suffix, true);
}

}  // namespace

int WoeVSPrintf(int maxlen, char *buf, const char *fmt, va_list ap)
{
    if (buf == nullptr || maxlen < 0) return -1;
    Sink out{buf, maxlen};
    if (maxlen == 0) return -1;  // stores nothing, not even the terminator
    if (fmt == nullptr) fmt = "";

    const char *p = fmt;
    while (*p != '\0' && !out.failed) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        ++p;
        if (*p == '\0') break;  // a "%" at the very end ends the output

        Conversion sp;
        for (;; ++p) {
            if (*p == '-')
                sp.left = true;
            else if (*p == '+')
                sp.plus = true;
            else if (*p == ' ')
                sp.space = true;
            else if (*p == '#')
                sp.alt = true;
            else if (*p == '0')
                sp.zero = true;
            else
                break;
        }
        if (*p == '*') {
            long long w = va_arg(ap, int);
            if (w < 0) {
                sp.left = true;
                w = -w;
            }
            sp.width = w;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                if (sp.width < INT_MAX) sp.width = sp.width * 10 + (*p - '0');
                ++p;
            }
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                int pr = va_arg(ap, int);
                sp.prec = pr < 0 ? -1 : pr;
                ++p;
            } else {
                long long pr = 0;
                while (*p >= '0' && *p <= '9') {
                    if (pr < INT_MAX) pr = pr * 10 + (*p - '0');
                    ++p;
                }
                sp.prec = pr > INT_MAX ? INT_MAX : static_cast<int>(pr);
            }
        }
        if (sp.left) sp.zero = false;
        if (*p == 'h') {
            sp.size = 'h';
            if (*++p == 'h') {
                sp.size = 'H';
                ++p;
            }
        } else if (*p == 'l') {
            sp.size = 'l';
            if (*++p == 'l') {
                sp.size = 'q';
                ++p;
            }
        } else if (*p == 'L') {
            sp.size = 'L';
            ++p;
        }
        char conv = *p;
        if (conv == '\0') break;
        ++p;

        switch (conv) {
        case 'd':
        case 'i':
        case 'D': {
            long long v;
            if (conv == 'D' || sp.size == 'l')
                v = va_arg(ap, long);
            else if (sp.size == 'q')
                v = va_arg(ap, long long);
            else if (sp.size == 'h')
                v = static_cast<short>(va_arg(ap, int));
            else if (sp.size == 'H')
                v = static_cast<signed char>(va_arg(ap, int));
            else
                v = va_arg(ap, int);
            unsigned long long mag =
                v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            emitInteger(out, sp, mag, v < 0, true, 10, false, false);
            break;
        }
        case 'o':
        case 'O':
        case 'u':
        case 'U':
        case 'x':
        case 'X': {
            unsigned long long v;
            if (conv == 'O' || conv == 'U' || sp.size == 'l')
                v = va_arg(ap, unsigned long);
            else if (sp.size == 'q')
                v = va_arg(ap, unsigned long long);
            else if (sp.size == 'h')
                v = static_cast<unsigned short>(va_arg(ap, unsigned));
            else if (sp.size == 'H')
                v = static_cast<unsigned char>(va_arg(ap, unsigned));
            else
                v = va_arg(ap, unsigned);
            int base = (conv == 'o' || conv == 'O') ? 8 : (conv == 'u' || conv == 'U') ? 10 : 16;
            emitInteger(out, sp, v, false, false, base, conv == 'X', false);
            break;
        }
        case 'p': {
            void *ptr = va_arg(ap, void *);
            emitInteger(out, sp, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(ptr)),
                        false, false, 16, false, true);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            emitField(out, sp, "", 0, &c, 1, 0, "", false);
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (s == nullptr) s = "(null)";
            size_t n = 0;
            if (sp.prec < 0)
                n = std::strlen(s);
            else
                while (n < static_cast<size_t>(sp.prec) && s[n] != '\0') ++n;
            emitField(out, sp, "", 0, s, n, 0, "", false);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            double v = va_arg(ap, double);  // "L" is accepted and ignored
            emitFloat(out, sp, v, conv);
            break;
        }
        case 'n': {
            // Stores the count so far (never more than maxlen - 1); a null
            // pointer stores nothing.
            if (sp.size == 'h') {
                short *np = va_arg(ap, short *);
                if (np != nullptr) *np = static_cast<short>(out.pos);
            } else if (sp.size == 'H') {
                signed char *np = va_arg(ap, signed char *);
                if (np != nullptr) *np = static_cast<signed char>(out.pos);
            } else if (sp.size == 'q') {
                long long *np = va_arg(ap, long long *);
                if (np != nullptr) *np = out.pos;
            } else if (sp.size == 'l') {
                long *np = va_arg(ap, long *);
                if (np != nullptr) *np = out.pos;
            } else {
                int *np = va_arg(ap, int *);
                if (np != nullptr) *np = out.pos;
            }
            break;
        }
        default:
            out.put(conv);  // "%%" -> "%", "%y" -> "y"
            break;
        }
    }

    buf[out.pos] = '\0';  // pos <= maxlen - 1 always
    return out.failed ? -1 : out.pos;
}

int WoeSPrintf(int maxlen, char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = WoeVSPrintf(maxlen, buf, fmt, ap);
    va_end(ap);
    return n;
}
