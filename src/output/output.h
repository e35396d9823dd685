// Listings and parameter files: the one header of the output subsystem.
#ifndef OUTPUT_OUTPUT_H
#define OUTPUT_OUTPUT_H

#include <cstddef>

enum {
    CONF_KEYWORD_LEN = 9,   // a PAF keyword name padded to 8 characters, and NUL
    CONF_KEYVALUE_LEN = 81  // a keyword value as written (text values quoted), and NUL
};

// Recognises a keyword value "(KEY=value)" at the start of a target's
// comment (after blanks, commas and semicolons).  keyword receives the PAF
// name padded to 8 characters, value the value (text keywords with an
// opening and closing double quote), both bounded and NUL-terminated;
// *next the position after the value.  Returns 1 when a keyword was taken,
// else 0 with *next = comment.
int ConfParseComment(const char *comment, char keyword[CONF_KEYWORD_LEN],
                     char value[CONF_KEYVALUE_LEN], const char **next);

// Proper motions (radians per year) from "(PM-RA=...)" and "(PM-DEC=...)"
// keyword values (arcseconds per year) of a comment containing "PM-".
// Returns 1 when either was found; both start at 0.
int ConfGetProperMotions(const char *comment, double *pmRa, double *pmDec);

#endif
