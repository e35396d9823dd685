// Path and name lookup, filling structure arrays, type names and the
// listing of a Cask tree.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cask/cask_tools.h"
#include "cask/cask_tools_internal.h"

namespace {

// One row per known type code: the short and constant names returned by CaskTypeToStr, and the
// word Lister writes in the listing's type column, padded to 6 characters.
struct TypeName {
    CaskCodeType code;
    const char *shortName;
    const char *constName;
    const char *listWord;  // the 6-character type word of the listing
};

// Code 10 has no row, so Cask__typeName gives null for it, CaskTypeToStr returns an invalid name
// and Lister writes its "Unexpected Type Code" line.
const TypeName TypeNames[] = {
    {CASK_STRUCT, "Struct", "CASK_STRUCT", "Struct"},
    {CASK_CHAR, "Char", "CASK_CHAR", "Char  "},
    {CASK_UBYTE, "Ubyte", "CASK_UBYTE", "Ubyte "},
    {CASK_BYTE, "Byte", "CASK_BYTE", "Byte  "},
    {CASK_USHORT, "Ushort", "CASK_USHORT", "Ushort"},
    {CASK_SHORT, "Short", "CASK_SHORT", "Short "},
    {CASK_UINT, "UInt", "CASK_UINT", "Uint  "},
    {CASK_INT, "Int", "CASK_INT", "Int   "},
    {CASK_FLOAT, "Float", "CASK_FLOAT", "Float "},
    {CASK_DOUBLE, "Double", "CASK_DOUBLE", "Double"},
    {CASK_I64, "Int64", "CASK_I64", "Int64 "},
    {CASK_UI64, "Uint64", "CASK_UI64", "Uint64"},
};

// Linear search of the table; the pointer refers to the static table, so callers may keep it, and
// an unknown code gives null.
const TypeName *Cask__typeName(CaskCodeType code)
{
    for (const TypeName &t : TypeNames)
        if (t.code == code) return &t;
    return nullptr;
}

// Frees an identifier and discards the status of doing so, so that a cleanup failure never
// replaces the status the caller is about to report.
void Cask__release(CaskIdType id)
{
    StatusType ignore = 0;
    CaskFreeId(id, &ignore);
}

// ---------------------------------------------------------------------------
// Path components.

// One component of a path: its name and optional subscript.
struct PathComponent {
    // Left empty when the name is too long; nameTooLong is what separates that case from a truly
    // empty name.
    char name[CASK_NAME_SIZE];
    bool nameTooLong;
    int32_t nindices;  // 0 without subscript
    uint32_t indices[CASK_MAX_DIMS];
};

// Parses the component [begin, end).  A malformed subscript (not 1 to 7
// unsigned decimal numbers separated by commas, text after "]", a missing
// "]") gives CASK__INDEXERR.
void Cask__parseComponent(const char *begin, const char *end, PathComponent *c,
                          StatusType *status)
{
    // Searching only within [begin, end) keeps a "[" of a later dotted component from being taken
    // as this one's subscript.
    const char *bracket = static_cast<const char *>(memchr(begin, '[', end - begin));
    const char *nameEnd = bracket ? bracket : end;
    size_t n = static_cast<size_t>(nameEnd - begin);
    c->nameTooLong = n > CASK_NAME_MAX;
    // An over-long name copies nothing, so the copy never exceeds CASK_NAME_MAX bytes;
    // CaskFindByPath turns the flag into CASK__NOITEM.
    if (c->nameTooLong) n = 0;
    memcpy(c->name, begin, n);
    c->name[n] = '\0';
    c->nindices = 0;
    if (!bracket) return;
    const char *p = bracket + 1;
    for (;;) {
        // Each pass begins a new index, so "b[]", "b[,1]" and "b[1,]" fail here, as does an eighth
        // index when CASK_MAX_DIMS allows seven.
        if (c->nindices == CASK_MAX_DIMS || p >= end || *p < '0' || *p > '9') {
            *status = CASK__INDEXERR;
            return;
        }
        // Accumulating in 64 bits lets the check after each digit catch the overflow: "4294967296"
        // fails on its last digit instead of wrapping to 0.
        uint64_t v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<uint64_t>(*p - '0');
            if (v > UINT32_MAX) {
                *status = CASK__INDEXERR;
                return;
            }
            ++p;
        }
        c->indices[c->nindices++] = static_cast<uint32_t>(v);
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        // The "]" must be the component's last character: "b[2,3]" parses, "b[2]x" and "b[2" give
        // CASK__INDEXERR.
        if (p + 1 == end && *p == ']') return;
        *status = CASK__INDEXERR;
        return;
    }
}

// ---------------------------------------------------------------------------
// Search by name.

class NameSearch : public Cask__Visitor {
public:
    // skip may be null; when given, the caller's counter itself is decreased.
    NameSearch(const char *name, int32_t *skip) : name_(name), skip_(skip) {}
    // Non-matching items return DESCEND so their children are still searched; a match returns
    // KEEP, which marks the item Cask__Walk hands back to CaskFindByName.
    Cask__WalkAction enter(const Cask__WalkItem &item, StatusType *) override
    {
        // The starting item and the elements of structure arrays are
        // containers only; components are what is searched.
        if (item.depth == 0 || item.element || strcmp(item.name, name_) != 0)
            return CASK__WALK_DESCEND;
        // A skipped match is still descended into, so a match nested inside it counts next: with
        // skip 1, "a" inside "a" finds the inner one.
        if (skip_ && *skip_ > 0) {
            --*skip_;
            return CASK__WALK_DESCEND;
        }
        return CASK__WALK_KEEP;
    }
    // Clearing the status lets the walk go on past an item that cannot be entered.
    void failed(const Cask__WalkItem &, StatusType *status) override
    {
        *status = 0;  // a failed descent does not stop the search
    }

private:
    const char *name_;
    int32_t *skip_;
};

// ---------------------------------------------------------------------------
// Listing.

// Widest line the value part of the listing fills.
enum { LIST_CHAR_LIMIT = 73, LIST_ARRAY_LIMIT = 74, LIST_CHAR_NEWLINE = 70, LIST_EXTRA_MAX = 69 };

// Builds each item's text in line_ and writes it in one piece through flush, so a failure can drop
// a half-built line.
class Lister : public Cask__Visitor {
public:
    explicit Lister(FILE *out) : out_(out) {}

    Cask__WalkAction enter(const Cask__WalkItem &item, StatusType *status) override
    {
        // Two blanks of indentation per level of depth.
        line_.assign(static_cast<size_t>(item.depth) * 2, ' ');
        line_ += item.name;
        if (item.element) {
            char sub[CASK__INDICES_ROOM];
            Cask__FormatIndices(item.nsub, item.sub, sub, sizeof sub);
            line_ += sub;
        }
        size_t nameStart = static_cast<size_t>(item.depth) * 2;
        // Pads the name to 21 columns from where it starts, without cutting longer names: at depth
        // 1, "ra" is followed by 19 blanks.
        if (line_.size() - nameStart < 21) line_.append(21 - (line_.size() - nameStart), ' ');

        const TypeName *t = Cask__typeName(item.code);
        // An unknown code writes a note line and skips the item's children instead of failing the
        // walk.
        if (!t) {
            line_ += "\n Unexpected Type Code - " + std::to_string(item.code) + " \n";
            flush();
            return CASK__WALK_SKIP;
        }
        line_ += t->listWord;
        if (item.ndims > 0) {
            char dims[CASK__INDICES_ROOM];
            Cask__FormatIndices(item.ndims, item.dims, dims, sizeof dims);
            line_ += ' ';
            line_ += dims;
        }
        // A structure's line ends after its dimensions; its extra text follows on its own line,
        // then the walk descends into its components.
        if (item.code == CASK_STRUCT) {
            line_ += '\n';
            extraLine(item.id, status);
            if (!*status) flush();
            return failure(status) ? CASK__WALK_STOP : CASK__WALK_DESCEND;
        }
        // Primitives have no children, so success returns SKIP; any failure writes the error line
        // and stops the walk.
        primitive(item, status);
        if (!*status) extraLine(item.id, status);
        if (!*status) flush();
        return failure(status) ? CASK__WALK_STOP : CASK__WALK_SKIP;
    }

    // Drops the partial line of the item that failed and writes the error line in its place.
    void failed(const Cask__WalkItem &, StatusType *status) override
    {
        line_.clear();
        failure(status);
    }

private:
    void flush()
    {
        if (!line_.empty()) fwrite(line_.data(), 1, line_.size(), out_);
        line_.clear();
    }

    // Column of the end of the line being built.
    size_t column() const
    {
        // Counts from the last newline, since line_ may already hold a finished line (an extra
        // line) before the value is added.
        size_t nl = line_.rfind('\n');
        return nl == std::string::npos ? line_.size() : line_.size() - nl - 1;
    }

    // Writes the error line when status is set; true then.
    bool failure(StatusType *status)
    {
        if (!*status) return false;
        line_ += "\n Error - status = " + std::to_string(static_cast<long>(*status)) + "\n";
        flush();
        return true;
    }

    // n counts the bytes returned; strnlen bounds the text when no NUL is among them, and an empty
    // text adds no line at all.
    void extraLine(CaskIdType id, StatusType *status)
    {
        char extra[CASK_EXTRA_MAX];
        int32_t n = 0;
        CaskGetExtra(id, CASK_EXTRA_MAX, extra, &n, status);
        if (*status || n <= 0) return;
        size_t len = strnlen(extra, static_cast<size_t>(n));
        if (len > LIST_EXTRA_MAX) len = LIST_EXTRA_MAX;
        if (len == 0) return;
        line_ += '[';
        line_.append(extra, len);
        line_ += "]\n";
    }

    // The value part of a primitive.
    void primitive(const Cask__WalkItem &item, StatusType *status)
    {
        // An undefined item writes " Undefined" and no value, and no read is attempted.
        int defined = CaskIsDefined(item.id, status);
        if (*status) return;
        if (!defined) {
            line_ += " Undefined\n";
            return;
        }
        if (item.ndims == 0) {
            scalar(item, status);
        } else if (item.code == CASK_CHAR) {
            text(item, status);
        } else {
            array(item, status);
        }
    }

    void scalar(const Cask__WalkItem &item, StatusType *status)
    {
        // One element of CaskTypeSize bytes is read into a zeroed 8-byte buffer.
        unsigned char v[8] = {};
        CaskGet(item.id, static_cast<uint64_t>(CaskTypeSize(item.code)), 0, v, nullptr, status);
        if (*status) return;
        char buf[64];
        // A single character is written as it is, between quotes, without escaping.
        if (item.code == CASK_CHAR) {
            line_ += " \"";
            line_ += static_cast<char>(v[0]);
            line_ += '"';
        } else {
            element(item.code, v, true, buf, sizeof buf);
            line_ += ' ';
            line_ += buf;
        }
        line_ += '\n';
    }

    // A character array: its text (up to the first NUL), cut with "..." when
    // it would pass column 73.
    void text(const Cask__WalkItem &item, StatusType *status)
    {
        // Past column 70 the quoted text starts a fresh line, so it always has some room.
        if (column() > LIST_CHAR_NEWLINE) line_ += '\n';
        line_ += " \"";
        size_t col = column();
        uint64_t total = Cask__Elements(item.ndims, item.dims);
        // Worked case: column 33 gives room 40, so up to 41 bytes are read; a text of 41 or more
        // characters shows its first 40 and "...".
        size_t room = LIST_CHAR_LIMIT > col ? LIST_CHAR_LIMIT - col : 0;
        // One byte more than can be shown tells whether the text is cut.
        char buf[LIST_CHAR_LIMIT + 2];
        uint64_t want = total < room + 1 ? total : room + 1;
        uint64_t got = 0;
        CaskGet(item.id, want, 0, buf, &got, status);
        if (*status) return;
        // Only text before the first NUL counts, so bytes after it never appear and a text exactly
        // filling the room is not cut.
        size_t len = strnlen(buf, static_cast<size_t>(got));
        if (len > room) {
            line_.append(buf, room);
            line_ += "...";
        } else {
            line_.append(buf, len);
        }
        line_ += "\"\n";
    }

    // Another array: elements separated by "," while they fit column 74.
    void array(const Cask__WalkItem &item, StatusType *status)
    {
        line_ += " {";
        bool first = true, cut = false;
        Cask__ForEachElement(
            item.id, item.code, Cask__Elements(item.ndims, item.dims),
            [&](const unsigned char *e) {
                // buf[0] holds the separating comma; the first element is taken from buf + 1 so it
                // has none.
                char buf[64];
                buf[0] = ',';
                element(item.code, e, false, buf + 1, sizeof buf - 1);
                const char *t = first ? buf + 1 : buf;
                // An element that would pass column 74 is not written; returning false asks
                // Cask__ForEachElement to stop, and "..." marks the cut.
                if (column() + strlen(t) > LIST_ARRAY_LIMIT) {
                    cut = true;
                    return false;
                }
                line_ += t;
                first = false;
                return true;
            },
            status);
        // Nothing closes the braces when reading failed; the caller writes the error line instead.
        if (!*status) line_ += cut ? "...}\n" : "}\n";
    }

    // Text of one element: integers in full, reals with 6 (float) or 10
    // (double) significant digits and, inside arrays, a leading blank.
    static void element(CaskCodeType code, const unsigned char *p, bool scalar, char *out,
                        size_t room)
    {
        // Integers are widened to 64 bits before printing, so every integer type shares the two
        // integer formats.
        Cask__Number n = Cask__LoadNumber(code, p);
        if (n.kind == CASK__SIGNED)
            snprintf(out, room, "%lld", static_cast<long long>(n.i));
        else if (n.kind == CASK__UNSIGNED)
            snprintf(out, room, "%llu", static_cast<unsigned long long>(n.u));
        else if (code == CASK_FLOAT)
            snprintf(out, room, scalar ? "%g" : " %g", n.d);
        else
            snprintf(out, room, scalar ? "%.10g" : " %.10g", n.d);
    }

    FILE *out_;
    std::string line_;
};

}  // namespace

// mode 0 selects the short name, any other mode the constant name.
const char *CaskTypeToStr(CaskCodeType code, int mode)
{
    const TypeName *t = Cask__typeName(code);
    if (!t) return mode == 0 ? "invalid type" : "CASK_INVALID";
    return mode == 0 ? t->shortName : t->constName;
}

void CaskFindByPath(CaskIdType parent_id, const char *path, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    if (!path || !*path) {
        *status = CASK__NOITEM;
        return;
    }
    // Only intermediate identifiers are released; the caller's parent_id stays valid.
    CaskIdType current = parent_id;  // never released while it is the parent
    const char *p = path;
    for (;;) {
        const char *dot = strchr(p, '.');
        const char *end = dot ? dot : p + strlen(p);
        PathComponent c;
        Cask__parseComponent(p, end, &c, status);
        CaskIdType next = 0;
        // An empty component, as in "a..b", ".a" or "[2]", gives CASK__NOITEM before any lookup.
        if (!*status && (c.nameTooLong || c.name[0] == '\0')) *status = CASK__NOITEM;
        if (!*status) CaskFind(current, c.name, &next, status);
        // A subscript needs a structure array; the array's own identifier is released whether or
        // not CaskCell succeeded, leaving only the element's.
        if (!*status && c.nindices > 0) {
            CaskCodeType code = 0;
            int32_t ndims = 0;
            uint32_t dims[CASK_MAX_DIMS];
            CaskInfo(next, nullptr, &code, &ndims, dims, status);
            if (!*status && (code != CASK_STRUCT || ndims == 0)) *status = CASK__NOTARRAY;
            CaskIdType elem = 0;
            if (!*status) CaskCell(next, c.nindices, c.indices, &elem, status);
            Cask__release(next);
            next = *status ? 0 : elem;
        }
        // The item just left is released once its successor is known; on failure the successor is
        // released too, so no identifier is left held.
        if (current != parent_id) Cask__release(current);
        if (*status) {
            if (next) Cask__release(next);
            return;
        }
        current = next;
        if (!dot) break;
        p = dot + 1;
    }
    *id = current;
}

void CaskFindByName(CaskIdType parent_id, const char *name, int32_t *skip, CaskIdType *id,
                    StatusType *status)
{
    if (*status) return;
    // A null name searches for the empty name instead of failing.
    NameSearch search(name ? name : "", skip);
    CaskIdType found = Cask__Walk(parent_id, search, status);
    if (*status) return;
    // A walk that ends without a match leaves found at 0, which becomes CASK__NOITEM.
    if (!found) {
        *status = CASK__NOITEM;
        return;
    }
    *id = found;
}

void CaskFillArray(CaskIdType array_id, CaskIdType element_id, StatusType *status)
{
    if (*status) return;
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(array_id, nullptr, &code, &ndims, dims, status);
    if (*status) return;
    if (code != CASK_STRUCT) {
        *status = CASK__NOTSTRUCT;
        return;
    }
    if (ndims == 0) {
        *status = CASK__NOTARRAY;
        return;
    }
    CaskCodeType ecode = 0;
    int32_t endims = 0;
    CaskInfo(element_id, nullptr, &ecode, &endims, nullptr, status);
    if (*status) return;
    if (ecode != CASK_STRUCT || endims != 0) {
        *status = CASK__NOTSTRUCT;
        return;
    }
    // The element may be one of the array's own elements, which the loop
    // replaces: copy it once and fill from that copy.
    CaskIdType model = 0;
    CaskCopy(element_id, &model, status);
    if (*status) return;
    uint64_t n = Cask__Elements(ndims, dims);
    // An element count of 0 still fills index 1.
    if (n == 0) n = 1;
    // Elements are addressed by one linear index counted from 1; the loop stops at the first
    // failure.
    for (uint64_t k = 1; k <= n && !*status; ++k) {
        CaskIdType copy = 0;
        CaskCopy(model, &copy, status);
        if (*status) break;
        uint32_t index = static_cast<uint32_t>(k);
        CaskInsertCell(array_id, 1, &index, copy, status);
        StatusType ignore = 0;
        // A copy that could not be inserted is deleted so its data does not linger; its identifier
        // is freed in either case.
        if (*status) CaskDelete(copy, &ignore);  // not placed: do not leave it behind
        ignore = 0;
        CaskFreeId(copy, &ignore);
    }
    // The model copy is removed with its status ignored, so the first failure of the loop is what
    // the caller sees.
    StatusType ignore = 0;
    CaskDelete(model, &ignore);
    ignore = 0;
    CaskFreeId(model, &ignore);
}

// The walk's returned identifier is not needed for a listing, and the stream is flushed so the
// listing appears even after a failure.
void Cask__ListTo(FILE *out, CaskIdType id, StatusType *status)
{
    if (*status) return;
    Lister lister(out);
    (void)Cask__Walk(id, lister, status);
    fflush(out);
}

// Lists to standard output; Cask__ListTo takes any open stream.
void CaskList(CaskIdType id, StatusType *status)
{
    Cask__ListTo(stdout, id, status);
}
