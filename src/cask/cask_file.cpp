// Cask files: CaskWrite, CaskRead, CaskReadFree, and the safe whole-file
// writer every writer of the program uses.
//
// CaskWrite never leaves a half-written file: the export goes to a new
// temporary file in the same folder, which replaces the target by rename
// only once it is completely written and closed.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cask/cask_internal.h"
#include "cask/safe_file.h"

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

namespace {

// Follows symbolic links from 'path' (at most 40, as the system does) to
// the name finally written.  False for a loop or an unreadable link; a
// name that does not exist yet is a new file.
bool Cask__followLinks(std::string &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || size_t(n) >= buf.size()) return false;
        std::string target(buf.data(), size_t(n));
        if (target[0] != '/') {
            size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path.swap(target);
    }
    return false;
}

bool Cask__readAll(int fd, std::vector<uint8_t> &out)
{
    uint8_t chunk[65536];
    for (;;) {
        ssize_t r = read(fd, chunk, sizeof chunk);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true;
        out.insert(out.end(), chunk, chunk + r);
    }
}

// Rewrites the regular file 'path' in place, so that it stays the same
// file; on failure its old contents are written back.
void Cask__rewriteInPlace(const std::string &path, const uint8_t *data, uint64_t size,
                          StatusType *status)
{
    // O_NONBLOCK: should the name have become a FIFO since it was checked,
    // the open must not wait for a writer.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        *status = CASK__FWRITE;
        return;
    }
    std::vector<uint8_t> old;
    bool ok;
    try {
        ok = Cask__readAll(fd, old);
    } catch (...) {
        close(fd);
        *status = CASK__NOMEM;
        return;
    }
    // Reserve the space first: running out of it is then found before a
    // byte of the old contents is overwritten.
    ok = ok && (size <= old.size() || posix_fallocate(fd, 0, off_t(size)) == 0);
    if (!ok) {
        (void)!ftruncate(fd, off_t(old.size()));  // undoes a partial reservation
        close(fd);
        *status = CASK__FWRITE;
        return;
    }
    ok = lseek(fd, 0, SEEK_SET) == 0 && Cask__WriteAll(fd, data, size) &&
         ftruncate(fd, off_t(size)) == 0 && fsync(fd) == 0;
    if (!ok) {
        // Best effort: nothing more can be done should this fail too.
        if (lseek(fd, 0, SEEK_SET) == 0 && Cask__WriteAll(fd, old.data(), old.size()))
            (void)!ftruncate(fd, off_t(old.size()));
        *status = CASK__FWRITE;
    }
    if (close(fd) != 0 && !*status) *status = CASK__FWRITE;
}

}  // namespace

void CaskWriteFileSafely(const char *filename, const void *data, uint64_t size,
                         StatusType *status)
{
    if (*status) return;
    if (!filename || !*filename) {
        *status = CASK__FOPEN;
        return;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::string path, tmpl;
    try {
        path = filename;
        if (!Cask__followLinks(path)) {
            *status = CASK__FWRITE;
            return;
        }
        tmpl = path + ".XXXXXX";
    } catch (...) {
        *status = CASK__NOMEM;
        return;
    }
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)) {
        *status = CASK__FWRITE;
        return;
    }
    if (exists && st.st_nlink > 1) {
        Cask__rewriteInPlace(path, bytes, size, status);
        return;
    }
    int fd = mkstemp(&tmpl[0]);
    if (fd < 0) {
        *status = CASK__FOPEN;
        return;
    }
    // mkstemp makes the file 0600 and ours: give it the mode and owner of
    // the file it replaces, or the mode that creating it anew would give
    // (0666 less the umask).  Mode after owner: a change of owner clears
    // the set-id bits.
    mode_t mode;
    bool keepIdentity = false;
    if (exists) {
        mode = st.st_mode & 07777;
        struct stat mine;
        if (fstat(fd, &mine) != 0 ||
            ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
             fchown(fd, st.st_uid, st.st_gid) != 0))
            keepIdentity = true;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (keepIdentity) {
        // The temporary file cannot take the old owner: rewrite in place.
        close(fd);
        unlink(tmpl.c_str());
        Cask__rewriteInPlace(path, bytes, size, status);
        return;
    }
    bool ok = fchmod(fd, mode) == 0 && Cask__WriteAll(fd, bytes, size);
    if (close(fd) != 0) ok = false;
    if (!ok || rename(tmpl.c_str(), path.c_str()) != 0) {
        unlink(tmpl.c_str());
        *status = CASK__FWRITE;
    }
}

FILE *CaskOpenRegularFile(const char *filename)
{
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return nullptr;
    }
    FILE *f = nullptr;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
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
    CaskWriteFileSafely(filename, buf, size, status);
    Cask__free(buf);
}

void CaskRead(const char *filename, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    FILE *f = filename ? CaskOpenRegularFile(filename) : nullptr;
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
