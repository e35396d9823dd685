// The parameter-file commands: PAFFileName, WritePAF and ReadPAF.  The
// writer and the reader are in the output layer; here the arguments, the
// application state they read and change, and the file.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cask/cask_tools.h"
#include "field/config_view.h"
#include "output/output.h"

namespace {

GantryType Conf__instrument() { return ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr; }

enum { CONF_PAF_LABEL_LEN = 128 };

// PAFFileName id mode: "<field name>.<file mode>.<hhmmss>.ins"; the time
// (UTC) becomes the creation time of the next WritePAF.
int ConfPAFFileName(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return ConfError(interp, "wrong # args");
    if (!Conf__instrument()) return ConfRefuseOut(interp, "%s", "No instrument selected");
    const CaskIdType id = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    StatusType status = 0;
    char label[CONF_PAF_LABEL_LEN + 1] = "";
    {
        ConfIdHolder fd;
        ConfFindStruct(id, "fieldData", &fd, &status);
        ArgGetString(fd.get(), "label", sizeof label, label, &status);
    }
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfStatusError(interp, "Error in PAFFileName\n", status, 201);
    }
    char field[sizeof label];
    ConfPafFieldName(label, field, sizeof field);
    ConfApp.FileTime = time(nullptr);
    struct tm u = {};
    gmtime_r(&ConfApp.FileTime, &u);
    char name[CONF_PAF_LABEL_LEN + 64];
    snprintf(name, sizeof name, "%s.%s.%2.2d%2.2d%2.2d.ins", field,
             ConfPafModeField(argv[2], 0).c_str(), u.tm_hour, u.tm_min, u.tm_sec);
    ConfResult(interp, name);
    return TCL_OK;
}

// WritePAF id file guideSelected guideName guidePosition mode expert
int ConfWritePAF(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 8) return ConfError(interp, "wrong # args");
    GantryType inst = Conf__instrument();
    if (!inst) return ConfRefuseOut(interp, "%s", "No instrument selected");
    const CaskIdType id = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    const ConfLanternData lantern = ConfCGetLanternData();
    char version[33] = "";
    RCSVersion(version, sizeof version);
    ConfPafSetup setup;
    setup.inst = inst;
    setup.constants = ConfApp.Sel.InstConstDetails;
    setup.plate = ConfApp.Sel.CurrentField;
    setup.plateDetails = ConfApp.Sel.InstFieldDetails;
    setup.wavelength = ConfApp.Obs.gwave;
    setup.lanternInUse = lantern.inUse;
    setup.lanternAngle = lantern.angle;
    setup.lanternScale = lantern.scale;
    setup.version = version;
    setup.fileTime = ConfApp.FileTime;
    ConfPafRequest request;
    request.guideSelected = static_cast<int>(ConfLenientInt(argv[3]));
    request.guideName = argv[4];
    request.guidePosition = argv[5];
    request.mode = argv[6];
    request.expert = ConfLenientInt(argv[7]) != 0;
    return ConfWriteComposed(interp, "WritePAF", argv[2], [&](FILE *out, StatusType *status) {
        ::ConfWritePAF(id, setup, request, out, status);
    });
}

// ReadPAF file guideIndexVar guidePositionVar modeVar: the identifier of a
// new configuration read from the file.
int ConfReadPAF(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 5) return ConfError(interp, "wrong # args");
    GantryType inst = Conf__instrument();
    if (!inst) return ConfError(interp, "No instrument specified");
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    ConfPafResult read;
    StatusType status = 0;
    ::ConfReadPAF(argv[1], inst, ConfApp.Sel.InstFieldDetails, &read, &status);
    if (status) return ConfStatusError(interp, "Error in readPAF\n", status, 201);
    ConfIdHolder top(read.top);
    const std::string index = std::to_string(read.guideIndex);
    const std::string mode = std::to_string(read.mode);
    if (!Tcl_SetVar(interp, argv[2], index.c_str(), TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[3], read.guidePosition, TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[4], mode.c_str(), TCL_LEAVE_ERR_MSG)) {
        StatusType ignore = 0;
        CaskDelete(top.get(), &ignore);
        return TCL_ERROR;
    }
    // The unit's angle is the file's: what the writer wrote is the stored
    // angle, which already holds the offset applied when it was set.
    ConfLanternData lantern = ConfCGetLanternData();
    lantern.inUse = read.lanternInUse;
    lantern.angle = read.lanternInUse ? read.lanternAngle : 0.0;
    snprintf(lantern.scale, sizeof lantern.scale, "%s",
             read.lanternInUse ? read.lanternScale : "1:1");
    ConfCSetLanternData(lantern);
    ConfResult(interp, std::to_string(top.release()));
    return TCL_OK;
}

const ConfCommandDef PafCommands[] = {
    {"PAFFileName", ConfPAFFileName, nullptr},
    {"WritePAF", ConfWritePAF, nullptr},
    {"ReadPAF", ConfReadPAF, const_cast<char *>(".ins")},
};
CONF_REGISTER_COMMANDS(PafCommands);

}  // namespace
