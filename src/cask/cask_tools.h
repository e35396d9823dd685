// Cask tools built on the core of cask.h: path and name lookup, filling
// structure arrays, the listing; Arg structures (named scalars with type
// conversion); and the interpreter binding (the "cask::" commands).
//
// Conventions as in cask.h: the status is the last argument, nothing is done
// when it is non-zero on entry, and it is set on failure.  Unlike the core,
// the Arg conversions report their failures with WoeRep (the texts are
// quoted where they are made).  Texts taken from a structure (names, extra
// information, character data) are always written bounded and never used as
// a format.
#ifndef CASK_CASK_TOOLS_H
#define CASK_CASK_TOOLS_H

#include <cstdint>

#include "cask/cask.h"

struct Tcl_Interp;

// ===========================================================================
// Listing and lookup.

// CaskTypeToStr: the name of a type code.  mode 0 gives the short name
// ("Struct", "Char", "Ubyte", ..., "UInt", "Int64", "Uint64"), any other mode
// the constant name ("CASK_STRUCT", ..., "CASK_I64", "CASK_UI64").  An unknown
// code (10 included) gives "invalid type" or "CASK_INVALID".
const char *CaskTypeToStr(CaskCodeType code, int mode);

// CaskList: writes the listing of the item and everything beneath it on
// standard output, one line per item, two blanks of indentation per level:
// name (with "[i,j]" for elements of structure arrays) padded to 21
// characters, a 6-character type word, the dimensions, then the value (up
// to about column 74, "..." marking a cut) or " Undefined"; the extra
// information of an item, when it holds text, follows on a line of its own
// as "[text]" (at most 69 characters).
// Statuses: those of the Cask operations it calls; the listing stops at the
// first failure after writing " Error - status = %ld".
void CaskList(CaskIdType id, StatusType *status);

// CaskFindByPath: the item reached from parent_id by a dotted path such as
// "objects.ra" or "a.b[2,3].c".  A subscript (up to 7 indices counted from 1,
// or one linear index) selects an element of a structure array.  The parent's
// identifier is never released; identifiers of intermediate items are.
// Statuses: CASK__NOITEM (empty path or component, no such component),
// CASK__NOTSTRUCT, CASK__NOTARRAY (subscript on anything but a structure
// array), CASK__INDEXERR (index out of range, or a malformed subscript), and
// those of CaskFind and CaskCell.
void CaskFindByPath(CaskIdType parent_id, const char *path, CaskIdType *id, StatusType *status);

// CaskFindByName: searches the tree beneath parent_id depth first (components
// in order, the elements of structure arrays in linear order) for an item
// named exactly name.  With skip (may be null) the first *skip matches are
// passed over; *skip is decreased for each.  Failures to descend into an
// item do not stop the search.  Statuses: CASK__NOITEM (not found),
// CASK__BADID (parent).
void CaskFindByName(CaskIdType parent_id, const char *name, int32_t *skip, CaskIdType *id,
                    StatusType *status);

// CaskFillArray: replaces every element of the structure array array_id by a
// copy of the structure element_id (which may itself be an element of that
// array: it is copied once before any element is replaced).
// Statuses: CASK__NOTSTRUCT (array a primitive, or element not a plain
// structure), CASK__NOTARRAY (array a plain structure), and those of
// CaskCopy and CaskInsertCell (it stops at the first failure).
void CaskFillArray(CaskIdType array_id, CaskIdType element_id, StatusType *status);

// ===========================================================================
// Arg structures.

// Pseudo type codes of ArgCvt, beside the Cask type codes 1-9, 11, 12.
constexpr int32_t ARG_CASK = -1;          // address holds a CaskIdType of a scalar
                                          // primitive or a one-dimensional char array
constexpr int32_t ARG_STRING = -2;        // NUL-terminated text / text buffer
constexpr int32_t ARG_STRING_SHORT = -3;  // as ARG_STRING; doubles with 10 digits

// Default line length of ArgCaskList.
enum { ARG_LIST_LINE_LEN = 400 };

// ArgNew: a new empty top-level structure named "ArgStructure".
void ArgNew(CaskIdType *id, StatusType *status);

// ArgFind: CaskFind; a failure is also reported ("Failed to find CASK item").
void ArgFind(CaskIdType id, const char *name, CaskIdType *item, StatusType *status);

// ArgPut*: stores a value under name.  A missing component is created as a
// scalar of the routine's type; an existing one keeps its type and receives
// the value through ArgCvt (range checks and messages there).
void ArgPutc(CaskIdType id, const char *name, char value, StatusType *status);
void ArgPutus(CaskIdType id, const char *name, uint16_t value, StatusType *status);
void ArgPuts(CaskIdType id, const char *name, int16_t value, StatusType *status);
void ArgPuti(CaskIdType id, const char *name, int32_t value, StatusType *status);
void ArgPutu(CaskIdType id, const char *name, uint32_t value, StatusType *status);
void ArgPuti64(CaskIdType id, const char *name, int64_t value, StatusType *status);
void ArgPutu64(CaskIdType id, const char *name, uint64_t value, StatusType *status);
void ArgPutf(CaskIdType id, const char *name, float value, StatusType *status);
void ArgPutd(CaskIdType id, const char *name, double value, StatusType *status);

// ArgPutString: a missing component becomes a character array of
// strlen(text) + 1 bytes holding the text and its NUL; an existing character
// array is resized to fit; an existing numeric item parses the text.
void ArgPutString(CaskIdType id, const char *name, const char *text, StatusType *status);

// ArgGet*: the component converted to the routine's type.
void ArgGetc(CaskIdType id, const char *name, char *value, StatusType *status);
void ArgGets(CaskIdType id, const char *name, int16_t *value, StatusType *status);
void ArgGetus(CaskIdType id, const char *name, uint16_t *value, StatusType *status);
void ArgGeti(CaskIdType id, const char *name, int32_t *value, StatusType *status);
void ArgGetu(CaskIdType id, const char *name, uint32_t *value, StatusType *status);
void ArgGeti64(CaskIdType id, const char *name, int64_t *value, StatusType *status);
void ArgGetu64(CaskIdType id, const char *name, uint64_t *value, StatusType *status);
void ArgGetf(CaskIdType id, const char *name, float *value, StatusType *status);
void ArgGetd(CaskIdType id, const char *name, double *value, StatusType *status);

// ArgGetString: the component as text into buffer (length bytes, always
// NUL-terminated when length > 0).
void ArgGetString(CaskIdType id, const char *name, uint64_t length, char *buffer,
                  StatusType *status);

// ArgDelete: CaskDelete and CaskFreeId of the structure.
void ArgDelete(CaskIdType id, StatusType *status);

// ArgCvt: converts one value.
//  Given:  source       address of the value (for ARG_CASK: of a CaskIdType;
//                       for ARG_STRING: of a NUL-terminated text)
//          source_type  a Cask primitive code, ARG_CASK or ARG_STRING
//          dest_type    a Cask primitive code, ARG_CASK, ARG_STRING or
//                       ARG_STRING_SHORT
//          dest         where the result goes (for ARG_CASK: address of the
//                       CaskIdType of the item that receives it)
//          dest_length  bytes of room at dest (texts: including the NUL)
//  Statuses: ARG__CNVERR (reported: unparsable text, value out of the
//   destination's range, destination too small, unknown type code),
//   ARG__NOTSCALAR (an item that is a structure or has dimensions, other
//   than a one-dimensional character array; a character array without NUL
//   as source), CASK__UNDEFINED (source item without data).
//  Notes: 1. Integers pass through 64-bit signed or unsigned values, reals
//            through double.  Ranges: Byte and Char -127..127, Unsigned Byte
//            0..255, Unsigned Short 0..65535, Short -32767..32767, float up
//            to FLT_MAX; Int and UInt receive the low 32 bits.
//         2. A text read as an integer may be decimal, "0x" hexadecimal or
//            octal with a leading zero, within 32 bits (64 bits for Int64 and
//            Uint64 destinations); otherwise it is read as a real and
//            truncated.  An empty or blank text is not a number.
//         3. errno is preserved.
void ArgCvt(const void *source, int32_t source_type, int32_t dest_type, void *dest,
            uint64_t dest_length, StatusType *status);

// ArgToString: appends the text form of item id to buffer (length bytes) at
// *position and advances *position; the buffer stays NUL-terminated.
// Structures give their components (structure arrays their elements), each
// followed by a blank; arrays their elements separated by blanks (cut
// silently when full); scalars as ArgCvt to ARG_STRING_SHORT.
// Statuses: ARG__CNVERR (reported: no room), CASK__NOITEM (empty
// structure), CASK__UNDEFINED, and those of the Cask operations.
void ArgToString(CaskIdType id, uint64_t length, uint64_t *position, char *buffer,
                 StatusType *status);

// The line printer of ArgCaskList: receives each line (NUL-terminated); it
// may set its status to end the listing.
typedef void (*ArgPrintRoutineType)(void *client_data, const char *line, StatusType *status);

// ArgCaskList: builds one line per item of the tree (depth first) into
// buffer (line_length bytes; with no buffer one is allocated; line_length 0
// means ARG_LIST_LINE_LEN) and hands each to print (may be null).
// Statuses: ARG__MALLOCERR (reported), those of the print routine and of the
// Cask operations.  Undefined values and over-long texts are shown as
// "Undefined" and cut text; their reports are annulled.
void ArgCaskList(CaskIdType id, int32_t line_length, char *buffer, ArgPrintRoutineType print,
                 void *client_data, StatusType *status);

// ArgCheckItem: checks an item's shape.  code: a type code, ARG_CASK (any
// type) or ARG_STRING / ARG_STRING_SHORT (a character array with one more
// dimension, the text length, in front of the given ones); ndims < 0: any
// number of dimensions; a dimension < 0: any.  Every mismatch is reported.
// Statuses: CASK__INVCODE (code outside -3..12), CASK__INVITEM (mismatch).
void ArgCheckItem(CaskIdType id, int32_t code, int32_t ndims, const int32_t *dims,
                  StatusType *status);

// ===========================================================================
// Interpreter binding.

// Cask_Init: provides the package "Cask" 0.0 and creates the commands
// "cask::ArgNew", ..., "cask::CaskGet".  TCL_ERROR (nothing created) when the
// package cannot be provided.
int Cask_Init(Tcl_Interp *interp);

// CaskAddCommands: Cask_Init (its result ignored) and the global commands of
// the Cask level, "LeakPrep" and "LeakCheck" (identifier-leak probes).  The
// application calls it once when it builds its interpreter, before its own
// commands.  Returns TCL_OK.
int CaskAddCommands(Tcl_Interp *interp);

// The error routine of the commands: sets the result to "name:" and the
// status text when name is given, errorCode to {CASK status}, flushes the
// pending reports when status is non-zero; returns TCL_ERROR.
typedef int (*CaskTclErrorRoutineType)(Tcl_Interp *interp, const char *name, StatusType status);
int TclCmdError(Tcl_Interp *interp, const char *name, StatusType status);

// The text of a status for command results: "CASK:..." or "ARG:..." for
// the Cask and Arg codes, else the "Uknown error code" form (in a buffer the
// next call overwrites).
const char *GetErrorString(StatusType status);

// Reports each line of the interpreter's result (WOE_M_NOFMT); the status is
// passed on unchanged.
void CaskTclWoeRep(Tcl_Interp *interp, StatusType *status);

#endif
