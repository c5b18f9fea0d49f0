#pragma once
// TEST DOUBLE of the level catalog of the replay verifier, so that the server
// builds before the verifier exists. It holds no level: every replay is
// refused as being of an unknown level. Replaced by server/verify/.
#include <cstddef>
#include <string>
#include <vector>

#include "md5hash.h"

class LevelCatalog {
public:
    int load(const std::string& dataPackagePath, const std::string& extraFolder);
    bool has(const MD5Hash& levelHash) const;
    int tierOf(const MD5Hash& levelHash) const;
    std::vector<MD5Hash> levelsOfTier(int tier) const;
    size_t size() const;
};
