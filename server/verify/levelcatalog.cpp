/*
 * Reads level files from the zip package and from a folder on disk into one map keyed by file
 * hash, and answers lookups from it. load takes the package first and the folder second; both end
 * in addFile, where the first file with a given hash wins, so that order decides which name, tier
 * and shipped mark stay. A level that fails does not stop the others, and the first failure gives
 * both the returned code and the problem text. Looking up an unknown hash gives a fallback value,
 * not an error.
 */
#include "levelcatalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "levelrates.h"
#include "memoryreadfile.h"
#include "quiblevel.h"
#include "quiblimits.h"
#include "utils.h"
#include "zippackage.h"

namespace {

// The tier of a folder name, -1 for none; ASCII case ignored, as the package's
// entries are found.
int tierOfFolder(const std::string& name) {
    for (int t = 0; t < LevelCatalog::TIER_COUNT; ++t)
        if (equalIgnoringCase(LevelCatalog::tierName(t), name)) return t;
    return -1;
}

bool endsWithQuib(const std::string& name) { return name.size() > 5 && equalIgnoringCase(getExtension(name), "quib"); }

// A regular file's bytes, at most `limit` of them; false when it is not one,
// cannot be read, or is larger.
bool readRegularFile(const std::string& path, int64_t limit, std::vector<char>& out) {
    struct stat st;
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(static_cast<size_t>(st.st_size));
    in.read(out.data(), st.st_size);
    // The file must end just where stat said: one that shrank or grew since is refused rather than
    // loaded in part.
    return in.gcount() == st.st_size && in.peek() == std::char_traits<char>::eof();
}

}  // namespace

LevelCatalog::LevelCatalog() : tiers(TIER_COUNT) {}
LevelCatalog::~LevelCatalog() = default;

// Keeps only the first problem until load clears it, and hands `code` back so a caller can return
// it at once. Callers that go on to the next level pass 0 and track their own result.
int LevelCatalog::fail(int code, const std::string& what) {
    if (problem_.empty()) problem_ = what;
    return code;
}

bool LevelCatalog::addFile(const char* data, int size, const std::string& name, int tier, bool shipped) {
    Qor::MemoryReadFile file(data, size);
    auto level = std::make_shared<QuibLevel>();
    if (level->load(&file) != QuibLevel::LOAD_OK) return false;
    level->path = name;
    // The first holder of an identity keeps it: a shipped level copied into
    // the operator's folder stays shipped, with its tier.
    if (levels.count(level->hash)) return true;
    Entry& e = levels[level->hash];
    e.name = name;
    e.tier = tier;
    e.shipped = shipped;
    // Points into the tables LevelRates keeps in a function-local static, so the catalog neither
    // owns nor frees it.
    e.copyRates = &LevelRates::ofLevel(*level);
    // Operator levels keep a tier in their entry but are left out here, so levelsOfTier lists
    // shipped levels alone.
    if (shipped && tier >= 0) tiers[tier].push_back(level->hash);
    e.level = std::move(level);
    return true;
}

int LevelCatalog::loadPackage(const std::string& path) {
    Qor::ZipPackage zip;
    if (zip.setPackage(path) != 0) return fail(NO_PACKAGE, path + ": the data package cannot be opened");
    int result = LOADED;
    int found = 0;
    for (const std::string& entry : zip.getNames()) {
        // lev/<Tier>/<Name>.quib, the tier folder as the game's level browser names it.
        const size_t first = entry.find('/');
        const size_t second = first == std::string::npos ? first : entry.find('/', first + 1);
        // Exactly two slashes pass: in lev/Noob/A.quib they stand at 3 and 8, and substr(4, 4)
        // below gives Noob.
        if (second == std::string::npos || entry.find('/', second + 1) != std::string::npos) continue;
        if (!equalIgnoringCase(entry.substr(0, first), "lev") || !endsWithQuib(entry)) continue;
        const int tier = tierOfFolder(entry.substr(first + 1, second - first - 1));
        if (tier < 0) continue;
        // Counted before the level is read, so a package whose levels all fail is not reported as
        // holding none.
        ++found;
        Qor::SmartPtr<Qor::ReadFile> file = zip.open(entry);
        std::vector<char> bytes;
        // An entry that does not open gets -1. That, an oversized entry, an empty one and a short
        // read all leave `bytes` empty, which counts as damage below.
        const int size = file ? file->getSize() : -1;
        if (size >= 0 && size <= QuibLimits::MAX_FILE_BYTES) {
            bytes.resize(static_cast<size_t>(size));
            if (file->read(bytes.data(), size) != size) bytes.clear();
        }
        if (bytes.empty() || !addFile(bytes.data(), size, entry, tier, true)) {
            fail(0, path + ": " + entry + " does not load");
            result = DAMAGED_PACKAGE;
        }
    }
    if (found == 0) return fail(DAMAGED_PACKAGE, path + ": the data package holds no levels");
    return result;
}

int LevelCatalog::loadFolder(const std::string& folder, int tier) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return fail(NO_FOLDER, folder + ": the level folder cannot be read");
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) names.push_back(e->d_name);
    closedir(dir);
    // Listed in name order, so which of two equal files keeps the identity does not vary.
    std::sort(names.begin(), names.end());
    int result = LOADED;
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // stat follows links, so a dangling one is passed over without making the load fail.
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // One level of tier folders under the top.
            const int sub = tier < 0 ? tierOfFolder(name) : -1;
            if (sub >= 0) {
                const int r = loadFolder(path, sub);
                if (result == LOADED) result = r;
            }
            continue;
        }
        if (!endsWithQuib(name)) continue;
        std::vector<char> bytes;
        if (!readRegularFile(path, QuibLimits::MAX_FILE_BYTES, bytes) ||
            !addFile(bytes.data(), static_cast<int>(bytes.size()), path, tier, false)) {
            fail(0, path + ": not a level the game loads");
            if (result == LOADED) result = DAMAGED_LEVEL;
        }
    }
    return result;
}

int LevelCatalog::load(const std::string& dataPackagePath, const std::string& extraFolder) {
    // Levels already held are not cleared: a second call adds to them.
    problem_.clear();
    int result = LOADED;
    if (!dataPackagePath.empty()) result = loadPackage(dataPackagePath);
    if (!extraFolder.empty()) {
        const int r = loadFolder(extraFolder, -1);
        if (result == LOADED) result = r;
    }
    if (result == LOADED) problem_.clear();
    return result;
}

bool LevelCatalog::has(const MD5Hash& levelHash) const { return levels.count(levelHash) != 0; }

int LevelCatalog::tierOf(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? -1 : it->second.tier;
}

std::vector<MD5Hash> LevelCatalog::levelsOfTier(int tier) const {
    // tierOf gives -1 for a level without a tier, which would index outside `tiers` if passed on
    // to here.
    if (tier < 0 || tier >= TIER_COUNT) return {};
    return tiers[tier];
}

size_t LevelCatalog::size() const { return levels.size(); }

const QuibLevel* LevelCatalog::level(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? nullptr : it->second.level.get();
}

const LevelRates& LevelCatalog::copyRates(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? LevelRates::everyLevel() : *it->second.copyRates;
}

std::string LevelCatalog::levelName(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? std::string() : it->second.name;
}

const char* LevelCatalog::tierName(int tier) {
    static const char* const names[TIER_COUNT] = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};
    return tier >= 0 && tier < TIER_COUNT ? names[tier] : "";
}

std::vector<MD5Hash> LevelCatalog::levelHashes() const {
    std::vector<MD5Hash> out;
    // In hash order, as the map sorts them, not in the order of loading.
    for (const auto& l : levels) out.push_back(l.first);
    return out;
}
