#include "atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace Qor {

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path, int mode) {
    discard();
    if (path.empty()) return false;
    static std::atomic<unsigned> counter(0);
    int fd = -1;
    // The temporary file lies in the target's own folder so that the rename stays
    // on one file system and is atomic.
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        std::string name = path + ".tmp" + std::to_string((long)getpid()) + "_" + std::to_string(counter++);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode < 0 ? 0666 : (mode & 07777));
        if (fd >= 0) temp = name;
        else if (errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (mode >= 0 && fchmod(fd, (mode_t)(mode & 07777)) != 0) {  // exact, whatever the umask
        ::close(fd);
        ::unlink(temp.c_str());
        temp.clear();
        return false;
    }
    fp = fdopen(fd, "wb");
    if (!fp) {
        ::close(fd);
        ::unlink(temp.c_str());
        temp.clear();
        return false;
    }
    target = path;
    return true;
}

static void syncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: makes the rename itself durable
    ::close(fd);
}

namespace {

// Renames `from` to `to` unless a file has that name: false with errno EEXIST
// then. Where the file system lacks RENAME_NOREPLACE (exFAT over FUSE, which
// has no hard links either), the name is first taken with an exclusive create,
// which fails on any existing file, and the rename then replaces only that
// placeholder of our own.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        errno = err;
        return false;
    }
    return true;
}

std::string damagedName(const std::string& path, int n) {
    return n == 0 ? path + ".damaged" : path + ".damaged." + std::to_string(n);
}

// Moves `from` to the first of path.damaged, path.damaged.1, ... that no file
// has. A name taken meanwhile by another program is skipped, never replaced.
bool moveToFreeDamagedName(const std::string& from, const std::string& path, std::string* name) {
    for (int n = 0;; ++n) {
        const std::string candidate = damagedName(path, n);
        if (renameNoReplace(from, candidate)) {
            if (name) *name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
}

}  // namespace

bool AtomicFile::finishTemp() {
    if (!fp) return false;
    bool ok = std::fflush(fp) == 0 && !std::ferror(fp) && fsync(fileno(fp)) == 0;
    if (std::fclose(fp) != 0) ok = false;
    fp = nullptr;
    return ok;
}

bool AtomicFile::commit() {
    if (!finishTemp() || std::rename(temp.c_str(), target.c_str()) != 0) {
        discard();
        return false;
    }
    temp.clear();
    syncFolderOf(target);
    return true;
}

bool AtomicFile::commitAsDamagedCopy(const std::string& path, std::string* name) {
    std::string taken;
    if (!finishTemp() || !moveToFreeDamagedName(temp, path, &taken)) {
        discard();
        return false;
    }
    temp.clear();
    syncFolderOf(taken);
    if (name) *name = taken;
    return true;
}

void AtomicFile::discard() {
    if (fp) {
        std::fclose(fp);
        fp = nullptr;
    }
    if (!temp.empty()) {
        ::unlink(temp.c_str());
        temp.clear();
    }
}

bool writeFileAtomic(const std::string& path, const void* data, std::size_t size, int mode) {
    AtomicFile f;
    if (!f.open(path, mode)) return false;
    if (size > 0 && std::fwrite(data, 1, size, f.file()) != size) return false;
    return f.commit();
}

bool writeFileAtomic(const std::string& path, const std::string& bytes, int mode) {
    return writeFileAtomic(path, bytes.data(), bytes.size(), mode);
}

bool writeFileAtomic(const std::string& path, const std::vector<char>& bytes, int mode) {
    return writeFileAtomic(path, bytes.data(), bytes.size(), mode);
}

bool copyDamagedAside(const std::string& path, std::string* copyName) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    struct stat st;
    int mode = -1;
    if (fstat(fileno(in), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            std::fclose(in);
            return false;
        }
        mode = (int)(st.st_mode & 0777);  // a copy of a private file stays private
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    std::fclose(in);
    // The temporary file lies beside the copies, so the move stays on one file system.
    AtomicFile copy;
    if (!copy.open(damagedName(path, 0), mode)) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), copy.file()) != bytes.size())
        return false;
    return copy.commitAsDamagedCopy(path, copyName);
}

bool moveDamagedAside(const std::string& path, std::string* name) {
    if (!moveToFreeDamagedName(path, path, name)) return false;
    syncFolderOf(path);
    return true;
}

namespace {

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The writer's process id when `name` is <something>.tmp<pid>_<n>, else 0.
long tempFilePid(const std::string& name) {
    size_t dot = name.rfind(".tmp");
    if (dot == std::string::npos || dot == 0) return 0;
    std::string tail = name.substr(dot + 4);
    size_t under = tail.find('_');
    if (under == std::string::npos) return 0;
    std::string pid = tail.substr(0, under), n = tail.substr(under + 1);
    if (!allDigits(pid) || !allDigits(n) || pid.size() > 9) return 0;
    return std::stol(pid);
}

}  // namespace

int removeStaleTempFiles(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        long pid = tempFilePid(name);
        if (pid <= 0) continue;
        // Another running copy of the program may be saving this one now.
        if (pid != (long)getpid() && (kill((pid_t)pid, 0) == 0 || errno == EPERM)) continue;
        std::string full = dir + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(full);
    }
    closedir(d);
    int removed = 0;
    for (const std::string& f : stale) {
        if (::unlink(f.c_str()) == 0) {
            std::printf("removed %s, left by a save that never finished\n", f.c_str());
            ++removed;
        }
    }
    return removed;
}

}  // namespace Qor
