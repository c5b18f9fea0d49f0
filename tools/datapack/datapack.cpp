// datapack <output> <folder>: packs every file under <folder> into the zip data
// package <output>. Names are sorted and every entry gets the same fixed time
// stamp, so the same files always give the same bytes. Folders get no entries
// of their own. A file the package must not hold stops the run and nothing is
// written; the package is written to a temporary file and renamed into place.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "packagerules.h"

namespace {

bool collect(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "datapack: cannot read folder %s\n", dir.c_str());
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    bool ok = true;
    for (const std::string& n : names) {
        std::string r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (stat((root + "/" + r).c_str(), &st) != 0) {
            std::fprintf(stderr, "datapack: cannot stat %s\n", r.c_str());
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok &= collect(root, r, out);
        } else if (S_ISREG(st.st_mode)) {
            out.push_back(r);
        }
    }
    return ok;
}

bool readWhole(const std::string& path, std::vector<char>& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    data.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: datapack <output.dat> <folder>\n");
        return 2;
    }
    std::string out = argv[1], root = argv[2];
    std::vector<std::string> names;
    if (!collect(root, "", names)) return 1;
    std::sort(names.begin(), names.end());
    bool bad = false;
    for (const std::string& n : names) {
        std::string why = packageEntryProblem(n);
        if (!why.empty()) {
            std::fprintf(stderr, "datapack: refusing %s: %s\n", n.c_str(), why.c_str());
            bad = true;
        }
    }
    if (bad) return 1;

    std::string tmp = out + ".tmp";
    zipFile zf = zipOpen(tmp.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        std::fprintf(stderr, "datapack: cannot create %s\n", tmp.c_str());
        return 1;
    }
    bool ok = true;
    std::vector<char> data;
    for (const std::string& n : names) {
        if (!readWhole(root + "/" + n, data)) {
            std::fprintf(stderr, "datapack: cannot read %s\n", n.c_str());
            ok = false;
            break;
        }
        zip_fileinfo zi;
        std::memset(&zi, 0, sizeof zi);
        // A fixed time stamp (2000-01-01 00:00) keeps the bytes identical between builds.
        zi.tmz_date.tm_year = 2000;
        zi.tmz_date.tm_mday = 1;
        // Pictures that are already compressed gain nothing from deflate: store them.
        bool store = n.size() > 4 && (n.compare(n.size() - 4, 4, ".jpg") == 0 || n.compare(n.size() - 4, 4, ".png") == 0);
        ok = zipOpenNewFileInZip(zf, n.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED, 9) == ZIP_OK &&
             (data.empty() || zipWriteInFileInZip(zf, data.data(), (unsigned)data.size()) == ZIP_OK) &&
             zipCloseFileInZip(zf) == ZIP_OK;
        if (!ok) {
            std::fprintf(stderr, "datapack: cannot write entry %s\n", n.c_str());
            break;
        }
    }
    ok = zipClose(zf, nullptr) == ZIP_OK && ok;
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "datapack: writing %s failed\n", out.c_str());
        unlink(tmp.c_str());
        return 1;
    }
    std::printf("datapack: %zu files in %s\n", names.size(), out.c_str());
    return 0;
}
