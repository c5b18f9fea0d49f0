#pragma once
// The levels a score server holds: every level of the data package the build
// makes (its lev/<Tier>/ folders give each its tier) and the ".quib" files an
// operator puts in a folder. Keyed by the level's identity, the MD5 of its file,
// which is what a replay names.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "md5hash.h"

class LevelRates;
class QuibLevel;

class LevelCatalog {
public:
    // Codes of load().
    // A package that cannot be opened, one with a level that does not load or
    // with no level at all, a folder that cannot be listed, a level in the
    // folder that does not load. Every level that loads is kept all the same.
    enum LoadResult { LOADED = 0, NO_PACKAGE = 1, DAMAGED_PACKAGE = 2, NO_FOLDER = 3, DAMAGED_LEVEL = 4 };

    LevelCatalog();
    ~LevelCatalog();
    LevelCatalog(const LevelCatalog&) = delete;
    LevelCatalog& operator=(const LevelCatalog&) = delete;

    // Loads every level of the data package (may be empty: none) and every
    // ".quib" in extraFolder (may be empty: none; tier -1 unless in a
    // tier-named subfolder). Returns 0 on success, one of the codes above
    // otherwise; what loaded before the failure stays.
    int load(const std::string& dataPackagePath, const std::string& extraFolder);

    bool has(const MD5Hash& levelHash) const;
    // 0..5 for a shipped level (or an operator level in a tier-named folder),
    // -1 when unknown or an operator level.
    int tierOf(const MD5Hash& levelHash) const;
    // The identities of the shipped levels of a tier, in the package's order.
    std::vector<MD5Hash> levelsOfTier(int tier) const;
    // Every level's identity, shipped or the operator's.
    std::vector<MD5Hash> levelHashes() const;
    size_t size() const;

    // What the last failing load() found, one line for the log; empty after a success.
    const std::string& problem() const { return problem_; }

    // The level as loaded, or null when unknown. Shared by every verification
    // and never changed: each plays on its own copy.
    const QuibLevel* level(const MD5Hash& levelHash) const;
    // The rates of agreement of the level's independent players, by which a
    // copy of one of its runs is told (LevelRates::ofLevel, found once when
    // the level is loaded); the highest of any level's when unknown.
    const LevelRates& copyRates(const MD5Hash& levelHash) const;
    // The level's path as found (inside the package or the folder), for the log.
    std::string levelName(const MD5Hash& levelHash) const;

    // The tier folder names, 0..5.
    static const char* tierName(int tier);
    static constexpr int TIER_COUNT = 6;

private:
    struct Entry {
        std::shared_ptr<const QuibLevel> level;
        std::string name;
        int tier = -1;
        bool shipped = false;
        const LevelRates* copyRates = nullptr;
    };
    std::map<MD5Hash, Entry> levels;
    std::vector<std::vector<MD5Hash>> tiers;
    std::string problem_;

    // Parses a level file; false (with the problem noted) when it does not load.
    bool addFile(const char* data, int size, const std::string& name, int tier, bool shipped);
    int loadPackage(const std::string& path);
    int loadFolder(const std::string& folder, int tier);
    int fail(int code, const std::string& what);
};
