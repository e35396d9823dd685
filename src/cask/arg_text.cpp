// Text forms of Cask items: ArgToString (an item's values on one line) and
// ArgCaskList (a listing handed line by line to a print routine).
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cask/cask_tools.h"
#include "cask/cask_tools_internal.h"

namespace {

// The text of a primitive appended at *p of buf (length L, kept
// NUL-terminated: *p never passes L - 1).
void Arg__primitiveText(const Cask__WalkItem &item, uint64_t L, uint64_t *p, char *buf,
                        StatusType *status)
{
    int defined = CaskIsDefined(item.id, status);
    if (*status) return;
    if (!defined) {
        *status = CASK__UNDEFINED;
        return;
    }
    if (item.ndims == 0) {
        ArgCvt(&item.id, ARG_CASK, ARG_STRING_SHORT, buf + *p, L - *p, status);
        *p += strnlen(buf + *p, static_cast<size_t>(L - *p - 1));
        return;
    }
    const uint64_t total = Cask__Elements(item.ndims, item.dims);
    if (item.code == CASK_CHAR) {
        // The text ends at its first NUL; only what can be shown is read.
        uint64_t room = L - *p;
        uint64_t want = total < room ? total : room;
        if (item.ndims > 1 && want == room) want = room - 1;
        uint64_t got = 0;
        CaskGet(item.id, want, 0, buf + *p, &got, status);
        if (*status) {
            buf[*p] = '\0';
            return;
        }
        uint64_t len = strnlen(buf + *p, static_cast<size_t>(got));
        if (len < got || (item.ndims > 1 && len == got)) {
            *p += len;  // the NUL found, or the cut of a multi-dimensional array
            buf[*p] = '\0';
        } else if (got == total && *p + total < L) {
            *p += total;
            buf[*p] = '\0';
        } else {
            *p = L - 1;
            buf[*p] = '\0';
            if (got < total)
                WoeRep(0, status, "ArgToString error converting to string, destination length "
                                  "too small (char array 1)");
            else
                WoeRep(0, status, "ArgToString error converting to string, destination length "
                                  "too small (char array 2)");
            *status = ARG__CNVERR;
        }
        return;
    }
    // Other arrays: elements each followed by a blank while they fit; the
    // last blank is removed.  64-bit integers are shown as reals.
    Cask__ForEachElement(
        item.id, item.code, total,
        [&](const unsigned char *e) {
            Cask__Number n = Cask__LoadNumber(item.code, e);
            char t[64];
            if (item.code == CASK_I64 || item.code == CASK_UI64)
                snprintf(t, sizeof t, "%.10g ",
                         item.code == CASK_I64 ? static_cast<double>(n.i) : static_cast<double>(n.u));
            else if (n.kind == CASK__SIGNED)
                snprintf(t, sizeof t, "%lld ", static_cast<long long>(n.i));
            else if (n.kind == CASK__UNSIGNED)
                snprintf(t, sizeof t, "%llu ", static_cast<unsigned long long>(n.u));
            else
                snprintf(t, sizeof t, "%g ", n.d);
            size_t len = strlen(t);
            if (*p + len >= L) return false;
            memcpy(buf + *p, t, len + 1);
            *p += len;
            return true;
        },
        status);
    if (*status) return;
    if (*p > 0 && buf[*p - 1] == ' ') buf[--*p] = '\0';
}

// ArgToString over a tree: components (and elements) each followed by a
// blank.
class TextWriter : public Cask__Visitor {
public:
    TextWriter(uint64_t length, uint64_t *position, char *buffer)
        : L_(length), p_(position), buf_(buffer)
    {
    }

    Cask__WalkAction enter(const Cask__WalkItem &item, StatusType *status) override
    {
        if (!counts_.empty()) {
            ++counts_.back();
            // No room for a component (a blank and the NUL at least).
            if (!item.element && *p_ + 1 >= L_) {
                WoeRep(0, status, "ArgToString error converting to string, destination length "
                                  "too small (struct)");
                *status = ARG__CNVERR;
                return CASK__WALK_STOP;
            }
        }
        if (item.code == CASK_STRUCT) {
            counts_.push_back(0);
            return CASK__WALK_DESCEND;
        }
        Arg__primitiveText(item, L_, p_, buf_, status);
        return *status ? CASK__WALK_STOP : CASK__WALK_SKIP;
    }

    void leave(const Cask__WalkItem &item, StatusType *status) override
    {
        if (item.code == CASK_STRUCT) {
            uint64_t n = counts_.back();
            counts_.pop_back();
            if (n == 0 && item.isStruct()) {  // an empty structure has nothing to show
                *status = CASK__NOITEM;
                return;
            }
        }
        if (item.depth > 0 && *p_ + 1 < L_) {
            buf_[(*p_)++] = ' ';
            buf_[*p_] = '\0';
        }
    }

private:
    uint64_t L_;
    uint64_t *p_;
    char *buf_;
    std::vector<uint64_t> counts_;  // components seen per open structure
};

// ---------------------------------------------------------------------------
// ArgCaskList.

constexpr uint64_t SCALAR_ROOM = 50;

struct ListContext {
    char *line;
    int len;  // bytes of the line buffer
    ArgPrintRoutineType print;
    void *client;
};

// The text of a value for a listing line: ArgToString into text (room
// bytes), "Undefined" for an item without data; a cut text is kept.  The
// reports of those two cases are annulled.
void Arg__listValue(CaskIdType id, char *text, uint64_t room, StatusType *status)
{
    uint64_t p = 0;
    text[0] = '\0';
    StatusType local = 0;
    WoePush();
    ArgToString(id, room, &p, text, &local);
    if (local == CASK__UNDEFINED) {
        snprintf(text, room, "Undefined");
        WoeAnnul(&local);
    } else if (local == ARG__CNVERR) {
        WoeAnnul(&local);
    }
    StatusType ignore = 0;
    WoePop(&ignore);
    if (local) *status = local;
}

class ListWriter : public Cask__Visitor {
public:
    explicit ListWriter(ListContext &c) : c_(c), value_(static_cast<size_t>(c.len)) {}

    Cask__WalkAction enter(const Cask__WalkItem &item, StatusType *status) override
    {
        char name[CASK_NAME_SIZE + CASK__INDICES_ROOM];
        snprintf(name, sizeof name, "%s", item.name);
        if (item.element) {
            size_t n = strlen(name);
            Cask__FormatIndices(item.nsub, item.sub, name + n, sizeof name - n);
        }
        char dims[CASK__INDICES_ROOM + 4];
        Cask__FormatIndices(item.ndims, item.dims, dims, sizeof dims);
        const int indent = item.depth * 2;
        char *line = c_.line;
        int r;
        enum { PLAIN, CHARS, ARRAY } kind = PLAIN;
        if (item.code == CASK_STRUCT) {
            r = WoeSPrintf(c_.len, line, "%*s%-20s %-6s %s", indent, "", name, "Struct",
                           item.ndims > 0 ? dims : "");
        } else {
            // A scalar's text is taken in 50 characters, an array's in a line.
            uint64_t room = item.ndims == 0 && value_.size() > SCALAR_ROOM ? SCALAR_ROOM
                                                                           : value_.size();
            Arg__listValue(item.id, value_.data(), room, status);
            if (*status) return CASK__WALK_STOP;
            if (item.ndims == 0) {
                r = WoeSPrintf(c_.len, line, "%*s%-20s %-6s %s %s %s", indent, "", name,
                               CaskTypeToStr(item.code, 0), "", value_.data(), "");
            } else if (item.code == CASK_CHAR) {
                kind = CHARS;
                strcat(dims, " \"");
                r = WoeSPrintf(c_.len, line, "%*s%-20s %-6s %s%s\"", indent, "", name, "Char",
                               dims, value_.data());
            } else {
                kind = ARRAY;
                strcat(dims, " {");
                r = WoeSPrintf(c_.len, line, "%*s%-20s %-6s %s %s %s", indent, "", name,
                               CaskTypeToStr(item.code, 0), dims, value_.data(), "}");
            }
        }
        if (r < 0) cut(kind);
        if (c_.print) c_.print(c_.client, line, status);
        if (*status) return CASK__WALK_STOP;
        return item.code == CASK_STRUCT ? CASK__WALK_DESCEND : CASK__WALK_SKIP;
    }

private:
    // Marks a line that did not fit the buffer.
    void cut(int kind)
    {
        char *line = c_.line;
        size_t n = strlen(line);
        if (kind == 1) {  // character array: "..." and the closing quote
            if (n >= 4) memcpy(line + n - 4, "...\"", 4);
            return;
        }
        if (kind == 2) {  // array: " ...}" after the last blank that leaves room
            for (size_t k = n; k-- > 0;) {
                if (line[k] == ' ' && k + 6 <= static_cast<size_t>(c_.len)) {
                    memcpy(line + k, " ...}", 6);
                    return;
                }
            }
            return;
        }
        char *blank = strrchr(line, ' ');  // other lines end at their last blank
        if (blank) {
            blank[0] = '\n';
            blank[1] = '\0';
        }
    }

    ListContext &c_;
    std::vector<char> value_;
};

}  // namespace

void ArgToString(CaskIdType id, uint64_t length, uint64_t *position, char *buffer,
                 StatusType *status)
{
    if (*status) return;
    if (*position >= length) {
        *position = length;
        return;
    }
    buffer[*position] = '\0';
    try {
        TextWriter writer(length, position, buffer);
        (void)Cask__Walk(id, writer, status);
    } catch (const std::bad_alloc &) {
        *status = CASK__NOMEM;
    }
}

void ArgCaskList(CaskIdType id, int32_t line_length, char *buffer, ArgPrintRoutineType print,
                 void *client_data, StatusType *status)
{
    if (*status) return;
    if (line_length <= 0) line_length = ARG_LIST_LINE_LEN;
    try {
        std::vector<char> own;
        if (!buffer) {
            try {
                own.resize(static_cast<size_t>(line_length));
            } catch (const std::bad_alloc &) {
                WoeRep(0, status, "Error mallocing memory in ArgCaskList()");
                *status = ARG__MALLOCERR;
                return;
            }
            buffer = own.data();
        }
        ListContext c{buffer, line_length, print, client_data};
        ListWriter writer(c);
        (void)Cask__Walk(id, writer, status);
    } catch (const std::bad_alloc &) {
        WoeRep(0, status, "Error mallocing memory in ArgCaskList()");
        *status = ARG__MALLOCERR;
    }
}
