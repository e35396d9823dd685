// Cask files: CaskWrite, CaskRead, CaskReadFree.
//
// CaskWrite never leaves a half-written file: the export goes to a new
// temporary file in the same folder, which replaces the target by rename
// only once it is completely written and closed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cask/cask_internal.h"

static bool Cask__WriteAll(int fd, const uint8_t *p, uint64_t n)
{
    while (n > 0) {
        size_t chunk = n > (1u << 30) ? (1u << 30) : size_t(n);
        ssize_t w = write(fd, p, chunk);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        p += w;
        n -= uint64_t(w);
    }
    return true;
}

void CaskWrite(CaskIdType id, const char *filename, StatusType *status)
{
    if (*status) return;
    uint64_t size = 0;
    CaskSize(id, &size, status);
    if (*status) return;
    if (!filename || !*filename) {
        *status = CASK__FOPEN;
        return;
    }
    auto *buf = static_cast<uint8_t *>(Cask__malloc(size_t(size)));
    if (!buf) {
        *status = CASK__NOMEM;
        return;
    }
    CaskExport(id, size, buf, status);
    if (*status) {
        Cask__free(buf);
        return;
    }
    // The temporary file: "<target>.XXXXXX" beside the target.
    std::string tmpl;
    try {
        tmpl = std::string(filename) + ".XXXXXX";
    } catch (...) {
        Cask__free(buf);
        *status = CASK__NOMEM;
        return;
    }
    int fd = mkstemp(&tmpl[0]);
    if (fd < 0) {
        Cask__free(buf);
        *status = CASK__FOPEN;
        return;
    }
    // mkstemp makes the file 0600: give it the mode that creating it with
    // fopen would have given (0666 less the umask), or keep the mode of the
    // file it replaces.
    struct stat st;
    mode_t mode;
    if (stat(filename, &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    (void)!fchmod(fd, mode);  // a mode that cannot be set is not a write failure
    bool ok = Cask__WriteAll(fd, buf, size);
    if (close(fd) != 0) ok = false;
    Cask__free(buf);
    if (!ok || rename(tmpl.c_str(), filename) != 0) {
        unlink(tmpl.c_str());
        *status = CASK__FWRITE;
    }
}

void CaskRead(const char *filename, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    FILE *f = filename ? fopen(filename, "rb") : nullptr;
    if (!f) {
        *status = CASK__FOPEN;
        return;
    }
    uint8_t head[8];
    if (fread(head, 1, 8, f) != 8) {
        fclose(f);
        *status = CASK__FREAD;
        return;
    }
    uint32_t w0 = Cask__rd32(head, 0);
    if (w0 != 0 && w0 != 0xFFFFFFFFu) {
        fclose(f);
        *status = CASK__NOTCASK;
        return;
    }
    bool sw = (w0 == 0xFFFFFFFFu) != Cask__LittleEndian();
    uint64_t length = Cask__rd32(head, 1, sw);
    // A length word larger than the file is a short read: found before
    // allocating what a damaged length word asks for.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) < length) {
        fclose(f);
        *status = CASK__FREAD;
        return;
    }
    if (length < uint64_t(CASK_HEADER_BYTES)) length = CASK_HEADER_BYTES;  // validation names it
    auto *buf = static_cast<uint8_t *>(Cask__malloc(size_t(length)));
    if (!buf) {
        fclose(f);
        *status = CASK__NOMEM;
        return;
    }
    bool ok = fseek(f, 0, SEEK_SET) == 0 && fread(buf, 1, size_t(length), f) == size_t(length);
    fclose(f);
    if (!ok) {
        Cask__free(buf);
        *status = CASK__FREAD;
        return;
    }
    Cask__AccessOwned(buf, length, true, id, status);  // frees buf on failure
}

void CaskReadFree(CaskIdType id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (!r.external()) return;
    Cask__IdEntry *e = Cask__Entry(id);
    if (e && e->free_buf && r.buf->owned) Cask__EndBuffer(r.bufidx);
}
