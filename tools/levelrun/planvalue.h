#pragma once
// How a look-ahead ranks a key plan played on a copy of the game: a plan that
// wins is best, the sooner the better; one in which the ship dies is worst,
// the later the less bad; the others by how far the ship is left from winning
// (Waypoints::remaining), taken half at the plan's end and half at the nearest
// the ship came on the way (a swing that reaches towards the target is worth
// something even when it ends swinging back), less what health it lost.
namespace levelrun {
namespace planvalue {

// ticks: into the plan when it was won or lost.
inline float won(int ticks) { return 1e6f - ticks; }
inline float died(int ticks) { return -1e6f + ticks; }

// Path length that one whole health is worth.
constexpr float kHealthWeight = 20;
constexpr float kEndWeight = 0.5f;

inline float unfinished(float remainingAtEnd, float nearestRemaining, float healthGained) {
    return -(kEndWeight * remainingAtEnd + (1 - kEndWeight) * nearestRemaining) +
           kHealthWeight * healthGained;
}

}  // namespace planvalue
}  // namespace levelrun
