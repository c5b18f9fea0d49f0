// The shipped levels: every tier folder holds loadable levels, each listed in
// its order file, with a start, an exit and an identity of its own.
#include <set>
#include <sstream>

#include "levelorderer.h"
#include "manifest.h"
#include "package_fixture.h"
#include "quiblevel.h"

using namespace datatest;

namespace {

// "order.txt" lines exactly as the level browser cuts them.
std::vector<std::string> orderLines(const std::string& text) { return LevelOrderer::splitLines(text); }

}  // namespace

using Levels = PackageTest;

TEST_F(Levels, TiersAreListedInOrder) {
    EXPECT_EQ(orderLines(bytes("lev/order.txt")), tiers());
}

TEST_F(Levels, EveryTierHoldsListedPlayableLevelsWithDistinctIdentities) {
    std::set<std::string> identities;
    for (const std::string& tier : tiers()) {
        SCOPED_TRACE(tier);
        std::string prefix = "lev/" + tier + "/";
        std::set<std::string> files;
        for (const std::string& n : package_->getNames())
            if (n.compare(0, prefix.size(), prefix) == 0 && n != prefix + "order.txt") files.insert(n.substr(prefix.size()));
        ASSERT_FALSE(files.empty()) << "each tier folder holds at least one level";
        std::vector<std::string> order = orderLines(bytes(prefix + "order.txt"));
        // Levels missing from order.txt would always be locked.
        EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), files);
        EXPECT_EQ(order.size(), files.size()) << "no duplicate lines";
        for (const std::string& f : files) {
            SCOPED_TRACE(f);
            Qor::SmartPtr<Qor::ReadFile> file = package_->open(prefix + f);
            ASSERT_TRUE(file);
            QuibLevel level;
            ASSERT_EQ(level.load(file.get()), QuibLevel::LOAD_OK);
            EXPECT_GE(level.countObjects(4), 1) << "a Start";
            EXPECT_GE(level.countObjects(1), 1) << "an Exit";
            for (const QuibPolygon& p : level.polygons) EXPECT_GE(p.vertices.size(), 3u);
            EXPECT_TRUE(identities.insert(level.hash.getString()).second) << "identity shared with another level";
        }
    }
}
