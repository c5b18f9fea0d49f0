// What the copy rule reads of a run is what the ship acted on: random edits of
// a shipped run's keys that leave every state of the game's own simulation as
// it was read exactly as the run does, and an edit that moves the ship in any
// way reads otherwise. Shipped runs of a tutorial, one with the Thruster
// (its Up thrusts), a middle tier and the longest of all.
#include <random>

#include "game.h"
#include "keychanges.h"
#include "shiprun.h"
#include "verify_fixture.h"

using namespace verifytest;

namespace {

// What the ship is after a tick: everything an attempt's later ticks, its
// replay's stored states and its drawing go by.
struct ShipSnapshot {
    PlayerState state;
    int grappleState;
    float grappleLength;
    size_t ropeCorners;
    float health;
    int playState, tickCount, coinsLeft;
    bool operator==(const ShipSnapshot& o) const {
        return state.position == o.state.position && state.velocity == o.state.velocity &&
               state.rotation == o.state.rotation && state.rotationVelocity == o.state.rotationVelocity &&
               grappleState == o.grappleState && grappleLength == o.grappleLength && ropeCorners == o.ropeCorners &&
               health == o.health && playState == o.playState && tickCount == o.tickCount &&
               coinsLeft == o.coinsLeft;
    }
};

struct Played {
    std::vector<ShipSnapshot> ticks;  // through the attempt's end
    std::vector<uint8_t> reading;     // KeyChanges::encode of what the ship acted on
    bool won = false;
};

// Plays keys as the live game records them (each full state written back, as
// verification takes it on), reading each tick's acted keys as verification does.
Played play(const QuibLevel& level, const std::vector<uint8_t>& keys) {
    Played p;
    ShipRun run(level);
    Replay record;
    KeyChanges changes;
    for (size_t t = 0; t < keys.size() && run.playing(); ++t) {
        run.step(keys[t], &record);
        changes.addTick(static_cast<int>(t), run.ship().actedKeys);
        const Player& s = run.ship();
        p.ticks.push_back({s.getPlayerState(), s.grappleState, s.grappleLength, s.attachPoints.size(), s.health,
                           s.playState, s.tickCount, run.level().countObjects(2)});
    }
    p.won = run.ship().playState == Player::WON;
    p.reading = changes.encode();
    return p;
}

// One random edit: a key (or Left and Right together) added, taken away or
// flipped over a span of 1 to 40 ticks up to the win, changing some tick's keys.
std::vector<uint8_t> edited(const std::vector<uint8_t>& keys, size_t lastTick, std::mt19937& rng) {
    const uint8_t kinds[] = {PlayerState::KEY_BIT_FIRE, PlayerState::KEY_BIT_DOWN, PlayerState::KEY_BIT_UP,
                             PlayerState::KEY_BIT_LEFT, PlayerState::KEY_BIT_RIGHT,
                             PlayerState::KEY_BIT_LEFT | PlayerState::KEY_BIT_RIGHT};
    for (;;) {
        std::vector<uint8_t> out = keys;
        const uint8_t bits = kinds[rng() % 6];
        const int how = static_cast<int>(rng() % 3);
        const size_t from = rng() % (lastTick + 1), to = std::min(lastTick + 1, from + 1 + rng() % 40);
        for (size_t t = from; t < to; ++t)
            out[t] = static_cast<uint8_t>(how == 0 ? out[t] | bits : how == 1 ? out[t] & ~bits : out[t] ^ bits);
        if (out != keys) return out;
    }
}

class ActedKeysTest : public VerifyTest {};

TEST_F(ActedKeysTest, EditsThatMoveNothingReadTheSameAndEditsThatMoveTheShipDoNot) {
    const struct {
        const char* id;
        int edits;
    } runs[] = {{"Tutorials/Hook", 300},
                {"Tutorials/Takeoff", 150},  // the Thruster: Up thrusts
                {"Medium/Spike Gallery", 150},
                {"Psycho/Madhouse", 60}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.id);
        const QuibLevel level = shippedLevel(r.id);
        const std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(r.id));
        const Played owner = play(level, keys);
        ASSERT_TRUE(owner.won);
        std::mt19937 rng(74);
        int unmoved = 0, moved = 0;
        for (int e = 0; e < r.edits; ++e) {
            const Played copy = play(level, edited(keys, owner.ticks.size() - 1, rng));
            if (copy.ticks == owner.ticks) {
                ++unmoved;
                EXPECT_EQ(copy.reading, owner.reading) << "edit " << e << " moved nothing";
            } else {
                ++moved;
                EXPECT_NE(copy.reading, owner.reading) << "edit " << e << " moved the ship";
            }
        }
        // Both kinds were tried, each many times.
        EXPECT_GE(unmoved, 15);
        EXPECT_GE(moved, 15);
    }
}

// Verification reads a replay the same way: the owner's recorded run and a
// recording with presses the ship never acts on (Fire held on after each
// shot, Down and Up where they move nothing, Left with Right) give the
// verified run the same reading, though their keys differ on many ticks.
TEST_F(ActedKeysTest, VerificationReadsARecordingByWhatTheShipActedOn) {
    const char* id = "Medium/Spike Gallery";
    const QuibLevel level = addLevel(shippedLevel(id), "gallery");
    loadCatalog();
    const std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(id));
    const Played owner = play(level, keys);
    // Presses added at ticks spread over the run, each kept where it leaves
    // every state as it was.
    const uint8_t kinds[] = {PlayerState::KEY_BIT_FIRE, PlayerState::KEY_BIT_DOWN, PlayerState::KEY_BIT_UP,
                             PlayerState::KEY_BIT_LEFT | PlayerState::KEY_BIT_RIGHT};
    std::vector<uint8_t> padded = keys;
    int added = 0;
    for (size_t t = 1, n = 0; t < owner.ticks.size(); t += 17, ++n) {
        std::vector<uint8_t> tried = padded;
        tried[t] |= kinds[n % 4];
        if (tried[t] == padded[t] || play(level, tried).ticks != owner.ticks) continue;
        padded = tried;
        ++added;
    }
    ASSERT_GE(added, 20);
    const VerifyResult ownersRun = verifyReplay(bytesOf(recordWin(level, id).file), catalog);
    const RecordedAttempt copy = recordAttempt(level, padded, "Cop", playerId("Cop"), 9);
    const VerifyResult copiedRun = verifyReplay(bytesOf(copy.file), catalog);
    ASSERT_EQ(ownersRun.outcome, VerifyOutcome::Verified);
    ASSERT_EQ(copiedRun.outcome, VerifyOutcome::Verified);
    EXPECT_EQ(copiedRun.timeMs, ownersRun.timeMs);
    EXPECT_EQ(ownersRun.keyChanges, owner.reading);
    EXPECT_EQ(copiedRun.keyChanges, ownersRun.keyChanges);
}

}  // namespace
