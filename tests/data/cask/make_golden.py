#!/usr/bin/env python3
"""Makes the Cask golden files of tests/data/cask/ by hand from the export
format rules (no Cask code is used), and the small seed corpus of
the Cask fuzz harness (tests/fuzz/corpus/cask/).

    python3 tests/data/cask/make_golden.py        # from the repository root

Files made:
  golden_be.cask   a tree using every type code, a structure array, extra
                   information and an undefined item, written as a most-
                   significant-byte-first IEEE machine writes it (word 0 = 0,
                   every format code 0)
  golden_le.cask   the same tree as a least-significant-byte-first IEEE
                   machine writes it (word 0 = -1, integer formats 1,
                   floating formats 2)
  vax.cask         VAX F, D and G floating data (formats 1, 1 and 3) in a
                   little-endian file, with the values listed in VAX_VALUES
"""
import os
import struct
import sys
from fractions import Fraction
import math

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, '..', '..', 'fuzz', 'corpus', 'cask')

# Type codes.
STRUCT, CHAR, UBYTE, BYTE, USHORT, SHORT, UINT, INT, FLOAT, DOUBLE, SARRAY, I64, UI64 = range(13)
SIZE = {CHAR: 1, UBYTE: 1, BYTE: 1, USHORT: 2, SHORT: 2, UINT: 4, INT: 4, FLOAT: 4,
        DOUBLE: 8, I64: 8, UI64: 8}
PACK = {CHAR: 's', UBYTE: 'B', BYTE: 'b', USHORT: 'H', SHORT: 'h', UINT: 'I', INT: 'i',
        FLOAT: 'f', DOUBLE: 'd', I64: 'q', UI64: 'Q'}


# An item: ('S', name, extra, [components]) structure,
#          ('A', name, extra, dims, [element component lists]) structure array,
#          ('P', name, extra, code, dims, values or None, format or None).
def S(name, comps, extra=b''):
    return ('S', name, extra, comps)


def A(name, dims, elems, extra=b''):
    return ('A', name, extra, dims, elems)


def P(name, code, dims, values, extra=b'', fmt=None, raw=None):
    return ('P', name, extra, code, dims, values, fmt, raw)


def ceil_div(a, b):
    return (a + b - 1) // b


def rec_words(item):
    kind = item[0]
    ew = ceil_div(len(item[2]) + 2, 4)
    if kind == 'S':
        return 5 + len(item[3]) + ew
    if kind == 'A':
        return 5 + len(item[3]) + len(item[4]) + ew
    return 6 + len(item[4]) + ew


def data_bytes(item, bo, local_fmt):
    """The data bytes of a primitive in the writer's representation."""
    _, name, extra, code, dims, values, fmt, raw = item
    if raw is not None:
        return raw
    if values is None:
        return None
    if code == CHAR:
        return values
    return b''.join(struct.pack(bo + PACK[code], v) for v in values)


def export(top, little):
    """The export form of 'top' written by an IEEE machine of the given byte
    order, following the format rules step by step."""
    bo = '<' if little else '>'
    int_fmt, flt_fmt = (1, 2) if little else (0, 0)

    def fmt_of(item):
        code, fmt = item[3], item[6]
        if fmt is not None:
            return fmt
        if SIZE[code] == 1:
            return 0
        return flt_fmt if code in (FLOAT, DOUBLE) else int_fmt

    # Records depth first: each structure's components in order, each
    # structure array's elements in element order (elements are structures
    # carrying the array's name and extra information).
    order = []

    def walk(item):
        order.append(item)
        if item[0] == 'S':
            for c in item[3]:
                walk(c)
        elif item[0] == 'A':
            for e in item[4]:
                walk(e)

    def expand(item):
        if item[0] == 'S':
            return ('S', item[1], item[2], [expand(c) for c in item[3]])
        if item[0] == 'A':
            return ('A', item[1], item[2], item[3],
                    [('S', item[1], item[2], [expand(c) for c in e]) for e in item[4]])
        return item

    top = expand(top)
    walk(top)
    pos = {}
    p = 4
    for it in order:
        pos[id(it)] = p
        p += rec_words(it)
    D = (p - 4) * 4
    words = {}

    def w32(i, v):
        words[i] = struct.pack(bo + 'I', v & 0xFFFFFFFF)

    # Data positions.
    dp = 4 + D // 4
    datapos = {}
    data = {}
    for it in order:
        if it[0] != 'P':
            continue
        b = data_bytes(it, bo, None)
        if b is None:
            continue
        eight = SIZE[it[3]] == 8
        padded = False
        if eight and dp % 2 == 1:
            w32(dp, 0)
            dp += 1
            padded = True
        datapos[id(it)] = dp
        nw = ceil_div(len(b), 4)
        b = b + b'\0' * (nw * 4 - len(b))
        for k in range(nw):
            words[dp + k] = b[4 * k:4 * k + 4]
        dp += nw
        if eight and not padded:
            w32(dp, 0)
            dp += 1
    total = dp * 4

    # Records.
    def name16(n):
        n = n.encode()
        assert len(n) <= 15
        return n + b'\0' * (16 - len(n))

    def extra_words(start, extra):
        blob = struct.pack(bo + 'h', len(extra)) + extra
        nw = ceil_div(len(blob), 4)
        blob += b'\0' * (nw * 4 - len(blob))
        for k in range(nw):
            words[start + k] = blob[4 * k:4 * k + 4]

    for it in order:
        p = pos[id(it)]
        kind = it[0]
        if kind == 'S':
            comps = it[3]
            words[p] = bytes([STRUCT, 0]) + struct.pack(bo + 'h', len(comps))
            for k in range(4):
                words[p + 1 + k] = name16(it[1])[4 * k:4 * k + 4]
            for k, c in enumerate(comps):
                w32(p + 5 + k, pos[id(c)])
            extra_words(p + 5 + len(comps), it[2])
        elif kind == 'A':
            dims, elems = it[3], it[4]
            words[p] = bytes([SARRAY, 0]) + struct.pack(bo + 'h', len(dims))
            for k in range(4):
                words[p + 1 + k] = name16(it[1])[4 * k:4 * k + 4]
            for k, d in enumerate(dims):
                w32(p + 5 + k, d)
            for k, e in enumerate(elems):
                w32(p + 5 + len(dims) + k, pos[id(e)])
            extra_words(p + 5 + len(dims) + len(elems), it[2])
        else:
            code, dims = it[3], it[4]
            words[p] = bytes([code, fmt_of(it)]) + struct.pack(bo + 'h', len(dims))
            for k in range(4):
                words[p + 1 + k] = name16(it[1])[4 * k:4 * k + 4]
            w32(p + 5, datapos.get(id(it), 0))
            for k, d in enumerate(dims):
                w32(p + 6 + k, d)
            extra_words(p + 6 + len(dims), it[2])

    # Header.
    w32(0, 0xFFFFFFFF if little else 0)
    w32(1, total)
    w32(2, 100)
    w32(3, 16 + D)
    out = b''.join(words.get(i, b'\0\0\0\0') for i in range(total // 4))
    assert len(out) == total
    for i in range(total // 4):
        assert i in words, 'word %d never written' % i
    return out


# The golden tree: every type code, a structure array with different
# elements, extra information (also the full 128 bytes), an undefined item,
# a 2-D array and an empty structure.
def golden_tree():
    return S('Golden', [
        P('text', CHAR, [5], b'hello', extra=b'chars'),
        P('ub', UBYTE, [], [200]),
        P('b', BYTE, [3], [-1, 0, 127]),
        P('us', USHORT, [], [65535]),
        P('s', SHORT, [2], [-2, 300]),
        P('ui', UINT, [], [4000000000]),
        P('i', INT, [2, 2], [1, -2, 3, -4], extra=b'2x2'),
        P('f', FLOAT, [], [1.5]),
        P('d', DOUBLE, [3], [0.1, -2.5, 1e300]),
        P('i64', I64, [], [-5000000000]),
        P('u64', UI64, [2], [2**63 + 1, 7]),
        P('undef', INT, [4], None),
        A('arr', [2], [
            [P('x', DOUBLE, [], [1.25])],
            [P('x', DOUBLE, [], [2.5]), P('y', SHORT, [], [7])],
        ], extra=b'elem'),
        S('sub', [S('empty', [])], extra=bytes(range(128))),
        P('fl', FLOAT, [3], [0.0, -1.0, 3.25]),
    ], extra=b'top extra')


# ---------------------------------------------------------------------------
# VAX floating formats, encoded from their definitions: a 16-bit word holds
# sign (bit 15), exponent and the top fraction bits; the rest of the
# fraction follows in 16-bit words; each 16-bit word is stored little-endian.
def vax_words(x, ebits, fbits, bias):
    """(sign, exponent, fraction) of x = 0.1f x 2^(e-bias) in VAX form,
    fraction of fbits bits (hidden leading bit not stored), rounded."""
    if x == 0:
        return 0, 0, 0
    sign = 1 if x < 0 else 0
    m, e2 = math.frexp(abs(x))  # abs(x) = m * 2^e2, 0.5 <= m < 1
    mant = Fraction(m) * (2 ** (fbits + 1))
    mant = round(mant)
    if mant == 2 ** (fbits + 1):
        mant //= 2
        e2 += 1
    e = e2 + bias
    assert 0 < e < 2 ** ebits, (x, e)
    return sign, e, mant - 2 ** fbits


def vax_pack(sign, e, frac, ebits, fbits, nwords):
    top_bits = 15 - ebits  # fraction bits in the first 16-bit word
    word0 = (sign << 15) | (e << top_bits) | (frac >> (fbits - top_bits))
    ws = [word0]
    rest = fbits - top_bits
    for k in range(nwords - 1):
        rest -= 16
        ws.append((frac >> rest) & 0xFFFF)
    return b''.join(struct.pack('<H', w) for w in ws)


def vax_f(x):
    return vax_pack(*vax_words(x, 8, 23, 128), 8, 23, 2)


def vax_d(x):
    return vax_pack(*vax_words(x, 8, 55, 128), 8, 55, 4)


def vax_g(x):
    return vax_pack(*vax_words(x, 11, 52, 1024), 11, 52, 4)


VAX_F_VALUES = [1.0, -2.5, 3.140625, 0.0, 1e38, -1e-37, 0.1]
VAX_D_VALUES = [1.0, -0.1, 123456789.125, 0.0, 1e-30, 1.7e38]
VAX_G_VALUES = [1.0, -2.5, 1e300, 1e-300, math.pi, 0.0, 8.9e307]


def vax_tree():
    return S('Vax', [
        P('f', FLOAT, [len(VAX_F_VALUES)], None, fmt=1,
          raw=b''.join(vax_f(x) for x in VAX_F_VALUES)),
        P('d', DOUBLE, [len(VAX_D_VALUES)], None, fmt=1,
          raw=b''.join(vax_d(x) for x in VAX_D_VALUES)),
        P('g', DOUBLE, [len(VAX_G_VALUES)], None, fmt=3,
          raw=b''.join(vax_g(x) for x in VAX_G_VALUES)),
        P('fones', FLOAT, [], None, fmt=1, raw=b'\xff' * 4),
        P('dones', DOUBLE, [], None, fmt=1, raw=b'\xff' * 8),
    ])


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)
    print('%-50s %6d bytes' % (os.path.relpath(path), len(data)))


def main():
    be = export(golden_tree(), little=False)
    le = export(golden_tree(), little=True)
    vax = export(vax_tree(), little=True)
    write(os.path.join(HERE, 'golden_be.cask'), be)
    write(os.path.join(HERE, 'golden_le.cask'), le)
    write(os.path.join(HERE, 'vax.cask'), vax)

    # Seed corpus of the fuzz harness: valid buffers and damaged ones.
    os.makedirs(CORPUS, exist_ok=True)
    empty_be = export(S('e', []), little=False)
    empty_le = export(S('e', []), little=True)
    assert len(empty_be) == 40
    seeds = {
        'valid_golden_be': be,
        'valid_golden_le': le,
        'valid_vax': vax,
        'valid_empty_be': empty_be,
        'valid_empty_le': empty_le,
        'valid_scalar_double': export(S('t', [P('d', DOUBLE, [], [3.5])]), little=True),
        'bad_truncated': le[:len(le) // 2],
        'bad_notcask': struct.pack('>I', 1) + le[4:],
        'bad_version': le[:8] + struct.pack('<I', 99) + le[12:],
        'bad_length': le[:4] + struct.pack('<I', len(le) + 400) + le[8:],
    }
    # A structure whose component position points back at itself (a cycle).
    cyc = bytearray(export(S('c', [S('k', [])]), little=True))
    struct.pack_into('<I', cyc, 4 * (4 + 5), 4)
    seeds['bad_cycle'] = bytes(cyc)
    # A primitive whose dimensions multiply past 32 bits.
    big = bytearray(export(S('t', [P('x', INT, [1, 1], [5])]), little=True))
    rec = 4 + 6  # the primitive's record follows the 6-word top record
    struct.pack_into('<II', big, 4 * (rec + 6), 0xFFFFFFFF, 0xFFFFFFFF)
    seeds['bad_bigdims'] = bytes(big)
    # Extra length above 128.
    ext = bytearray(empty_le)
    struct.pack_into('<h', ext, 4 * (4 + 5), 300)
    seeds['bad_extra'] = bytes(ext)
    for name, data in seeds.items():
        write(os.path.join(CORPUS, name), data)


if __name__ == '__main__':
    sys.exit(main())
