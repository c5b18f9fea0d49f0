// Start-up reads the profiles before the score cache: a cache that has to be
// rebuilt is pruned at once, and the prune must know this machine's players.
#include <string>
#include <vector>

#include "md5hash.h"
#include "profilemanager.h"
#include "replay.h"
#include "shell_fixture.h"
#include "startuprecords.h"

namespace {

using apptest::ShellTest;

class StartupRecordsTest : public ShellTest {};

// A local player's won replays survive a rebuild of the cache: with the profile
// list unread, the player would count as a stranger (one score kept) and the
// other replay files would be deleted.
TEST_F(StartupRecordsTest, ProfilesAreReadBeforeTheCacheIsRebuilt) {
    PlayerProfile bob;
    bob.name = "bob";
    bob.buildGUID();
    {
        ProfileManager saved;
        saved.profiles = {saved.defaultProfile, bob};
        ASSERT_TRUE(saved.save("profiles.dat"));
    }
    MD5Hash level;
    level.setPlainText("a level", 7);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        Replay r;
        PlayerState s;
        for (int t = 0; t < 20 + i; ++t) r.addTick(s, false);
        r.levelHash = level;
        r.playerGUID = bob.GUID;
        r.time = 1000 + i;
        r.completed = true;
        ASSERT_TRUE(r.save("unnamedreplays/", true));
        files.push_back("unnamedreplays/" + r.replayHash.getString() + ".rep");
    }
    ASSERT_FALSE(fileExists("scorecache.dat"));

    loadPlayerRecords(*globalResources());

    EXPECT_TRUE(globalResources()->profileManager.profileExists(bob.GUID));
    ASSERT_EQ(globalResources()->levelHashTable.levels.count(level), 1u);
    EXPECT_EQ(globalResources()->levelHashTable.levels.at(level).scores.size(), 3u);
    for (const std::string& f : files) EXPECT_TRUE(fileExists(f)) << f;
}

}  // namespace
