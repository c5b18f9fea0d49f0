// LIBS: vw_game vw_level vw_records vw_audio vw_core
// Headless ship ticks per second: the ship swings, reels and re-fires in a cave
// of about 500 vertices. Prints the figures; the goal is 50,000 ticks per second.
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_cave.h"
#include "leveltext.h"
#include "player.h"
#include "quiblevel.h"

namespace {

// Swing while attached; re-fire (with a release in between) whenever the beam is in.
uint8_t keysFor(int t, const Player& ship) {
    enum { UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, FIRE = 16 };
    // The beam is idle: FIRE is down on odd ticks and up on even ones, which gives a fresh press
    // every second tick.
    if (ship.grappleState == Player::GRAPPLE_IDLE) return (t % 2) ? FIRE : 0;
    // Four phases of 60 ticks, a second each, taken from the run's tick count and not from the
    // moment the beam caught: t = 370 gives c = 130, so RIGHT and DOWN.
    const int c = t % 240;
    if (c < 60) return RIGHT;
    if (c < 120) return LEFT | UP;
    if (c < 180) return RIGHT | DOWN;
    return LEFT;
}

}  // namespace

int main() {
    dInitODE2(0);
    bench::Silent silent;
    setObjectSoundSink(&silent);

    QuibLevel level;
    if (!bench::loadCave(level, 496, 6, 0.3, 12, 4)) return 1;
    size_t vertices = 0;
    for (const auto& p : level.polygons) vertices += p.vertices.size();

    const float dt = 0.016666668f;
    const int ticks = 300000;
    int attachedTicks = 0, wraps = 0, restarts = 0;
    Player* ship = new Player;
    ship->soundEnabled = false;
    ship->ship.setPos(level.getStart());

    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t) {
        PlayerState s;
        s.keyBits = keysFor(t, *ship);
        ship->setPlayerState(s);
        const size_t before = ship->attachPoints.size();
        ship->update(level, dt);
        if (ship->grappleState == Player::GRAPPLE_ATTACHED) ++attachedTicks;
        // Growth from 0 to 1 point is the beam catching, so before > 0 leaves it out; 1 to 2 is a
        // wrap. Two points gained in one tick count once.
        if (ship->attachPoints.size() > before && before > 0) ++wraps;
        // A ship that has left PLAYING is replaced at the start, so the remaining ticks measure a
        // live ship; making the new one falls inside the timed span.
        if (ship->playState != Player::PLAYING) {
            delete ship;
            ship = new Player;
            ship->soundEnabled = false;
            ship->ship.setPos(level.getStart());
            ++restarts;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    delete ship;

    std::printf("level vertices:      %zu\n", vertices);
    std::printf("ticks:               %d\n", ticks);
    std::printf("seconds:             %.3f\n", secs);
    std::printf("ticks per second:    %.0f\n", ticks / secs);
    std::printf("times real time:     %.0f\n", ticks / secs * dt);
    std::printf("ticks attached:      %.1f%%\n", 100.0 * attachedTicks / ticks);
    std::printf("rope wraps:          %d\n", wraps);
    std::printf("restarts:            %d\n", restarts);
    // The sink is a local of main, so it is unset before that object goes.
    setObjectSoundSink(nullptr);
    dCloseODE();
    return 0;
}
