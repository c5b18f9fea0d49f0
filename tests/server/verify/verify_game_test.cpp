// A replay saved by the real game, live, is verified. The game steps in
// frames: a frame of several ticks (a slow machine, a stall) goes on ticking
// once the ship has won, and the replay and its time keep those ticks.
#include "../../game/game_fixture.h"
#include "default_key_bindings.h"
#include "shiprun.h"
#include "verify_fixture.h"

using namespace verifytest;

namespace {

class VerifyGameTest : public gametest::GameTest {};

}  // namespace

TEST_F(VerifyGameTest, TheGamesOwnWonReplayIsVerifiedWhateverItsFrames) {
    const char* id = "Tutorials/2 Coins";
    const std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(id));
    QuibLevel source = shippedLevel(id);
    ASSERT_TRUE(createDirectories("lev/Tutorials"));
    ASSERT_EQ(source.save("lev/Tutorials/Two Coins.quib"), 0);
    // The tick the ship wins on, stepped alone.
    int winTick = 0;
    {
        ShipRun run(source);
        for (uint8_t k : keys)
            if (run.playing()) run.step(k);
        ASSERT_EQ(run.ship().playState, Player::WON);
        winTick = run.ticks() - 1;
    }
    LevelCatalog catalog;
    ASSERT_EQ(catalog.load("", "lev"), LevelCatalog::LOADED) << catalog.problem();

    // Extra ticks run after the win in the frame the win falls in.
    for (int extra : {0, 1, 6}) {
        SCOPED_TRACE("ticks after the win in its frame: " + std::to_string(extra));
        Game game;
        game.soundEnabled = false;
        game.playLevel("lev/Tutorials/Two Coins.quib", false);
        ASSERT_EQ(game.level.loadResult, QuibLevel::LOAD_OK);
        finishCountdown(game);
        // One tick a frame, then the last frame holds the keys of the win's
        // tick from where they last changed.
        int lastFrame = winTick;
        while (lastFrame > 0 && keys[static_cast<size_t>(lastFrame - 1)] == keys[static_cast<size_t>(winTick)] &&
               winTick - lastFrame < 3)
            --lastFrame;
        for (int t = 0; t < lastFrame && !game.levelOver; ++t) {
            holdKeyBits(keys[static_cast<size_t>(t)]);
            runTicks(game, 1);
        }
        holdKeyBits(keys[static_cast<size_t>(winTick)]);
        runTicks(game, winTick - lastFrame + 1 + extra);
        holdKeyBits(0);
        ASSERT_TRUE(game.levelOver && game.won);
        ASSERT_EQ(game.replay.numTicks, winTick + 1 + extra);

        const std::string saved = levelrun::readText("lev/Named Replays/Last Replay.rep");
        const VerifyResult r = verifyReplay(std::vector<uint8_t>(saved.begin(), saved.end()), catalog);
        EXPECT_EQ(r.outcome, VerifyOutcome::Verified) << r.reason;
        EXPECT_EQ(r.timeMs, game.timeMs);
        EXPECT_EQ(r.drift.position, 0);
    }
}
