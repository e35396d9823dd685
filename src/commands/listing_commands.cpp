// The listing commands: MakeListing, SkycatListing and MakeDSSListing.
// The writers are in the output layer; here the arguments, the checks and
// the file.  A listing is composed in memory and written as a whole
// (CaskWriteFileSafely): a listing that fails leaves an older file of the
// same name as it was.
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cask/safe_file.h"
#include "output/output.h"

namespace {

// A stream writing into memory, freed at the end of its scope.
class Conf__memoryStream {
public:
    Conf__memoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~Conf__memoryStream()
    {
        if (file_) fclose(file_);
        free(data_);
    }
    Conf__memoryStream(const Conf__memoryStream &) = delete;
    Conf__memoryStream &operator=(const Conf__memoryStream &) = delete;
    FILE *file() const { return file_; }
    // Closes the stream; false when it could not hold everything written.
    bool finish()
    {
        const bool ok = file_ && !ferror(file_) && fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }
    const char *data() const { return data_; }
    size_t size() const { return size_; }

private:
    char *data_ = nullptr;
    size_t size_ = 0;
    FILE *file_ = nullptr;
};

}  // namespace

void ConfComposeText(const std::function<void(FILE *, StatusType *)> &write, std::string *text,
                     StatusType *status)
{
    if (*status) return;
    Conf__memoryStream stream;
    if (!stream.file()) {
        *status = CONF__MALLOC;
        WoeRep(0, status, "No memory for the listing");
    } else {
        write(stream.file(), status);
    }
    if (!stream.finish() && !*status) {
        *status = CONF__MALLOC;
        WoeRep(0, status, "No memory for the listing");
    }
    if (!*status) text->assign(stream.data() ? stream.data() : "", stream.size());
}

int ConfRefuseOut(Tcl_Interp *interp, const char *format, const char *text)
{
    StatusType status = 0;
    WoeOut(0, &status, format, text);
    ConfResult(interp, "Error");
    return TCL_OK;
}

int ConfWriteComposed(Tcl_Interp *interp, const char *command, const char *fileName,
                      const std::function<void(FILE *, StatusType *)> &write)
{
    std::string text;
    StatusType status = 0;
    ConfComposeText(write, &text, &status);
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfStatusError(interp, (std::string("Error in ") + command + "\n").c_str(),
                               status, 201);
    }
    CaskWriteFileSafely(fileName, text.data(), text.size(), &status);
    if (status) {
        WoeAnnul(&status);
        return ConfRefuseOut(interp, "Error Opening File %s", fileName);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

namespace {

GantryType Conf__instrument() { return ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr; }

// MakeListing id file mode
int ConfMakeListing(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return ConfError(interp, "wrong # args");
    GantryType inst = Conf__instrument();
    if (!inst) return ConfRefuseOut(interp, "%s", "No instrument selected");
    const CaskIdType id = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    const char *mode = argv[3];
    return ConfWriteComposed(interp, "MakeListing", argv[2], [&](FILE *out, StatusType *status) {
        ConfWriteListing(id, inst, mode, out, status);
    });
}

// SkycatListing id file
int ConfSkycatListing(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return ConfError(interp, "wrong # args");
    GantryType inst = Conf__instrument();
    if (!inst) return ConfRefuseOut(interp, "%s", "No instrument selected");
    const CaskIdType id = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    const char *file = argv[2];
    return ConfWriteComposed(interp, "SkycatListing", file, [&](FILE *out, StatusType *status) {
        ConfWriteSkycat(id, inst, file, out, status);
    });
}

// MakeDSSListing id file mode: mode "dsssky" lists the fibres on sky only
// (sky types are the instrument's), any other mode every fibre.
int ConfMakeDSSListing(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return ConfError(interp, "wrong # args");
    const bool skyOnly = std::string(argv[3]) == "dsssky";
    GantryType inst = Conf__instrument();
    if (skyOnly && !inst) return ConfRefuseOut(interp, "%s", "No instrument selected");
    const CaskIdType id = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    return ConfWriteComposed(interp, "MakeDSSListing", argv[2], [&](FILE *out, StatusType *status) {
        ConfWriteDSS(id, inst, skyOnly, out, status);
    });
}

const ConfCommandDef ListingCommands[] = {
    {"MakeListing", ConfMakeListing, nullptr},
    {"SkycatListing", ConfSkycatListing, nullptr},
    {"MakeDSSListing", ConfMakeDSSListing, nullptr},
};
CONF_REGISTER_COMMANDS(ListingCommands);

}  // namespace
