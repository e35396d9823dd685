// Start-up helpers: option scan, locating the executable, the interface
// script path and the interpreter library directories.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A prefix test, so "-abc" counts as "-a" and "-tk_versions" as "-tk_version".
bool Conf__hasPrefix(const char *arg, const char *prefix)
{
    return strncmp(arg, prefix, strlen(prefix)) == 0;
}

// True only for a regular file that access() reports as executable; directories fail.
bool Conf__isExecutableFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Conf__cwd()
{
    std::vector<char> buf(CONF_PATH_LEN);
    while (!getcwd(buf.data(), buf.size())) {
        // The buffer doubles on ERANGE; any other error, or a size past 65536, gives an empty
        // string.
        if (errno != ERANGE || buf.size() > 65536) return std::string();
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

// Finds the executable file from argv[0]; returns 0 or an errno value.
int Conf__findx(const char *name, std::string &path)
{
    // An absolute name is taken as is, a name with a slash is taken relative to the working
    // directory, and a bare name is searched along PATH.
    if (name[0] == '/') {
        path = name;
    } else if (strchr(name, '/')) {
        path = Conf__cwd() + "/" + name;
    } else {
        const char *env = getenv("PATH");
        // An unset or empty PATH searches only the working directory.
        std::string list = (env && *env) ? env : ".";
        size_t start = 0;
        bool found = false;
        bool tooLong = false;
        // start runs to one past the end so a trailing colon yields a last empty entry:
        // "/usr/bin::/bin" gives /usr/bin, the working directory and /bin.
        while (start <= list.size() && !found) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string dir = list.substr(start, end - start);
            if (dir.empty()) dir = ".";
            if (dir[0] != '/') dir = Conf__cwd() + "/" + dir;
            std::string candidate = dir + "/" + name;
            // Overlong candidates are skipped; ENAMETOOLONG is returned only when no directory
            // held the file.
            if (candidate.size() >= CONF_PATH_LEN) {
                tooLong = true;
            } else if (Conf__isExecutableFile(candidate)) {
                path = candidate;
                found = true;
            }
            start = end + 1;
        }
        if (!found) return tooLong ? ENAMETOOLONG : ENOENT;
    }
    // These checks apply to all three cases, including a path found on PATH.
    if (path.size() >= CONF_PATH_LEN) return ENAMETOOLONG;
    if (!Conf__isExecutableFile(path)) return ENOENT;
    return 0;
}

// Follows symbolic links; an absolute target replaces the path, a relative
// one replaces the last component.
int Conf__resolve(std::string &path)
{
    // Each hop examines the new path, so chains of links are followed until a non-link is reached.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return ENOENT;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (hops >= 40) return EINVAL;  // a loop of links
        std::vector<char> target(CONF_PATH_LEN);
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return ENOENT;
        // A result that fills the whole buffer may have been cut, so it is refused rather than
        // used.
        if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
        std::string t(target.data(), static_cast<size_t>(n));
        if (t[0] == '/') {
            path = t;
        } else {
            // A relative target replaces the last component: /opt/bin/conf linking to ../lib/conf
            // becomes /opt/bin/../lib/conf, which Conf__normalise later tidies.
            size_t slash = path.rfind('/');
            path = path.substr(0, slash + 1) + t;
        }
        if (path.size() >= CONF_PATH_LEN) return ENAMETOOLONG;
    }
}

// Drops "." components and lets ".." remove the component before it; the
// result ends in "/".  Only components that are exactly "." or ".." are
// special, so a directory such as "v1.." is kept as it is.
std::string Conf__normalise(const std::string &dir)
{
    // For example "/a/./b/../c" keeps a and c and gives "/a/c/".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= dir.size()) {
        size_t end = dir.find('/', start);
        if (end == std::string::npos) end = dir.size();
        std::string comp = dir.substr(start, end - start);
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        start = end + 1;
    }
    std::string out = dir.size() && dir[0] == '/' ? "/" : "";
    for (const std::string &p : parts) out += p + "/";
    // A relative path that reduces to nothing becomes "./".
    if (out.empty()) out = "./";
    return out;
}

}  // namespace

void ConfScanOptions(int argc, const char *const argv[], ConfStartOptions *opts)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Flags are only ever set, never cleared, and argv[0] is not scanned.
        if (Conf__hasPrefix(a, "-a") || Conf__hasPrefix(a, "-d")) opts->batch = 1;
        if (Conf__hasPrefix(a, "-tk_library") || Conf__hasPrefix(a, "-tcl_library") ||
            Conf__hasPrefix(a, "-tcl_version"))
            opts->sysgen = 1;
        if (Conf__hasPrefix(a, "-tk_version")) {
            opts->sysgen = 1;
            opts->printTkVersion = 1;
        }
        if (Conf__hasPrefix(a, "-use_all_fibres")) opts->useAllFibres = 1;
    }
}

int ImpZExeDir(const char *name, char *buffer, int length, int *known)
{
    if (known) *known = 0;
    // known is cleared first and set only on success, so a caller can tell whether buffer holds a
    // directory.
    if (!name || !*name || !buffer || length <= 0) return EINVAL;
    std::string path;
    int err = Conf__findx(name, path);
    if (!err) err = Conf__resolve(path);
    if (err) return err;
    // Only the directory of the resolved executable is kept, ending in "/" as Conf__normalise
    // leaves it.
    std::string dir = Conf__normalise(path.substr(0, path.rfind('/') + 1));
    // The length must leave room for the terminating null.
    if (dir.size() >= static_cast<size_t>(length)) return ENAMETOOLONG;
    memcpy(buffer, dir.c_str(), dir.size() + 1);
    if (known) *known = 1;
    return 0;
}

int ConfScriptPath(const char *invocation, const char *exeDir, char *buffer, int length)
{
    std::string path;
    // CONFIGURE_SCRIPT names the file itself and is the only choice announced; CONFIGURE_DIR gets
    // "/configure.tcl" added; otherwise exeDir, which must end in a slash, gets "configure.tcl".
    if (const char *script = getenv("CONFIGURE_SCRIPT")) {
        printf("%s:Using script file \"%s\"\n", invocation, script);
        path = script;
    } else if (const char *dir = getenv("CONFIGURE_DIR")) {
        path = std::string(dir) + "/configure.tcl";
    } else {
        path = std::string(exeDir) + "configure.tcl";
    }
    if (length <= 0) return ENAMETOOLONG;
    // A path that does not fit leaves an empty string in buffer.
    if (path.size() >= static_cast<size_t>(length)) {
        buffer[0] = '\0';
        return ENAMETOOLONG;
    }
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

void ConfSetLibraryEnvironment(const char *exeDir)
{
    struct LibDir {
        const char *dir, *var, *versionFile, *warning;
    };
    static const LibDir libs[] = {
        {"tcl_dir", "TCL_LIBRARY", "/TCL_VERSION_",
         "Warning - local tcl_dir may not be for Tcl version %s\n"},
        {"tk_dir", "TK_LIBRARY", "/TK_VERSION_",
         "Warning - local tk_dir may not be for Tk version %s\n"},
    };
    for (const LibDir &l : libs) {
        std::string path = std::string(exeDir) + l.dir;
        // A library directory beside the executable is used only if it is readable and searchable,
        // and then overrides any TCL_LIBRARY or TK_LIBRARY already set.
        if (path.size() >= CONF_PATH_LEN || access(path.c_str(), R_OK | X_OK) != 0) continue;
        setenv(l.var, path.c_str(), 1);  // setenv copies: valid for the whole run
        // The marker file, such as tcl_dir/TCL_VERSION_8.4, only decides the warning; the variable
        // is set either way.
        std::string version = path + l.versionFile + "8.4";
        if (access(version.c_str(), R_OK) != 0) fprintf(stderr, l.warning, "8.4");
    }
}
