// The shipped levels: every tier folder holds loadable levels, each listed in
// its order file, with a start, an exit and an identity of its own, and only
// objects a player can see for what they are.
#include <iterator>
#include <set>
#include <sstream>

#include "default_key_bindings.h"
#include "editor.h"
#include "levelorderer.h"
#include "leveltext.h"
#include "manifest.h"
#include "package_fixture.h"
#include "quiblevel.h"

using namespace datatest;

namespace {

// "order.txt" lines exactly as the level browser cuts them.
std::vector<std::string> orderLines(const std::string& text) { return LevelOrderer::splitLines(text); }

// The objects of a level that the editor does not offer, named with their
// place. Those the editor leaves out (Black Hole, White Hole, the unused type)
// are drawn as the same thin wire square: a player cannot tell what they are.
std::vector<std::string> unofferedObjects(const QuibLevel& level) {
    const std::set<int> offered(std::begin(enabledObjects), std::end(enabledObjects));
    std::vector<std::string> found;
    for (const QuibObject& o : level.objects)
        if (!offered.count(o.type)) {
            std::ostringstream s;
            s << '"' << QuibObject::getName(o.type) << "\" at " << o.x << " " << o.y;
            found.push_back(s.str());
        }
    return found;
}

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

TEST(LevelObjects, OnlyTheEditorsObjectsPass) {
    const std::string rock = "polygon\n -4 -4\n 4 -4\n 4 4\n -4 4\nend\nobject Start 0 0\nobject Exit 1 0\n";
    const struct {
        std::string objects;
        std::vector<std::string> refused;
    } cases[] = {
        {"object Coin 1 1\nobject \"Spike Ball\" -1 1\nobject \"Gravity Off\" 2 2\nobject Thruster 0 2\n",
         {}},
        {"object \"Black Hole\" 1.5 2\n", {"\"Black Hole\" at 1.5 2"}},
        {"object Coin 1 1\nobject \"White Hole\" -1 -2\n", {"\"White Hole\" at -1 -2"}},
        {"object UNUSED 0 3\nobject 200 1 1\n", {"\"UNUSED\" at 0 3", "\"UNUSED\" at 1 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        QuibLevel level;
        std::string error;
        ASSERT_TRUE(parseLevelText(rock + c.objects, level, error)) << error;
        EXPECT_EQ(unofferedObjects(level), c.refused);
    }
}

TEST_F(Levels, EveryObjectIsOneTheEditorOffers) {
    for (const std::string& tier : tiers()) {
        const std::string prefix = "lev/" + tier + "/";
        for (const std::string& f : orderLines(bytes(prefix + "order.txt"))) {
            Qor::SmartPtr<Qor::ReadFile> file = package_->open(prefix + f);
            QuibLevel level;
            if (!file || level.load(file.get()) != QuibLevel::LOAD_OK) continue;  // refused above
            const std::vector<std::string> refused = unofferedObjects(level);
            std::string list;
            for (const std::string& o : refused) list += "\n  " + o;
            EXPECT_TRUE(refused.empty()) << tier << "/" << f << " holds " << refused.size()
                                         << " objects the editor does not offer:" << list;
        }
    }
}
