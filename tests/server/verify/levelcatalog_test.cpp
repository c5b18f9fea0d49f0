// The server's levels: the data package's lev/<Tier>/ folders give the shipped
// levels and their tiers, an operator's folder adds levels of its own, and
// each is found by its identity.
#include <sys/stat.h>

#include <algorithm>

#include "../../engine/core/zip_builder.h"
#include "quiblevel.h"
#include "verify_fixture.h"

using namespace verifytest;

namespace {

// A level of its own for each seed: the file's identity covers its seed.
std::vector<char> levelFile(int seed, MD5Hash& identity) {
    QuibLevel level = shippedLevel("Tutorials/Simple");
    std::vector<char> bytes;
    level.buildFile(seed, bytes, identity);
    return bytes;
}

// Entry names go in exactly as given, so a test controls the folder, the extension and the case
// the catalog sees. The bytes are copied by range, so zeros inside a level file survive the trip
// through std::string.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<char>>>& entries) {
    std::vector<vwtest::ZipEntry> zip;
    for (const auto& e : entries) zip.push_back({e.first, std::string(e.second.begin(), e.second.end())});
    return vwtest::buildZip(path, zip);
}

// Takes both vectors by value, so sorting leaves the caller's untouched. Order is ignored but
// repeats still count: a level listed twice does not equal the same level listed once.
bool sameSet(std::vector<MD5Hash> a, std::vector<MD5Hash> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

class LevelCatalogTest : public vwtest::TempDirTest {
protected:
    std::vector<char> file(int seed, MD5Hash& id) { return levelFile(seed, id); }
    // A failed write ends only this helper, not the test that called it. The identity is set
    // before the write, so it is filled in either way.
    void writeLevel(const std::string& name, int seed, MD5Hash& id) {
        const std::vector<char> bytes = levelFile(seed, id);
        ASSERT_TRUE(writeFile(path(name), std::string(bytes.begin(), bytes.end())));
    }
    LevelCatalog catalog;
};

}  // namespace

TEST_F(LevelCatalogTest, PackageLevelsTakeTheTierOfTheirFolder) {
    // Each identity is filled in by its file() call while the entries below are being built.
    MD5Hash noob, gosu, gosuLower, custom, media, deeper;
    const std::vector<std::pair<std::string, std::vector<char>>> entries = {
        {"lev/Noob/A.quib", file(1, noob)},
        {"lev/Gosu/B.quib", file(2, gosu)},
        {"LEV/gosu/C.QUIB", file(3, gosuLower)},         // entries are found regardless of ASCII case
        {"lev/Custom Levels/D.quib", file(4, custom)},  // not a tier
        {"media/E.quib", file(5, media)},
        {"lev/Noob/more/F.quib", file(6, deeper)},
        {"lev/Noob/order.txt", {'A', '\n'}},
    };
    ASSERT_TRUE(writeZip(path("data.dat"), entries));
    ASSERT_EQ(catalog.load(path("data.dat"), ""), LevelCatalog::LOADED) << catalog.problem();
    // Three of the seven entries count: A, B and C. D's folder is no tier, E lies outside lev/, F
    // is one folder too deep and order.txt is not named as a level. Passing over these four still
    // gives LOADED.
    EXPECT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog.tierOf(noob), 1);
    EXPECT_EQ(catalog.tierOf(gosu), 3);
    EXPECT_EQ(catalog.tierOf(gosuLower), 3);
    EXPECT_TRUE(sameSet(catalog.levelsOfTier(3), {gosu, gosuLower}));
    EXPECT_TRUE(sameSet(catalog.levelsOfTier(1), {noob}));
    for (const MD5Hash& away : {custom, media, deeper}) {
        EXPECT_FALSE(catalog.has(away));
        EXPECT_EQ(catalog.tierOf(away), -1);
    }
    for (int tier : {-1, 0, 2, 4, 5, 6}) EXPECT_TRUE(catalog.levelsOfTier(tier).empty()) << tier;
    // Stops the test on null, since the next line dereferences the pointer.
    ASSERT_NE(catalog.level(gosu), nullptr);
    EXPECT_EQ(catalog.level(gosu)->hash, gosu);
    EXPECT_EQ(catalog.levelName(gosu), "lev/Gosu/B.quib");
}

TEST_F(LevelCatalogTest, APackageThatFailsSaysSoAndKeepsWhatLoaded) {
    MD5Hash good, bad;
    // The identity is that of the whole file, taken before the cut, so the check below asks for
    // the level that Bad.quib would have been.
    std::vector<char> damaged = file(2, bad);
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(writeZip(path("damaged.dat"), {{"lev/Medium/Good.quib", file(1, good)}, {"lev/Medium/Bad.quib", damaged}}));
    ASSERT_TRUE(writeZip(path("empty.dat"), {{"media/readme.txt", {'x'}}}));
    ASSERT_TRUE(writeFile(path("not a zip.dat"), "plain text"));

    // One unreadable entry decides the result of the whole load, yet the good level beside it
    // stays available.
    EXPECT_EQ(catalog.load(path("damaged.dat"), ""), LevelCatalog::DAMAGED_PACKAGE);
    EXPECT_NE(catalog.problem().find("Bad.quib"), std::string::npos) << catalog.problem();
    EXPECT_TRUE(catalog.has(good));
    EXPECT_FALSE(catalog.has(bad));

    // A new catalog for each case, so that no result or level carries over from an earlier load.
    LevelCatalog empty, missing, plain;
    // A zip that opens but holds no level counts as damaged; a path with no file, or a file that
    // is no zip, counts as no package.
    EXPECT_EQ(empty.load(path("empty.dat"), ""), LevelCatalog::DAMAGED_PACKAGE);
    EXPECT_EQ(missing.load(path("nowhere.dat"), ""), LevelCatalog::NO_PACKAGE);
    EXPECT_EQ(plain.load(path("not a zip.dat"), ""), LevelCatalog::NO_PACKAGE);
    EXPECT_FALSE(plain.problem().empty());
    EXPECT_EQ(plain.size(), 0u);
}

TEST_F(LevelCatalogTest, OperatorLevelsJoinWithoutATierUnlessInATierFolder) {
    MD5Hash shipped, top, zesty, copyOfShipped, nested, damagedId;
    ASSERT_TRUE(writeZip(path("data.dat"), {{"lev/Gosu/Shipped.quib", file(1, shipped)}}));
    // mkdir makes one folder at a time, so parents come first.
    ASSERT_EQ(mkdir(path("extra").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("extra/Zesty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("extra/Zesty/deeper").c_str(), 0755), 0);
    writeLevel("extra/Mine.quib", 2, top);
    writeLevel("extra/Zesty/Stormy.quib", 3, zesty);
    writeLevel("extra/Again.quib", 1, copyOfShipped);  // the shipped level once more
    writeLevel("extra/Zesty/deeper/Lost.quib", 4, nested);
    // The content is a whole level, so only the file's name can keep it out.
    writeLevel("extra/notes.txt", 5, damagedId);  // not a level's name: not read
    ASSERT_TRUE(writeFile(path("extra/Broken.quib"), "QUIB and no more"));

    EXPECT_EQ(catalog.load(path("data.dat"), path("extra")), LevelCatalog::DAMAGED_LEVEL);
    EXPECT_NE(catalog.problem().find("Broken.quib"), std::string::npos) << catalog.problem();
    // Shipped, Mine and Stormy. Again has the identity of Shipped and adds nothing, Lost is a
    // folder too deep, notes.txt is not read and Broken fails.
    EXPECT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog.tierOf(top), -1);
    EXPECT_TRUE(catalog.has(top));
    EXPECT_EQ(catalog.tierOf(zesty), 4);
    EXPECT_TRUE(catalog.levelsOfTier(4).empty()) << "a tier's levels to unlock are the shipped ones";
    EXPECT_EQ(copyOfShipped, shipped);
    EXPECT_EQ(catalog.tierOf(shipped), 3) << "a shipped level stays shipped";
    EXPECT_EQ(catalog.levelsOfTier(3).size(), 1u);
    EXPECT_FALSE(catalog.has(nested));
    EXPECT_FALSE(catalog.has(damagedId));

    LevelCatalog noFolder;
    EXPECT_EQ(noFolder.load("", path("no such folder")), LevelCatalog::NO_FOLDER);
}

#ifdef VW_DATA_DAT
TEST(ShippedLevelCatalog, TheBuiltPackageHoldsEveryShippedLevelInItsTier) {
    LevelCatalog catalog;
    ASSERT_EQ(catalog.load(VW_DATA_DAT, ""), LevelCatalog::LOADED) << catalog.problem();
    size_t total = 0;
    for (int tier = 0; tier < LevelCatalog::TIER_COUNT; ++tier) {
        SCOPED_TRACE(LevelCatalog::tierName(tier));
        const std::set<std::string> sources = levelrun::levelNames(kLevelRoot, LevelCatalog::tierName(tier));
        const std::vector<MD5Hash> ids = catalog.levelsOfTier(tier);
        EXPECT_EQ(ids.size(), sources.size());
        // Without this, a tier empty in both the package and the sources would pass the size check
        // as 0 == 0.
        EXPECT_FALSE(ids.empty());
        for (const MD5Hash& id : ids) {
            EXPECT_EQ(catalog.tierOf(id), tier);
            const std::string name = catalog.levelName(id);
            const std::string prefix = std::string("lev/") + LevelCatalog::tierName(tier) + "/";
            ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
            // The 5 is the length of ".quib": for "lev/Noob/A.quib", 15 characters less a prefix
            // of 9 less 5 leaves the 1 character "A".
            EXPECT_TRUE(sources.count(name.substr(prefix.size(), name.size() - prefix.size() - 5))) << name;
        }
        total += ids.size();
    }
    // A level held without a tier would be in size() but in no tier's list, and so make the two
    // differ.
    EXPECT_EQ(catalog.size(), total);
}
#endif
