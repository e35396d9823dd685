// The Cask item commands: files, navigation, creation, structure changes,
// extra information and data.  Up to CaskFindByPath identifiers are read
// leniently (a malformed one fails in Cask as CASK__BADID); from CaskNew on
// numbers are read strictly by the interpreter.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cask/cask_commands_internal.h"
#include "cask/cask_tools_internal.h"

namespace {

// The type words of CaskNew -type.
struct TypeWord {
    // The exact, case-sensitive word a script gives after CaskNew -type.
    const char *word;
    // The Cask type code that CaskNew receives when the word matches.
    CaskCodeType code;
};
// Cask__NewCmd looks up the -type value by scanning this whole table with strcmp, so "int" is
// refused and only these twelve upper-case words are accepted.
const TypeWord TypeWords[] = {
    {"STRUCT", CASK_STRUCT}, {"CHAR", CASK_CHAR},     {"UBYTE", CASK_UBYTE},
    {"BYTE", CASK_BYTE},     {"USHORT", CASK_USHORT}, {"SHORT", CASK_SHORT},
    {"UINT", CASK_UINT},     {"INT", CASK_INT},       {"FLOAT", CASK_FLOAT},
    {"DOUBLE", CASK_DOUBLE}, {"I64", CASK_I64},       {"UI64", CASK_UI64},
};

// Clearing the result makes every command that returns through here leave an empty string on
// success.
int Cask__ok(Tcl_Interp *interp)
{
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Commands that produce an item return its identifier as the result, for example the id that
// CaskRead, CaskNew or CaskFind writes.
int Cask__okId(Tcl_Interp *interp, CaskIdType id)
{
    Cask__SetResultId(interp, id);
    return TCL_OK;
}

// A failure whose own message stays: the result is text, the status goes to
// the error routine without command name.
int Cask__failWith(ClientData cd, Tcl_Interp *interp, const std::string &text,
                   StatusType status)
{
    // The text goes in first because the error routine gets no command word, so it has nothing of
    // its own to put in front of the message.
    Cask__SetResult(interp, text);
    return Cask__ErrorRoutine(cd)(interp, nullptr, status);
}

// The form is quoted into the message, for example CaskNew:wrong # args, should be "CaskNew name
// [options...]", and then the error routine runs with CASK__TCL_ARGERR.
int Cask__usage(ClientData cd, Tcl_Interp *interp, const char *cmd, const char *form)
{
    return Cask__ArgError(cd, interp,
                          Cask__Format("%s:wrong # args, should be \"%s\"", cmd, form));
}

// The message ends in a newline, like most messages in this file that are built for
// Cask__ArgError.
int Cask__noValue(ClientData cd, Tcl_Interp *interp, const char *cmd, const char *option)
{
    return Cask__ArgError(cd, interp,
                          Cask__Format("%s:No argument supplied to %s option\n", cmd, option));
}

// Only the text is returned, so each caller picks the path. CaskNew and CaskGetExtra set it as the
// result and return TCL_ERROR without the error routine, while CaskPut and CaskGet pass it to
// Cask__ArgError.
std::string Cask__unknownOption(const char *cmd, const char *option)
{
    return Cask__Format("%s:Unknown option - \"%s\"\n", cmd, option);
}

// Refuses structures and 64-bit items for CaskPut and CaskGet; *elements is
// the number of elements (1 for a scalar).
int Cask__dataItem(ClientData cd, Tcl_Interp *interp, const char *cmd, CaskIdType id,
                   CaskCodeType *code, uint64_t *elements)
{
    // A zero status is what tells success apart, so it must start at 0 before CaskInfo runs.
    StatusType status = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    // The name is not needed, so nullptr is passed for it. Only the code and the dimensions are
    // read.
    CaskInfo(id, nullptr, code, &ndims, dims, &status);
    // A bad or freed identifier fails here through Cask__Fail, before any option or data word of
    // CaskPut or CaskGet is looked at.
    if (status) return Cask__Fail(cd, interp, cmd, status);
    if (*code == CASK_STRUCT)
        return Cask__ArgError(cd, interp,
                              Cask__Format("%s:Cask item cannot be a structure\n", cmd));
    if (*code == CASK_I64 || *code == CASK_UI64)
        return Cask__ArgError(
            cd, interp,
            Cask__Format("%s:Cask item cannot be 64 bits unless machine supports 64 bit longs\n",
                         cmd));
    // The count is the product of all dimensions, in 64 bits. A 3 by 4 array gives 12, and an item
    // with zero dimensions keeps n at 1.
    uint64_t n = 1;
    for (int32_t i = 0; i < ndims; ++i) n *= dims[i];
    *elements = n;
    return TCL_OK;
}

// The -offset option of CaskPut and CaskGet.
int Cask__offset(ClientData cd, Tcl_Interp *interp, const char *cmd, const char *word,
                 int *offset)
{
    // A word that is not an integer fails with the interpreter's own message and does not call the
    // error routine.
    if (Tcl_GetInt(interp, word, offset) != TCL_OK) return TCL_ERROR;
    // Zero is allowed. Only negative offsets get the argument error.
    if (*offset < 0)
        return Cask__ArgError(cd, interp,
                              Cask__Format("%s:Offset %d must be non-negative\n", cmd, *offset));
    return TCL_OK;
}

// The total is the element count from Cask__dataItem, so the message reports elements, not bytes.
int Cask__offsetPastEnd(ClientData cd, Tcl_Interp *interp, const char *cmd, int offset,
                        uint64_t total)
{
    return Cask__ArgError(cd, interp,
                          Cask__Format("%s:Offset %d exceeded actual max of %llu\n", cmd, offset,
                                       static_cast<unsigned long long>(total)));
}

// Shortest "%.Ng" text that reads back as the same value (a float when
// asFloat): the interpreter's precision 0 means exactly that.
std::string Cask__shortestReal(double v, bool asFloat)
{
    // The buffer holds any "%.17g" text, the longest form the loop tries.
    char buf[40];
    // Precision goes up from one digit. At most 17 significant digits always read back as the same
    // double, so the loop stops by then.
    for (int p = 1; p <= 17; ++p) {
        snprintf(buf, sizeof buf, "%.*g", p, v);
        double back = strtod(buf, nullptr);
        // For a float only single precision must match. The float 0.1 widened to a double reads
        // back from "0.1" at p = 1, while a double would need many more digits. A NaN never
        // compares equal, so it leaves the p = 17 text in buf.
        if (asFloat ? static_cast<float>(back) == static_cast<float>(v) : back == v) break;
    }
    return buf;
}

}  // namespace

// CaskRead file
int Cask__ReadCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // argc counts the command word, so exactly one argument, the file name, is expected.
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    CaskIdType id = 0;
    // On success CaskRead writes the identifier of the file's top item into id.
    CaskRead(argv[1], &id, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__okId(interp, id);
}

// CaskReadFree id
int Cask__ReadFreeCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // The identifier is read leniently, so "12abc" frees item 12 and a word without digits tries
    // item 0.
    CaskReadFree(Cask__Lenient(argv[1]), &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskWrite id file
int Cask__WriteCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // Only the identifier is converted. The file name goes to CaskWrite as it stands.
    CaskWrite(Cask__Lenient(argv[1]), argv[2], &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskFind id name
int Cask__FindCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    CaskIdType id = 0;
    // The component name is passed through unchanged. Only the parent identifier is read
    // leniently.
    CaskFind(Cask__Lenient(argv[1]), argv[2], &id, &status);
    // Here the message names the component, so Cask__failWith keeps it instead of the generic
    // Cask__Fail text.
    if (status)
        return Cask__failWith(
            cd, interp, Cask__Format("%s:Error finding CASK component - %s", argv[0], argv[2]),
            status);
    return Cask__okId(interp, id);
}

// CaskCopy id
int Cask__CopyCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    CaskIdType id = 0;
    // The copy gets a new identifier, and that becomes the result.
    CaskCopy(Cask__Lenient(argv[1]), &id, &status);
    if (status)
        return Cask__failWith(cd, interp,
                              Cask__Format("%s:Error copying CASK object.", argv[0]), status);
    return Cask__okId(interp, id);
}

// CaskInsert parent id
int Cask__InsertCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // Both the parent and the inserted item are read leniently, in the order parent then item.
    CaskInsert(Cask__Lenient(argv[1]), Cask__Lenient(argv[2]), &status);
    if (status)
        return Cask__failWith(cd, interp,
                              Cask__Format("%s:Error inserting CASK object.", argv[0]), status);
    return Cask__ok(interp);
}

// CaskExtract id
int Cask__ExtractCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // Any failure reports the same fixed text, whatever the status.
    CaskExtract(Cask__Lenient(argv[1]), &status);
    if (status)
        return Cask__failWith(cd, interp, Cask__Format("%s:Error extracint CASK object", argv[0]),
                              status);
    return Cask__ok(interp);
}

// CaskRename id newname
int Cask__RenameCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // The new name goes to CaskRename as given, and a failure quotes it in the message.
    CaskRename(Cask__Lenient(argv[1]), argv[2], &status);
    if (status)
        return Cask__failWith(
            cd, interp, Cask__Format("%s:Error renaming CASK object to %s.", argv[0], argv[2]),
            status);
    return Cask__ok(interp);
}

// CaskInfo id namevar ?typevar? ?ndimsvar? ?dimsarray?
int Cask__InfoCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The name variable is required. The type, dimension-count and dimensions-array variables are
    // optional, and each later one needs the earlier ones.
    if (argc < 3 || argc > 6) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // CaskInfo writes the item name into this buffer of CASK_NAME_SIZE bytes.
    char name[CASK_NAME_SIZE];
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(Cask__Lenient(argv[1]), name, &code, &ndims, dims, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    // Each variable is set only while the ones before it succeeded. With TCL_LEAVE_ERR_MSG, a
    // failed Tcl_SetVar leaves its reason in the result.
    bool ok = Tcl_SetVar(interp, argv[2], name, TCL_LEAVE_ERR_MSG) != nullptr;
    // The type goes in as the text from CaskTypeToStr, not as the numeric code.
    if (ok && argc > 3) ok = Tcl_SetVar(interp, argv[3], CaskTypeToStr(code, 1), TCL_LEAVE_ERR_MSG);
    if (ok && argc > 4)
        ok = Tcl_SetVar(interp, argv[4], Cask__Format("%ld", static_cast<long>(ndims)).c_str(),
                        TCL_LEAVE_ERR_MSG);
    // Dimensions are stored as array elements "0" to "ndims-1". A scalar has zero dimensions, so
    // nothing is written to the array variable.
    for (int32_t k = 0; ok && argc > 5 && k < ndims; ++k) {
        char index[16];
        snprintf(index, sizeof index, "%d", static_cast<int>(k));
        ok = Tcl_SetVar2(interp, argv[5], index,
                         Cask__Format("%ld", static_cast<long>(dims[k])).c_str(),
                         TCL_LEAVE_ERR_MSG);
    }
    // Variables set before the failure keep their new values. Only the error routine, with
    // CASK__TCL_CMDERR, reports it.
    if (!ok) return Cask__ErrorRoutine(cd)(interp, nullptr, CASK__TCL_CMDERR);
    return Cask__ok(interp);
}

// CaskIndex id index
int Cask__IndexCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    CaskIdType id = 0;
    // Both the item and the index are read leniently, and a failure reuses CaskFind's message,
    // quoting the index word.
    CaskIndex(Cask__Lenient(argv[1]), Cask__Lenient(argv[2]), &id, &status);
    if (status)
        return Cask__failWith(
            cd, interp, Cask__Format("%s:Error finding CASK component - %s", argv[0], argv[2]),
            status);
    return Cask__okId(interp, id);
}

// CaskFreeId id
int Cask__FreeIdCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // CaskFreeId is given only the identifier. A status from it goes to Cask__Fail with the
    // command word.
    CaskFreeId(Cask__Lenient(argv[1]), &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskDelete id
int Cask__DeleteCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    // CaskDelete receives the leniently read identifier, and any status is reported through
    // Cask__Fail.
    CaskDelete(Cask__Lenient(argv[1]), &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskFindByPath id path
int Cask__FindByPathCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    CaskIdType id = 0;
    // The path text is handed to CaskFindByPath unparsed. Its form is for Cask alone to judge.
    CaskFindByPath(Cask__Lenient(argv[1]), argv[2], &id, &status);
    if (status)
        return Cask__failWith(
            cd, interp, Cask__Format("%s:Error finding CASK component - %s", argv[0], argv[2]),
            status);
    return Cask__okId(interp, id);
}

// CaskNew name ?-type word? ?-parent id? ?-extra text? ?-dims list?
int Cask__NewCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Only the name is required. Options start at the third word.
    if (argc < 2) return Cask__usage(cd, interp, argv[0], "CaskNew name [options...]");
    // With no -type the new item is a structure.
    CaskCodeType code = CASK_STRUCT;
    // Parent 0 is passed unless -parent is given. Unlike the commands above, this word is read
    // strictly by Tcl_GetInt.
    int parent = 0;
    const char *extra = nullptr;
    int32_t ndims = 0;
    // The dimensions start zeroed and ndims starts at 0, so without -dims a scalar or single
    // structure is created.
    uint32_t dims[CASK_MAX_DIMS] = {};
    // Options are taken in pairs. When an option is repeated, each later value replaces the
    // earlier one.
    for (int i = 2; i < argc; i += 2) {
        const char *opt = argv[i];
        // The option is checked before its value, so an unknown last word is reported as unknown
        // rather than as a missing value.
        bool known = !strcmp(opt, "-type") || !strcmp(opt, "-parent") || !strcmp(opt, "-extra") ||
                     !strcmp(opt, "-dims");
        if (!known) {
            Cask__SetResult(interp, Cask__unknownOption(argv[0], opt));
            return TCL_ERROR;
        }
        // A known option given as the last word, with no value after it, is refused here.
        if (i + 1 >= argc) return Cask__noValue(cd, interp, argv[0], opt);
        const char *value = argv[i + 1];
        if (!strcmp(opt, "-type")) {
            const TypeWord *t = nullptr;
            for (const TypeWord &w : TypeWords)
                if (!strcmp(w.word, value)) t = &w;
            if (!t)
                return Cask__ArgError(
                    cd, interp,
                    Cask__Format("%s:Invalid CASK Type - \"%s\"\n", argv[0], value));
            code = t->code;
        } else if (!strcmp(opt, "-parent")) {
            // Tcl_GetInt leaves its own message and returns without the error routine.
            if (Tcl_GetInt(interp, value, &parent) != TCL_OK) return TCL_ERROR;
        } else if (!strcmp(opt, "-extra")) {
            extra = value;
        } else {
            // Dimensions mode means a negative size fails as CASK__INVDIMS, and a list of the
            // wrong length is refused by naming "-dims".
            int rc = Cask__IntList(cd, interp, argv[0], value, opt, true, &ndims, dims);
            if (rc != TCL_OK) return rc;
        }
    }
    StatusType status = 0;
    // The length counts the terminating NUL, so "-extra abc" gives 4. Without -extra, 0 bytes and
    // nullptr go to CaskNew.
    size_t nextra = extra ? strlen(extra) + 1 : 0;
    // The clamp keeps the size_t length within int32_t for the call, and Cask still sees a length
    // too large to accept.
    if (nextra > INT32_MAX) nextra = INT32_MAX;  // refused as CASK__EXTRA
    CaskIdType id = 0;
    CaskNew(parent, argv[1], static_cast<int32_t>(nextra), extra, code, ndims, dims, &id, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__okId(interp, id);
}

// CaskCell array_id indices
int Cask__CellCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Only the array and index words are read. Words after the index list are not looked at.
    if (argc < 3) return Cask__usage(cd, interp, argv[0], "CaskCell array_id dims");
    int array = 0;
    // Unlike the navigation commands, this identifier is read strictly, so "12abc" is an error.
    if (Tcl_GetInt(interp, argv[1], &array) != TCL_OK) return TCL_ERROR;
    int32_t n = 0;
    uint32_t indices[CASK_MAX_DIMS];
    // The index list itself is the name shown in a count error. Negative indices turn into 0,
    // which Cask refuses as CASK__INDEXERR.
    int rc = Cask__IntList(cd, interp, argv[0], argv[2], argv[2], false, &n, indices);
    if (rc != TCL_OK) return rc;
    StatusType status = 0;
    CaskIdType id = 0;
    // n is the number of indices read. CaskCell checks it against the array's dimensions.
    CaskCell(array, n, indices, &id, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__okId(interp, id);
}

// CaskInsertCell array_id indices id
int Cask__InsertCellCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The message lists "dims", but the second word is read as cell indices.
    if (argc < 4) return Cask__usage(cd, interp, argv[0], "CaskInsertCell array_id dims id");
    int array = 0, id = 0;
    if (Tcl_GetInt(interp, argv[1], &array) != TCL_OK) return TCL_ERROR;
    int32_t n = 0;
    uint32_t indices[CASK_MAX_DIMS];
    int rc = Cask__IntList(cd, interp, argv[0], argv[2], argv[2], false, &n, indices);
    if (rc != TCL_OK) return rc;
    // The item word is read only after the index list is accepted, so a bad list is reported
    // first.
    if (Tcl_GetInt(interp, argv[3], &id) != TCL_OK) return TCL_ERROR;
    StatusType status = 0;
    CaskInsertCell(array, n, indices, id, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskFillArray array_id id
int Cask__FillArrayCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) return Cask__usage(cd, interp, argv[0], "CaskFillArray array_id id");
    int array = 0, id = 0;
    // The array is read first and the item second, each strictly. Whichever fails first leaves the
    // interpreter's message.
    if (Tcl_GetInt(interp, argv[1], &array) != TCL_OK) return TCL_ERROR;
    if (Tcl_GetInt(interp, argv[2], &id) != TCL_OK) return TCL_ERROR;
    StatusType status = 0;
    // CaskFillArray is given the array and the item. Any status goes to Cask__Fail with the
    // command word.
    CaskFillArray(array, id, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskResize id dims
int Cask__ResizeCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) return Cask__usage(cd, interp, argv[0], "CaskResize id dims ");
    int id = 0;
    if (Tcl_GetInt(interp, argv[1], &id) != TCL_OK) return TCL_ERROR;
    int32_t n = 0;
    uint32_t dims[CASK_MAX_DIMS];
    // Dimensions mode is used here, so a negative size is CASK__INVDIMS rather than an index of 0.
    int rc = Cask__IntList(cd, interp, argv[0], argv[2], argv[2], true, &n, dims);
    if (rc != TCL_OK) return rc;
    StatusType status = 0;
    // The new dimension count and sizes go to CaskResize together.
    CaskResize(id, n, dims, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskGetExtra id ?-len n?
//  The extra information as text: the last byte delivered is taken as its
//  terminating NUL.
int Cask__GetExtraCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 2) return Cask__usage(cd, interp, argv[0], "CaskGetExtra id [options]");
    int id = 0;
    if (Tcl_GetInt(interp, argv[1], &id) != TCL_OK) return TCL_ERROR;
    // With no -len, at most 199 bytes are asked for, so at most 198 characters come back.
    int len = 199;
    for (int i = 2; i < argc; i += 2) {
        if (strcmp(argv[i], "-len") != 0) {
            Cask__SetResult(interp, Cask__unknownOption(argv[0], argv[i]));
            return TCL_ERROR;
        }
        if (i + 1 >= argc) return Cask__noValue(cd, interp, argv[0], argv[i]);
        if (Tcl_GetInt(interp, argv[i + 1], &len) != TCL_OK) return TCL_ERROR;
        // A length of 1 would leave room only for the NUL, so anything up to 1 is refused.
        if (len <= 1)
            return Cask__ArgError(
                cd, interp,
                Cask__Format("%s:Length must be greater then 1, %s invalid\n", argv[0], argv[i]));
    }
    // Extra information never passes CASK_EXTRA_MAX bytes: no larger buffer.
    char extra[CASK_EXTRA_MAX + 1];
    // The requested length is cut to CASK_EXTRA_MAX, so the request never exceeds the buffer.
    int32_t room = len < CASK_EXTRA_MAX ? len : CASK_EXTRA_MAX;
    int32_t got = 0;
    StatusType status = 0;
    CaskGetExtra(id, room, extra, &got, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    // When nothing is delivered the result is empty rather than an error.
    if (got <= 0) return Cask__ok(interp);
    // Stored "abc" with its NUL is 4 bytes, so got 4 gives "abc". If only 3 bytes are delivered,
    // byte 3 is overwritten and the result is "ab".
    extra[got - 1] = '\0';
    Cask__SetResult(interp, extra);
    return TCL_OK;
}

// CaskPutExtra id text
int Cask__PutExtraCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__usage(cd, interp, argv[0], "CaskPutExtra id value");
    int id = 0;
    if (Tcl_GetInt(interp, argv[1], &id) != TCL_OK) return TCL_ERROR;
    // The NUL is counted, as in CaskNew -extra, so "abc" stores 4 bytes.
    size_t n = strlen(argv[2]) + 1;
    if (n > INT32_MAX) n = INT32_MAX;  // refused as CASK__EXTRA
    StatusType status = 0;
    CaskPutExtra(id, static_cast<int32_t>(n), argv[2], &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskPut id data ?-offset n?
//  Integers keep their low 8, 16 or 32 bits; elements past the end of the
//  item are not written.
int Cask__PutCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The id and data words are required. Anything after them must be -offset pairs.
    if (argc < 3) return Cask__usage(cd, interp, argv[0], "CaskPut id data ");
    int id = 0;
    if (Tcl_GetInt(interp, argv[1], &id) != TCL_OK) return TCL_ERROR;
    CaskCodeType code = 0;
    uint64_t total = 0;
    // The item is checked before the options are read, so a structure or a 64-bit item fails even
    // when an option is bad.
    if (Cask__dataItem(cd, interp, argv[0], id, &code, &total) != TCL_OK) return TCL_ERROR;
    int offset = 0;
    // Options start after the data word. A repeated -offset keeps its last value.
    for (int i = 3; i < argc; i += 2) {
        if (strcmp(argv[i], "-offset") != 0)
            return Cask__ArgError(cd, interp, Cask__unknownOption(argv[0], argv[i]));
        if (i + 1 >= argc) return Cask__noValue(cd, interp, argv[0], argv[i]);
        if (Cask__offset(cd, interp, argv[0], argv[i + 1], &offset) != TCL_OK) return TCL_ERROR;
    }
    int count = 0;
    const char **elems = nullptr;
    // Tcl_SplitList allocates elems as one block, and a malformed list fails with the
    // interpreter's message.
    if (Tcl_SplitList(interp, argv[2], &count, &elems) != TCL_OK) return TCL_ERROR;
    // The block is freed on every return after this point, including the offset check and any
    // element that fails to parse.
    struct Release {
        const char **p;
        ~Release() { Tcl_Free(reinterpret_cast<char *>(p)); }
    } release{elems};
    // Writing from past the end would silently do nothing.
    if (static_cast<uint64_t>(offset) > total || (count > 0 && static_cast<uint64_t>(offset) >= total))
        return Cask__offsetPastEnd(cd, interp, argv[0], offset, total);

    // Getting here requires the offset to be at most the element count, and below it once any
    // value is given. With 10 elements, offset 10 and an empty list pass, but offset 10 with one
    // value fails.
    const size_t size = static_cast<size_t>(CaskTypeSize(code));
    std::vector<unsigned char> buffer;
    try {
        // The buffer holds the values packed back to back, count times the element size.
        buffer.resize(static_cast<size_t>(count) * size);
    } catch (const std::bad_alloc &) {
        return Cask__ArgError(cd, interp, Cask__Format("%s:Malloc error", argv[0]));
    }
    // Each element is converted by the item's type and written at its place. The first bad element
    // stops the command before anything is stored.
    for (int i = 0; i < count; ++i) {
        unsigned char *at = buffer.data() + static_cast<size_t>(i) * size;
        if (code == CASK_CHAR) {
            // The length is in bytes, so exactly one byte is accepted, and a character that takes
            // several bytes in UTF-8 is refused.
            if (strlen(elems[i]) != 1)
                return Cask__ArgError(cd, interp,
                                      Cask__Format("%s:Invalid char %s", argv[0], elems[i]));
            *at = static_cast<unsigned char>(elems[i][0]);
        } else if (code == CASK_FLOAT || code == CASK_DOUBLE) {
            double v = 0;
            // Reals of both widths are first read as a double.
            if (Tcl_GetDouble(interp, elems[i], &v) != TCL_OK) return TCL_ERROR;
            if (code == CASK_DOUBLE) {
                // A double is copied with its in-memory bytes unchanged.
                memcpy(at, &v, 8);
            } else {
                // A finite value beyond single precision cannot be stored.
                if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
                    return Cask__ArgError(
                        cd, interp,
                        Cask__Format("%s:Value %s out of range for float\n", argv[0], elems[i]));
                // Infinities and NaN are not range-checked and pass through the cast. Finite
                // values are rounded to the nearest float.
                float f = static_cast<float>(v);
                memcpy(at, &f, 4);
            }
        } else {
            // Every integer type is read as an int, so a value outside the int range fails in
            // Tcl_GetInt.
            int v = 0;
            if (Tcl_GetInt(interp, elems[i], &v) != TCL_OK) return TCL_ERROR;
            // Converting to unsigned keeps the two's-complement bits. For a one-byte item, -1 is
            // stored as 255 and 300 is stored as 44.
            uint32_t bits = static_cast<uint32_t>(v);  // the low bits are what is stored
            // The element size alone picks how many low bytes are copied, so signed and unsigned
            // types of a width share a branch.
            if (size == 1) {
                *at = static_cast<unsigned char>(bits);
            } else if (size == 2) {
                uint16_t h = static_cast<uint16_t>(bits);
                memcpy(at, &h, 2);
            } else {
                memcpy(at, &bits, 4);
            }
        }
    }
    StatusType status = 0;
    // The size passed is the packed byte count, count times the element size. The offset is the
    // validated element offset.
    CaskPut(id, buffer.size(), static_cast<uint64_t>(offset), buffer.data(), &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    return Cask__ok(interp);
}

// CaskGet id ?-offset n? ?-max n?
//  Reals are written with the interpreter's tcl_precision digits (6 when the
//  variable does not exist; 0 means the shortest text that reads back as the
//  same value).
int Cask__GetCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Only the id is required. Options follow in pairs.
    if (argc < 2) return Cask__usage(cd, interp, argv[0], "CaskGet id [options] ");
    int id = 0;
    if (Tcl_GetInt(interp, argv[1], &id) != TCL_OK) return TCL_ERROR;
    CaskCodeType code = 0;
    uint64_t total = 0;
    // The same check as CaskPut gives the code and the element count before any option is read.
    if (Cask__dataItem(cd, interp, argv[0], id, &code, &total) != TCL_OK) return TCL_ERROR;
    int offset = 0, max = 0;
    bool haveMax = false;
    // Both options may appear in any order. A repeated one keeps its last value.
    for (int i = 2; i < argc; i += 2) {
        bool isOffset = !strcmp(argv[i], "-offset");
        if (!isOffset && strcmp(argv[i], "-max") != 0)
            return Cask__ArgError(cd, interp, Cask__unknownOption(argv[0], argv[i]));
        if (i + 1 >= argc) return Cask__noValue(cd, interp, argv[0], argv[i]);
        if (isOffset) {
            if (Cask__offset(cd, interp, argv[0], argv[i + 1], &offset) != TCL_OK)
                return TCL_ERROR;
        } else {
            if (Tcl_GetInt(interp, argv[i + 1], &max) != TCL_OK) return TCL_ERROR;
            haveMax = true;
        }
    }
    uint64_t count;
    if (haveMax) {
        // Zero or negative max sets the result and returns without the error routine.
        if (max <= 0) {
            Cask__SetResult(interp, Cask__Format("%s:Max items %d must be positive\n", argv[0], max));
            return TCL_ERROR;
        }
        if (static_cast<uint64_t>(max) > total)
            return Cask__ArgError(cd, interp,
                                  Cask__Format("%s:Max items %d exceeded actual max of %llu\n",
                                               argv[0], max,
                                               static_cast<unsigned long long>(total)));
        // With 10 elements and offset 4, max 7 needs 11 and is refused, while max 6 reads elements
        // 4 to 9.
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(max) > total)
            return Cask__ArgError(
                cd, interp,
                Cask__Format("%s:Max items %d + offset items %d exceeded actual max of %llu\n",
                             argv[0], max, offset, static_cast<unsigned long long>(total)));
        count = static_cast<uint64_t>(max);
    } else {
        // An offset equal to the count is allowed and yields an empty list.
        if (static_cast<uint64_t>(offset) > total)
            return Cask__offsetPastEnd(cd, interp, argv[0], offset, total);
        count = total - static_cast<uint64_t>(offset);
    }
    // The limit is 4194304 values. A larger read must be split using -offset and -max.
    if (count > CASK_COMMAND_MAX_VALUES) return Cask__TooManyValues(cd, interp, argv[0], count);

    // The precision matters only for reals, so the variable is not looked up for other types.
    int precision = 6;
    if (code == CASK_FLOAT || code == CASK_DOUBLE) {
        if (const char *p = Tcl_GetVar(interp, "tcl_precision", TCL_GLOBAL_ONLY)) {
            // A non-integer value keeps Tcl_GetInt's message, adds error info, and goes to the
            // error routine as an argument error.
            if (Tcl_GetInt(interp, p, &precision) != TCL_OK) {
                Tcl_AddErrorInfo(interp,
                                 "Error reading value of \"tcl_precision\" variable as in integer");
                return Cask__ErrorRoutine(cd)(interp, nullptr, CASK__TCL_ARGERR);
            }
        }
        // Capping at 39 digits keeps "%.*g" of any double inside the 64-byte text buffer. Zero and
        // negative values take the shortest-text branch.
        if (precision > 39) precision = 39;
    }

    StatusType status = 0;
    void *data = nullptr;
    uint64_t bytes = 0;
    // CaskPointer gives the item's data in place together with its size in bytes.
    CaskPointer(id, &data, &bytes, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    const unsigned char *p = static_cast<const unsigned char *>(data);
    const uint64_t size = static_cast<uint64_t>(CaskTypeSize(code));
    // If offset plus count elements would not fit in the reported bytes, nothing is read and the
    // list comes back empty.
    if ((static_cast<uint64_t>(offset) + count) * size > bytes) count = 0;  // never past the data
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (uint64_t i = 0; i < count; ++i) {
        // Each element is found by its element position times the type size.
        const unsigned char *e = p + (static_cast<uint64_t>(offset) + i) * size;
        char text[64];
        // The decoded value says whether it is signed, unsigned or real, and that choice picks the
        // format.
        Cask__Number v = Cask__LoadNumber(code, e);
        if (code == CASK_CHAR) {
            // A character comes back as its raw byte. A zero byte gives an empty element.
            text[0] = static_cast<char>(e[0]);
            text[1] = '\0';
        } else if (v.kind == CASK__SIGNED) {
            snprintf(text, sizeof text, "%lld", static_cast<long long>(v.i));
        } else if (v.kind == CASK__UNSIGNED) {
            snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v.u));
        } else if (precision > 0) {
            snprintf(text, sizeof text, "%.*g", precision, v.d);
        } else {
            snprintf(text, sizeof text, "%s", Cask__shortestReal(v.d, code == CASK_FLOAT).c_str());
        }
        // Appending to the new unshared list needs no interpreter for error messages.
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text, -1));
    }
    // The list replaces the result only after every element is built.
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}
