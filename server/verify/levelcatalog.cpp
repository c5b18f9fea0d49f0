#include "levelcatalog.h"

#include "quiblevel.h"

LevelCatalog::LevelCatalog() : tiers(TIER_COUNT) {}
LevelCatalog::~LevelCatalog() = default;

int LevelCatalog::load(const std::string& dataPackagePath, const std::string& extraFolder) {
    (void)dataPackagePath;
    (void)extraFolder;
    return LOADED;
}

bool LevelCatalog::has(const MD5Hash& levelHash) const { return levels.count(levelHash) != 0; }

int LevelCatalog::tierOf(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? -1 : it->second.tier;
}

std::vector<MD5Hash> LevelCatalog::levelsOfTier(int tier) const {
    if (tier < 0 || tier >= TIER_COUNT) return {};
    return tiers[tier];
}

size_t LevelCatalog::size() const { return levels.size(); }

const QuibLevel* LevelCatalog::level(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? nullptr : it->second.level.get();
}

std::string LevelCatalog::levelName(const MD5Hash& levelHash) const {
    auto it = levels.find(levelHash);
    return it == levels.end() ? std::string() : it->second.name;
}

const char* LevelCatalog::tierName(int tier) {
    static const char* const names[TIER_COUNT] = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};
    return tier >= 0 && tier < TIER_COUNT ? names[tier] : "";
}
