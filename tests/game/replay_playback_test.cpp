// A scripted live run recorded into a replay, saved, loaded and played back
// must give the same ship state on every tick, bit for bit, and the same outcome.
#include <vector>

#include "replay.h"
#include "ship_fixture.h"
#include "temp_dir_test.h"

using namespace shiptest;
using V2 = Qor::Vector2<float>;

namespace {

// A cave with a ceiling to swing from, a corner to wrap around, coins and an exit.
std::string caveLevel() {
    return block(-6, 2.2f, 6, 3) + block(0.4f, 1.0f, 2.0f, 1.8f) + block(-6, -3, 6, -2) +
           object("Start", 0, 0) + object("Coin", 1.0f, -0.4f) + object("Coin", -1.2f, -0.5f) +
           object("Thruster", -0.5f, -0.3f) + object("Exit", 3.5f, -1.5f);
}

// Fire, swing both ways, reel, let go, thrust about and fire again.
const std::vector<Step> kScript = {
    {1, FIRE}, {30, FIRE}, {40, RIGHT}, {30, NONE}, {50, LEFT}, {20, LEFT | UP}, {40, RIGHT | DOWN},
    {25, NONE}, {1, FIRE}, {10, NONE}, {30, UP | LEFT}, {40, UP}, {20, RIGHT}, {1, FIRE},
    {60, FIRE | RIGHT}, {80, NONE}, {1, FIRE}, {120, RIGHT | UP},
};

struct Outcome {
    int playState, tickCount, coinsLeft;
    float health;
};

class ReplayPlaybackTest : public vwtest::TempDirTest {
protected:
    SoundRecorder sounds;
    void SetUp() override {
        TempDirTest::SetUp();
        setObjectSoundSink(&sounds);
    }
    void TearDown() override {
        setObjectSoundSink(nullptr);
        TempDirTest::TearDown();
    }
};

}  // namespace

TEST_F(ReplayPlaybackTest, PlaybackFollowsTheLiveRunBitForBit) {
    // Live: the game reads the buttons, records the state, and on the ticks where
    // the replay keeps a full state it writes that stored (rounded) state back
    // into the ship, exactly as playback will apply it.
    QuibLevel liveLevel = levelFromText(caveLevel());
    Player live;
    live.ship.setPos(liveLevel.getStart());
    Replay recording;
    recording.reset();
    std::vector<PlayerState> liveStates;
    int fullTicks = 0;
    for (const Step& step : kScript) {
        for (int i = 0; i < step.ticks && live.playState == Player::PLAYING; ++i) {
            PlayerState keys;
            keys.keyBits = step.keys;
            live.setPlayerState(keys);  // stands in for the keyboard
            const int tickNum = recording.numTicks;
            recording.addTick(live.getPlayerState(), false);
            const ReplayTick& last = recording.keyTicks.back();
            if (last.tickNum == tickNum && last.fullData) {
                PlayerState stored;
                stored.keyBits = last.keystate;
                stored.hasPhysics = 1;
                stored.position = last.pos;
                stored.velocity = last.vel;
                stored.rotation = last.rot;
                stored.rotationVelocity = last.rotVel;
                live.setPlayerState(stored);
                ++fullTicks;
            }
            liveStates.push_back(live.getPlayerState());
            live.update(liveLevel, kTick);
        }
    }
    ASSERT_GE(fullTicks, 3) << "the run must cross several full-state ticks";
    const Outcome liveOutcome{live.playState, live.tickCount, liveLevel.countObjects(2), live.health};

    ASSERT_TRUE(recording.save(path("run.rep"), false));
    Replay loaded;
    loaded.load(path("run.rep"));
    ASSERT_EQ(loaded.loadStatus, 0);
    ASSERT_EQ(loaded.numTicks, static_cast<int>(liveStates.size()));

    QuibLevel playLevel = levelFromText(caveLevel());
    Player played;
    played.ship.setPos(playLevel.getStart());
    int tick = 0;
    while (loaded.currentTick < loaded.numTicks) {
        played.setPlayerState(loaded.getNextTick());
        ASSERT_TRUE(sameState(played.getPlayerState(), liveStates[tick])) << "tick " << tick;
        played.update(playLevel, kTick);
        ++tick;
    }
    EXPECT_EQ(played.playState, liveOutcome.playState);
    EXPECT_EQ(played.tickCount, liveOutcome.tickCount);
    EXPECT_EQ(playLevel.countObjects(2), liveOutcome.coinsLeft);
    EXPECT_EQ(played.health, liveOutcome.health);
}

// Playback puts a full state into the ship on its own tick only, every 120 ticks:
// those are the ticks on which live recording must write the state back.
TEST_F(ReplayPlaybackTest, FullStateIsAppliedOnlyOnItsOwnTick) {
    QuibLevel level = levelFromText(caveLevel());
    Player ship;
    ship.ship.setPos(level.getStart());
    Replay r;
    r.reset();
    for (int i = 0; i < 300; ++i) {
        r.addTick(ship.getPlayerState(), false);
        ship.update(level, kTick);
    }
    std::vector<int> applied;
    for (int i = 0; i < 300; ++i)
        if (r.getNextTick().hasPhysics) applied.push_back(i);
    EXPECT_EQ(applied, (std::vector<int>{119, 239}));
}
