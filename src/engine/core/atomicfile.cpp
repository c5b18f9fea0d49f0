#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

bool AtomicFile::commit() {
    if (!fp) return false;
    bool ok = std::fflush(fp) == 0 && !std::ferror(fp) && fsync(fileno(fp)) == 0;
    if (std::fclose(fp) != 0) ok = false;
    fp = nullptr;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        temp.clear();
        return false;
    }
    temp.clear();
    syncFolderOf(target);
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

bool copyDamagedAside(const std::string& path) {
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
    return writeFileAtomic(path + ".damaged", bytes, mode);
}

}  // namespace Qor
