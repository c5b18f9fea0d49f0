// Level loads through the device's file system (data package, then the user folder).
#include <cstdio>

#include "device.h"
#include "fileninja.h"
#include "quiblevel.h"
#include "utils.h"

namespace {

Qor::SmartPtr<Qor::ReadFile> openThroughDevice(const std::string& path) {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->fileNinja) {
        printf("no file system to open %s\n", path.c_str());
        return Qor::SmartPtr<Qor::ReadFile>();
    }
    return device->fileNinja->open(path);
}

}  // namespace

int QuibLevel::load(const std::string& p) {
    path = p;
    name = removeExtension(removePath(p));
    Qor::SmartPtr<Qor::ReadFile> file = openThroughDevice(p);
    loadResult = load(file.get());
    return loadResult;
}

int QuibLevel::loadHash(const std::string& p) {
    Qor::SmartPtr<Qor::ReadFile> file = openThroughDevice(p);
    if (!file) return 1;
    // Too short to hold an identity: reading it would leave the file.
    if (file->getSize() < 16) return 1;
    file->seek(-16, 2);
    MD5Hash identity;
    if (file->read(identity.digest, 16) != 16) return 1;
    hash = identity;
    return 0;
}
