// Keyword values written into a target's comment, such as
// "(BAND=V) (PM-RA=0.012) star".  Only values that start the comment are
// recognised: the caller loops until none is found.
#include "output.h"

#include <cstdlib>
#include <cstring>

namespace {

struct CommentKeyword {
    const char *inComment;  // as written in the comment
    const char *pafName;    // as written in parameter files
    bool text;              // a text value: quoted
};

const CommentKeyword Keywords[] = {
    {"BAND", "BAND", true},         {"B-V", "B_V", false},         {"V-R", "V_R", false},
    {"PM-RA", "PM_RA", false},      {"PM-DEC", "PM_DEC", false},   {"SNR", "SNR", false},
    {"CATEGORY", "CATEGORY", true}, {"DIAMETER", "DIAMETER", false},
};

}  // namespace

int ConfParseComment(const char *comment, char keyword[CONF_KEYWORD_LEN],
                     char value[CONF_KEYVALUE_LEN], const char **next)
{
    keyword[0] = value[0] = '\0';
    *next = comment;
    const char *p = comment;
    while (*p == ' ' || *p == ',' || *p == ';') ++p;
    if (*p != '(') return 0;
    ++p;
    const CommentKeyword *found = nullptr;
    const char *afterKey = nullptr;
    for (const CommentKeyword &k : Keywords) {
        size_t n = strlen(k.inComment);
        if (strncmp(p, k.inComment, n) != 0) continue;
        const char *q = p + n;
        if (*q == ')') ++q;
        if (*q != '=') continue;
        found = &k;
        afterKey = q + 1;
        break;
    }
    if (!found) return 0;

    // The PAF name padded with blanks to 8 characters.
    size_t n = strlen(found->pafName);
    memcpy(keyword, found->pafName, n);
    for (; n < CONF_KEYWORD_LEN - 1; ++n) keyword[n] = ' ';
    keyword[CONF_KEYWORD_LEN - 1] = '\0';

    const char *v = afterKey;
    while (*v == ' ') ++v;
    size_t out = 0;
    const size_t room = CONF_KEYVALUE_LEN - 1 - (found->text ? 2 : 0);  // quotes fit too
    if (found->text) value[out++] = '"';
    const char *end = v;
    while (*end && *end != ' ' && *end != ')' && *end != ',' && *end != ';') ++end;
    for (const char *c = v; c < end && out < room + (found->text ? 1 : 0); ++c) value[out++] = *c;
    if (found->text) value[out++] = '"';
    value[out] = '\0';
    *next = *end ? end + 1 : end;
    return 1;
}

int ConfGetProperMotions(const char *comment, double *pmRa, double *pmDec)
{
    *pmRa = *pmDec = 0.0;
    if (!comment || !strstr(comment, "PM-")) return 0;
    const double arcsecToRad = 3.14159265359 / 648000.0;
    int found = 0;
    char keyword[CONF_KEYWORD_LEN], value[CONF_KEYVALUE_LEN];
    const char *p = comment, *next = comment;
    while (ConfParseComment(p, keyword, value, &next)) {
        if (strncmp(keyword, "PM_RA", 5) == 0) {
            *pmRa = atof(value) * arcsecToRad;
            found = 1;
        } else if (strncmp(keyword, "PM_DEC", 6) == 0) {
            *pmDec = atof(value) * arcsecToRad;
            found = 1;
        }
        p = next;
    }
    return found;
}
