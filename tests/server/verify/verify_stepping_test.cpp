// The verifier's ship (ShipRun: its own sound sink, beam-sound block and ODE
// threading implementation) must step exactly as the game's ship steps in
// Game::tick, bit for bit, or genuine replays recorded by the game would drift.
#include <cstring>

#include "game.h"
#include "objectsoundsink.h"
#include "shiprun.h"
#include "verify_fixture.h"

using namespace verifytest;

namespace {

bool sameBits(const PlayerState& a, const PlayerState& b) {
    const float x[6] = {a.position.x, a.position.y, a.velocity.x, a.velocity.y, a.rotation, a.rotationVelocity};
    const float y[6] = {b.position.x, b.position.y, b.velocity.x, b.velocity.y, b.rotation, b.rotationVelocity};
    return std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace

TEST(VerifyStepping, TheVerifiersShipStepsAsTheGamesShip) {
    for (const char* id : {"Gosu/Bone Caverns", "Psycho/Inverted Spire"}) {
        SCOPED_TRACE(id);
        const QuibLevel source = shippedLevel(id);
        const std::vector<uint8_t> keys = levelrun::runKeys(winningRuns().at(id));

        // The game's way: a ship in a world with ODE's default threading, the
        // buttons set, the tick recorded (with write-back) and the ship stepped.
        SilentSoundSink quiet;
        setObjectSoundSink(&quiet);
        QuibLevel gameLevel = source;
        Player game;
        game.soundEnabled = false;
        game.reset();
        game.ship.setPos(gameLevel.getStart());
        game.unPause();
        Replay gameReplay;
        std::vector<PlayerState> gameStates;
        for (uint8_t k : keys) {
            if (game.playState != Player::PLAYING) break;
            PlayerState s;
            s.keyBits = k;
            game.setPlayerState(s);
            recordLiveTick(game, gameReplay);
            game.update(gameLevel, GAME_TICK);
            gameStates.push_back(game.getPlayerState());
        }
        setObjectSoundSink(nullptr);
        ASSERT_EQ(game.playState, Player::WON);

        ShipRun run(source);
        Replay replay;
        size_t tick = 0;
        for (uint8_t k : keys) {
            if (!run.playing()) break;
            run.step(k, &replay);
            ASSERT_LT(tick, gameStates.size());
            ASSERT_TRUE(sameBits(run.ship().getPlayerState(), gameStates[tick])) << "tick " << tick;
            ++tick;
        }
        EXPECT_EQ(tick, gameStates.size());
        EXPECT_EQ(run.ship().tickCount, game.tickCount);
    }
}
