// LIBS: vw_core
// The data package and downloaded archives are outside input: mounting any bytes
// as a zip package, listing it and opening every entry must be harmless, and
// forged sizes must never turn into huge allocations.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "zippackage.h"

static std::string archivePath;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;  // refusals print a line each
    const char* tmp = std::getenv("TMPDIR");
    archivePath = std::string(tmp && *tmp ? tmp : "/tmp") + "/vw_zip_fuzz." + std::to_string((long)getpid()) + ".zip";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(archivePath.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    {
        Qor::ZipPackage zip;
        if (zip.setPackage(archivePath) == 0) {
            std::set<Qor::FileInfo> listing;
            zip.appendDirectoryListing("lev", listing);
            for (const std::string& name : zip.getNames()) {
                zip.appendDirectoryListing(name, listing);
                zip.exists(name);
                Qor::SmartPtr<Qor::ReadFile> in = zip.open(name);
                if (in) {
                    std::string all = in->readAllToString();
                    if ((int)all.size() != in->getSize()) std::abort();
                }
            }
        }
    }
    std::remove(archivePath.c_str());
    return 0;
}
