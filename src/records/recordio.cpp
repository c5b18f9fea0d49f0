#include "recordio.h"

#include <sys/stat.h>

#include <cstdio>

#include "atomicfile.h"
#include "utils.h"

namespace records {

bool readInt(Qor::ReadFile& f, int32_t& v) { return f.read(&v, 4) == 4; }

bool readFloat(Qor::ReadFile& f, float& v) { return f.read(&v, 4) == 4; }

bool readHash(Qor::ReadFile& f, MD5Hash& h) { return f.read(h.digest, 16) == 16; }

void writeInt(Qor::WriteFile& f, int32_t v) { f.write(&v, 4); }

void writeFloat(Qor::WriteFile& f, float v) { f.write(&v, 4); }

void writeHash(Qor::WriteFile& f, const MD5Hash& h) { f.write(h.digest, 16); }

void writeString(Qor::WriteFile& f, const std::string& s) {
    writeInt(f, static_cast<int32_t>(s.size()));
    f.write(s.data(), static_cast<int>(s.size()));
}

int64_t bytesLeft(Qor::ReadFile& f) {
    int64_t left = static_cast<int64_t>(f.getSize()) - f.tell();
    return left < 0 ? 0 : left;
}

bool countFits(Qor::ReadFile& f, int64_t count, int64_t minRecordSize) {
    if (count < 0) return false;
    return count * minRecordSize <= bytesLeft(f);
}

namespace {

// The largest damaged file that is copied aside; a larger one is moved. A copy
// leaves the file where a crash before the next save finds it again, which is
// worth a megabyte, not a file at a format's bound (the score cache may reach
// 128 MiB, sparse or not): the copy would cost as much time and disk again.
const int64_t COPY_ASIDE_LIMIT = 1 << 20;

// Our formats keep sizes in 32-bit fields; anything larger is not one of them.
int64_t formatBound(int64_t maxBytes) { return maxBytes > 0x7fffffff ? 0x7fffffff : maxBytes; }

void reportTooLarge(const std::string& path, int64_t size, int64_t maxBytes) {
    printAndLog("%s is %lld bytes, more than such a file can hold (%lld); not read", path.c_str(), (long long)size,
                (long long)maxBytes);
}

}  // namespace

bool largerThanItsFormat(const std::string& path, int64_t maxBytes) {
    maxBytes = formatBound(maxBytes);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= maxBytes) return false;
    reportTooLarge(path, st.st_size, maxBytes);
    return true;
}

bool readWholeFile(const std::string& path, std::vector<char>& out, int64_t maxBytes) {
    out.clear();
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return false;
    bool ok = fseek(fp, 0, SEEK_END) == 0;
    long size = ok ? ftell(fp) : -1;
    maxBytes = formatBound(maxBytes);
    if (size > maxBytes) {
        reportTooLarge(path, size, maxBytes);
        ok = false;
    }
    if (size < 0 || fseek(fp, 0, SEEK_SET) != 0) ok = false;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = size == 0 || fread(out.data(), 1, out.size(), fp) == out.size();
    }
    fclose(fp);
    if (!ok) out.clear();
    return ok;
}

bool keepDamagedAside(const std::string& path, std::string* asideName, int64_t maxBytes) {
    std::string aside;
    struct stat st;
    const int64_t copyLimit = formatBound(maxBytes) < COPY_ASIDE_LIMIT ? formatBound(maxBytes) : COPY_ASIDE_LIMIT;
    const bool tooLarge = stat(path.c_str(), &st) == 0 && st.st_size > copyLimit;
    bool kept = !tooLarge && Qor::copyDamagedAside(path, &aside);
    if (!kept) {
        // Not even readable, or too large to copy: moved instead, under a name
        // no earlier copy has.
        kept = Qor::moveDamagedAside(path, &aside);
    }
    if (!kept) {
        printAndLog("%s could not be read whole, nor kept aside; it will not be overwritten", path.c_str());
        return false;
    }
    printAndLog("%s could not be read whole; kept as %s", path.c_str(), aside.c_str());
    if (asideName) *asideName = aside;
    return true;
}

void reportBlockedSave(const std::string& path) {
    printAndLog("not saving %s: its unreadable old copy could not be kept aside", path.c_str());
}

void scramble(char* data, int64_t len, uint32_t seed) {
    uint32_t state = seed;
    for (int64_t i = 0; i < len; ++i) {
        unsigned char stored = static_cast<unsigned char>(data[i]) ^ static_cast<unsigned char>(state & 0xff);
        data[i] = static_cast<char>(stored);
        state = (state + stored) << 2;
    }
}

void unscramble(char* data, int64_t len, uint32_t seed) {
    uint32_t state = seed;
    for (int64_t i = 0; i < len; ++i) {
        unsigned char stored = static_cast<unsigned char>(data[i]);
        data[i] = static_cast<char>(stored ^ static_cast<unsigned char>(state & 0xff));
        state = (state + stored) << 2;
    }
}

}  // namespace records
