// The Arg commands and the commands that read Cask values into script
// variables or lines: ArgNew ... ArgDelete, args, CaskArrayCell,
// CaskArrayGet, CaskList.  Identifiers and numbers are read leniently.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cask/cask_commands_internal.h"

namespace {

// Room for a value converted into a result.
enum { VALUE_ROOM = 200 };

void Cask__release(CaskIdType id)
{
    StatusType ignore = 0;
    CaskFreeId(id, &ignore);
}

// The typed put commands: the value word converted from text to the
// command's type, then stored (a conversion failure skips the store).
template <typename T, int32_t Type, void (*Put)(CaskIdType, const char *, T, StatusType *)>
int Cask__argPutTyped(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    T value{};
    ArgCvt(argv[3], ARG_STRING, Type, &value, sizeof value, &status);
    Put(Cask__Lenient(argv[1]), argv[2], value, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// An item of a structure array of one dimension, or a two-dimensional
// character array read as strings.
struct ArrayShape {
    bool strings = false;
    uint64_t count = 0;   // elements, or strings
    uint64_t strLen = 0;  // characters per string
};

// Sets one value of CaskArrayGet; TCL_ERROR (result left by Tcl) when the
// variable cannot be set.
int Cask__setArrayValue(Tcl_Interp *interp, const char *var, const char *element, bool list,
                        uint64_t i, const char *value)
{
    Tcl_Obj *v = Tcl_NewStringObj(value, -1);
    Tcl_IncrRefCount(v);
    Tcl_Obj *set;
    if (list) {
        set = Tcl_SetVar2Ex(interp, var, element, v,
                            TCL_APPEND_VALUE | TCL_LIST_ELEMENT | TCL_LEAVE_ERR_MSG);
    } else {
        char index[CASK_NAME_SIZE + 32];
        std::string named;
        const char *idx = index;
        if (element) {
            named = Cask__Format("%s,%llu", element, static_cast<unsigned long long>(i));
            idx = named.c_str();
        } else {
            snprintf(index, sizeof index, "%llu", static_cast<unsigned long long>(i));
        }
        set = Tcl_SetVar2Ex(interp, var, idx, v, TCL_LEAVE_ERR_MSG);
    }
    Tcl_DecrRefCount(v);
    return set ? TCL_OK : TCL_ERROR;
}

// The line printer of CaskList -printcmd: the prefix and the line as one
// more list element, evaluated.
struct TclPrinter {
    Tcl_Interp *interp;
    const char *prefix;
};

void Cask__tclPrint(void *client, const char *line, StatusType *status)
{
    auto *p = static_cast<TclPrinter *>(client);
    Tcl_DString command;
    Tcl_DStringInit(&command);
    Tcl_DStringAppend(&command, p->prefix, -1);
    Tcl_DStringAppendElement(&command, line);
    int rc = Tcl_Eval(p->interp, Tcl_DStringValue(&command));
    Tcl_DStringFree(&command);
    if (rc != TCL_OK) {
        std::string info = "\n(CaskList output routine \"" + std::string(p->prefix) + "\")";
        Tcl_AddErrorInfo(p->interp, info.c_str());
        *status = CASK__TCL_CMD;
        CaskTclWoeRep(p->interp, status);
    }
}

}  // namespace

// ArgNew
int Cask__ArgNewCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 1) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    CaskIdType id = 0;
    ArgNew(&id, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Cask__SetResultId(interp, id);
    return TCL_OK;
}

// ArgGet id name
//  The value of component name as text, whole: a text longer than the
//  usual 200 characters is read again with room for all of it.
int Cask__ArgGetCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    const CaskIdType id = Cask__Lenient(argv[1]);
    const char *name = argv[2];
    char own[CASK_NAME_SIZE];
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(id, own, &code, &ndims, dims, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    std::vector<char> text;
    if (code != CASK_STRUCT && ndims <= 1 && strcmp(own, name) == 0) {
        // The identifier is the item itself.
        uint64_t room = VALUE_ROOM;
        if (code == CASK_CHAR && ndims == 1 && dims[0] > VALUE_ROOM) room = dims[0] + 100ull;
        text.assign(room, '\0');
        ArgCvt(&id, ARG_CASK, ARG_STRING, text.data(), room, &status);
    } else {
        text.assign(VALUE_ROOM, '\0');
        WoeLevel level;
        ArgGetString(id, name, VALUE_ROOM, text.data(), &status);
        if (status == ARG__CNVERR) {
            StatusType local = 0;
            CaskIdType item = 0;
            CaskFind(id, name, &item, &local);
            CaskInfo(item, nullptr, &code, &ndims, dims, &local);
            if (!local && code == CASK_CHAR && ndims == 1 && dims[0] > VALUE_ROOM) {
                WoeAnnul(&status);
                uint64_t room = dims[0] + 100ull;
                text.assign(room, '\0');
                ArgGetString(id, name, room, text.data(), &status);
            }
            if (item) Cask__release(item);
        }
    }
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Cask__SetResult(interp, text.data());
    return TCL_OK;
}

// ArgGetType id name
//  The constant type name of component name (of the item itself when id is
//  not a structure).
int Cask__ArgGetTypeCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    const CaskIdType id = Cask__Lenient(argv[1]);
    CaskCodeType code = 0;
    CaskInfo(id, nullptr, &code, nullptr, nullptr, &status);
    if (!status && code == CASK_STRUCT) {
        CaskIdType item = 0;
        CaskFind(id, argv[2], &item, &status);
        CaskInfo(item, nullptr, &code, nullptr, nullptr, &status);
        if (item) Cask__release(item);
    }
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Cask__SetResult(interp, CaskTypeToStr(code, 1));
    return TCL_OK;
}

// ArgPutString id name value
int Cask__ArgPutStringCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    ArgPutString(Cask__Lenient(argv[1]), argv[2], argv[3], &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ArgPuti / ArgPutc / ArgPuts / ArgPutus / ArgPutu / ArgPutf / ArgPutd id name value
//  ArgPutc reads a number: "65" stores the character code 65.
int Cask__ArgPutiCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<int32_t, CASK_INT, ArgPuti>(cd, interp, argc, argv);
}
int Cask__ArgPutcCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<char, CASK_CHAR, ArgPutc>(cd, interp, argc, argv);
}
int Cask__ArgPutsCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<int16_t, CASK_SHORT, ArgPuts>(cd, interp, argc, argv);
}
int Cask__ArgPutusCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<uint16_t, CASK_USHORT, ArgPutus>(cd, interp, argc, argv);
}
int Cask__ArgPutuCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<uint32_t, CASK_UINT, ArgPutu>(cd, interp, argc, argv);
}
int Cask__ArgPutfCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<float, CASK_FLOAT, ArgPutf>(cd, interp, argc, argv);
}
int Cask__ArgPutdCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Cask__argPutTyped<double, CASK_DOUBLE, ArgPutd>(cd, interp, argc, argv);
}

// ArgDelete id
int Cask__ArgDeleteCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    ArgDelete(Cask__Lenient(argv[1]), &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// args word ...
//  A new Arg structure whose texts Argument1, Argument2, ... are the words.
int Cask__ArgsCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    StatusType status = 0;
    CaskIdType id = 0;
    ArgNew(&id, &status);
    for (int k = 1; k < argc && !status; ++k) {
        char name[32];
        snprintf(name, sizeof name, "Argument%d", k);
        ArgPutString(id, name, argv[k], &status);
    }
    if (status) {
        if (id) {
            StatusType ignore = 0;
            ArgDelete(id, &ignore);  // half-made: do not leave it behind
        }
        return Cask__Fail(cd, interp, argv[0], status);
    }
    Cask__SetResultId(interp, id);
    return TCL_OK;
}

// CaskArrayCell id index ...
//  Structure array: the identifier of the element at the indices (from 1).
//  Primitive array: the value of one element; the indices count from 0 with
//  the last one varying fastest.  Indices outside the item are refused.
int Cask__ArrayCellCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) return Cask__WrongArgs(cd, interp, argv[0]);
    StatusType status = 0;
    const CaskIdType id = Cask__Lenient(argv[1]);
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(id, nullptr, &code, &ndims, dims, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    const int n = argc - 2;
    if (code == CASK_STRUCT) {
        if (n < ndims)
            return Cask__ArgError(cd, interp,
                                  Cask__Format("%s:Number of dimensions does not correspond",
                                               argv[0]));
        uint32_t indices[CASK_MAX_DIMS] = {};
        for (int k = 0; k < ndims; ++k) {
            int32_t v = Cask__Lenient(argv[2 + k]);
            indices[k] = v < 0 ? 0 : static_cast<uint32_t>(v);
        }
        CaskIdType elem = 0;
        CaskCell(id, ndims, indices, &elem, &status);
        if (status) return Cask__Fail(cd, interp, argv[0], status);
        Cask__SetResultId(interp, elem);
        return TCL_OK;
    }
    if (n > CASK_MAX_DIMS)
        return Cask__ArgError(cd, interp, Cask__Format("%s:Too many dimensions", argv[0]));
    // Indices beyond the item's own dimensions would address memory it does
    // not have.
    if (n > ndims)
        return Cask__ArgError(cd, interp,
                              Cask__Format("%s:Number of dimensions does not correspond",
                                           argv[0]));
    uint64_t element = 0;
    for (int k = 0; k < n; ++k) {
        int32_t v = Cask__Lenient(argv[2 + k]);
        if (v < 0 || static_cast<uint32_t>(v) >= dims[k])
            return Cask__Fail(cd, interp, argv[0], CASK__INDEXERR);
        element = element * dims[k] + static_cast<uint64_t>(v);
    }
    // element = sum of i(k) * d(k+1) * ... * d(n-1): the loop above is its
    // Horner form, using the first n dimensions only.
    unsigned char raw[8] = {};
    const int size = CaskTypeSize(code);
    uint64_t got = 0;
    CaskGet(id, static_cast<uint64_t>(size), element, raw, &got, &status);
    if (!status && got != static_cast<uint64_t>(size)) status = CASK__INDEXERR;
    char text[VALUE_ROOM];
    ArgCvt(raw, code, ARG_STRING, text, sizeof text, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Cask__SetResult(interp, text);
    return TCL_OK;
}

// CaskArrayGet id variable ?-list? ?-string? ?-stringr? ?-element name?
//  Copies a one-dimensional array into variable(0), variable(1), ... (with
//  -element: variable(name,0), ...), or with -list into one list.
int Cask__ArrayGetCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 3) return Cask__WrongArgs(cd, interp, argv[0]);
    bool list = false, strings = false, reversed = false;
    const char *element = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "-list") == 0) {
            list = true;
        } else if (strcmp(argv[i], "-string") == 0) {
            strings = true;
            reversed = false;
        } else if (strcmp(argv[i], "-stringr") == 0) {
            strings = true;
            reversed = true;
        } else if (strcmp(argv[i], "-element") == 0) {
            if (i + 1 < argc) element = argv[++i];  // a trailing -element is ignored
        } else {
            return Cask__ArgError(cd, interp,
                                  Cask__Format("%s:Unknown option - \"%s\"\n", argv[0], argv[i]));
        }
    }
    StatusType status = 0;
    const CaskIdType id = Cask__Lenient(argv[1]);
    const char *var = argv[2];
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(id, nullptr, &code, &ndims, dims, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    ArrayShape shape;
    if (strings && code == CASK_CHAR && ndims == 2) {
        shape.strings = true;
        shape.strLen = reversed ? dims[1] : dims[0];
        shape.count = reversed ? dims[0] : dims[1];
    } else if (ndims != 1) {
        return Cask__ArgError(
            cd, interp,
            Cask__Format("%s:Invalid Cask item array dimensions, must be 1", argv[0]));
    } else {
        shape.count = dims[0];
    }
    if (shape.count > CASK_COMMAND_MAX_VALUES)
        return Cask__TooManyValues(cd, interp, argv[0], shape.count);
    if (list) Tcl_UnsetVar(interp, var, 0);  // a failure to unset does not matter

    if (code == CASK_STRUCT) {
        for (uint64_t i = 0; i < shape.count; ++i) {
            uint32_t index = static_cast<uint32_t>(i + 1);
            CaskIdType elem = 0;
            CaskCell(id, 1, &index, &elem, &status);
            if (status) break;
            char text[24];
            snprintf(text, sizeof text, "%ld", static_cast<long>(elem));
            if (Cask__setArrayValue(interp, var, element, list, i, text) != TCL_OK) {
                Cask__release(elem);
                return Cask__ErrorRoutine(cd)(interp, nullptr, CASK__TCL_CMDERR);
            }
        }
        if (status) return Cask__Fail(cd, interp, argv[0], status);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }

    // The data is copied first: setting a variable may run a trace that
    // changes or deletes the item.
    void *data = nullptr;
    uint64_t bytes = 0;
    CaskPointer(id, &data, &bytes, &status);
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    std::vector<unsigned char> copy(static_cast<const unsigned char *>(data),
                                    static_cast<const unsigned char *>(data) + bytes);
    const uint64_t size = static_cast<uint64_t>(CaskTypeSize(code));
    std::string str;
    for (uint64_t i = 0; i < shape.count; ++i) {
        char text[VALUE_ROOM];
        const char *value = text;
        if (shape.strings) {
            const char *s = reinterpret_cast<const char *>(copy.data()) + i * shape.strLen;
            str.assign(s, strnlen(s, static_cast<size_t>(shape.strLen)));
            value = str.c_str();
        } else {
            ArgCvt(copy.data() + i * size, code, ARG_STRING, text, sizeof text, &status);
            if (status) break;
        }
        if (Cask__setArrayValue(interp, var, element, list, i, value) != TCL_OK)
            return Cask__ErrorRoutine(cd)(interp, nullptr, CASK__TCL_CMDERR);
    }
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// CaskList id ?-printcmd command? ?-linelen n?
//  Without -printcmd the listing goes to standard output; with it each line
//  is appended to the command as one more word and evaluated.
int Cask__ListCmd(ClientData cd, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc < 2) return Cask__WrongArgs(cd, interp, argv[0]);
    const char *printcmd = nullptr;
    int32_t linelen = 0;
    for (int i = 2; i < argc; i += 2) {
        bool isPrint = strcmp(argv[i], "-printcmd") == 0;
        bool isLen = strcmp(argv[i], "-linelen") == 0;
        if (!isPrint && !isLen)
            return Cask__ArgError(cd, interp,
                                  Cask__Format("%s:Unknown option - \"%s\"\n", argv[0], argv[i]));
        if (i + 1 >= argc)
            return Cask__ArgError(
                cd, interp, Cask__Format("%s:No value for option \"%s\"\n", argv[0], argv[i]));
        if (isPrint)
            printcmd = argv[i + 1];
        else
            linelen = Cask__Lenient(argv[i + 1]);
    }
    // 0 or less is the default; a line is never made longer than this.
    const int32_t maxLine = 65536;
    if (linelen > maxLine) linelen = maxLine;
    if (linelen < 0) linelen = 0;
    StatusType status = 0;
    const CaskIdType id = Cask__Lenient(argv[1]);
    if (!printcmd) {
        // The interpreter's standard output is buffered apart from the C
        // library's: keep the lines in order.
        if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_Flush(out);
        CaskList(id, &status);
    } else {
        TclPrinter printer{interp, printcmd};
        ArgCaskList(id, linelen, nullptr, Cask__tclPrint, &printer, &status);
    }
    if (status) return Cask__Fail(cd, interp, argv[0], status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
