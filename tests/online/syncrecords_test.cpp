// Score syncs against the loopback server never cost the player his own
// scores or replay files, whatever the server's lists say.
#include <fstream>
#include <sstream>

#include "online_fixture.h"
#include "replay.h"

using namespace vwtest;

namespace {

class SyncRecordsTest : public OnlineTest {};

std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(SyncRecordsTest, ThePlayersOwnBestSurvivesEveryList) {
    const MD5Hash level = hashOf("level");
    const PlayerProfile& me = addCurrentPlayer("Ann", 1);
    ASSERT_TRUE(createDirectories("unnamedreplays"));
    Replay won;
    PlayerState st;
    for (int t = 0; t < 30; ++t) won.addTick(st, false);
    won.levelHash = level;
    won.playerGUID = me.GUID;
    won.time = 6000;
    won.completed = true;
    ASSERT_TRUE(won.save("unnamedreplays/", true));
    const std::string file = "unnamedreplays/" + won.replayHash.getString() + ".rep";
    const std::string bytes = fileBytes(file);
    cache().addScoreFromReplay(won, "");

    // The lists of four syncs in a row: his score comes back; ten faster
    // players push it off the list; a stranger's score names his replay and
    // five forged scores carry his identity; the stranger's score is gone.
    Body tenFaster = Body().i32(2).i32(1).hash(level).i32(10);
    for (int i = 0; i < 10; ++i) tenFaster.i32(1000 + i).hash(hashOf("p" + std::to_string(i))).hash(hashOf("r" + std::to_string(i)));
    Body forged = Body().i32(2).i32(1).hash(level).i32(6).i32(3000).hash(hashOf("zed")).hash(won.replayHash);
    for (int i = 0; i < 5; ++i) forged.i32(100 + i).hash(me.GUID).hash(hashOf("f" + std::to_string(i)));
    const std::vector<std::string> lists = {
        Body().i32(2).i32(1).hash(level).i32(1).i32(6000).hash(me.GUID).hash(won.replayHash).bytes,
        tenFaster.bytes, forged.bytes, tenFaster.bytes};
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE("sync " + std::to_string(i));
        const std::string body = lists[i];
        serve([body](const ReceivedRequest&) { return ok(body); });
        downloadScores();
        EXPECT_FALSE(failed()) << status();
        int mine = 0;
        bool best = false;
        for (const LevelScore& s : cache().levels[level].scores) {
            if (s.playerGUID != me.GUID) continue;
            ++mine;
            best = s.replayHash == won.replayHash && s.time == 6000 && (s.flags & LevelScore::LOCAL_REPLAY);
        }
        EXPECT_EQ(mine, 1);
        EXPECT_TRUE(best);
        EXPECT_EQ(fileBytes(file), bytes);
    }
}

}  // namespace
