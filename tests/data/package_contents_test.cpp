// The built data package holds exactly what the program reads, spelled as it
// asks for it, and nothing that would confuse the level browser or hide the
// player's own files.
#include <algorithm>
#include <set>

#include "manifest.h"
#include "package_fixture.h"
#include "packagerules.h"

using namespace datatest;

namespace {

// Expands the manifest lists into full entry paths: two files per font, one per sound variant
// counted from 1, one order file per tier plus the top-level one. Being a set, it folds a path
// listed twice into one.
std::set<std::string> manifestNames() {
    std::set<std::string> names;
    for (const TextureEntry& t : textures()) names.insert(t.path);
    for (const FontEntry& f : fonts()) {
        names.insert("media/fonts/" + f.name + ".fnt");
        names.insert("media/fonts/" + f.name + "_00.png");
    }
    for (const ModelEntry& m : models()) names.insert("media/models/" + m.name + ".qmdl");
    for (const SoundEntry& s : sounds())
        for (int n = 1; n <= s.variants; ++n) names.insert(variantPath(s, n));
    for (const std::string& t : tiers()) names.insert("lev/" + t + "/order.txt");
    names.insert("lev/order.txt");
    return names;
}

// Case-sensitive, and true when the two strings are equal. The size test must come first: with a
// longer tail the unsigned subtraction would wrap round.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

using PackageContents = PackageTest;

TEST_F(PackageContents, HoldsEveryManifestPathSpelledExactly) {
    const std::vector<std::string>& names = package_->getNames();
    std::set<std::string> exact(names.begin(), names.end());
    std::set<std::string> wanted = manifestNames();
    // 140 in total, the closing 7 being six tier order files plus lev/order.txt. A duplicate or
    // dropped manifest entry changes the size, so an empty list cannot let the loop below pass
    // unnoticed.
    EXPECT_EQ(wanted.size(), 61u + 8 + 41 + 19 + 4 + 7);
    for (const std::string& n : wanted) {
        EXPECT_TRUE(exact.count(n)) << "missing or spelled differently: " << n;
        // Being listed is not enough; the entry must also open by the same name.
        EXPECT_TRUE(package_->open(n)) << "cannot be opened: " << n;
    }
}

TEST_F(PackageContents, HoldsNoDirectoryEntryAndNothingForbiddenOrUnexpected) {
    std::set<std::string> wanted = manifestNames();
    int levels = 0;
    for (const std::string& n : package_->getNames()) {
        EXPECT_NE(n.back(), '/') << "directory entry " << n;
        EXPECT_LT(n.size(), 400u) << n;
        EXPECT_FALSE(endsWith(n, ".rep")) << n;
        EXPECT_EQ(n.find("Named Replays"), std::string::npos) << n;
        EXPECT_EQ(n.find("Custom Levels"), std::string::npos) << n;
        EXPECT_EQ(n.find("unnamedreplays"), std::string::npos) << n;
        EXPECT_EQ(n.find("media/music"), std::string::npos) << n;
        // Matched as a suffix, so these names are caught in whatever folder they sit.
        for (const char* f : {"scorecache.dat", "profiles.dat", "config.ini", "Playtest.quib"})
            EXPECT_FALSE(endsWith(n, f)) << n;
        // An empty string means no objection; otherwise the failure output shows the returned
        // text.
        EXPECT_EQ(packageEntryProblem(n), "") << n;
        // Manifest paths stop here, so the tier order files are neither judged nor counted as
        // levels.
        if (wanted.count(n)) continue;
        // Anything else must be a level directly inside one of the six tier folders.
        bool level = false;
        for (const std::string& t : tiers()) {
            std::string prefix = "lev/" + t + "/";
            // The slash search starts just past the prefix. For lev/Noob/Sub/x.quib the prefix is
            // 9 characters long and a slash turns up at index 12, so the entry is not a level.
            if (n.compare(0, prefix.size(), prefix) == 0 && endsWith(n, ".quib") &&
                n.find('/', prefix.size()) == std::string::npos)
                level = true;
        }
        EXPECT_TRUE(level) << "unexpected entry " << n;
        levels += level;
    }
    // A total over all tiers together, not a minimum for each one.
    EXPECT_GE(levels, 6);
}

// Uses plain TEST without the fixture, so the naming rules are checked on literal names and need
// no built package.
TEST(PackageRules, RefuseWhatTheProgramWouldMisread) {
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {
        {"media/textures/poly00.jpg", true},
        {"media/models/Broken Ship/part1.qmdl", true},
        {"lev/order.txt", true},
        {"lev/Noob/order.txt", true},
        {"lev/Noob/First Swing.quib", true},
        {"lev/Noob/", false},                         // directory entry: a nameless level
        {"lev/Noob/Sub/x.quib", false},               // sub-folder in a tier
        {"lev/Custom Levels/x.quib", false},          // not a tier folder
        {"lev/Noob/Playtest.quib", false},
        {"lev/Noob/readme", false},                   // extension-less file is listed
        {"lev/Noob/.hidden.quib", false},
        {"lev/Named Replays/Last Replay.rep", false},
        {"unnamedreplays/0123.rep", false},
        {"scorecache.dat", false},
        {"Profiles.DAT", false},
        {"config.ini", false},
        {"media/music/Noob.ogg", false},
        {"lev/stray.quib", false},
        {"media/../x", false},
        {"a\\b.png", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(packageEntryProblem(c.name).empty(), c.allowed) << c.name;
    // Same limit as in the package walk above, where 399 characters is the longest name that
    // passes.
    EXPECT_FALSE(packageEntryProblem(std::string(400, 'a')).empty());
}
