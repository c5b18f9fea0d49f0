#pragma once
// The timing no honest player is refused for: presses that vary by SPREAD
// ticks (sd) or more around a delay of the player's own, whoever held the
// run he is compared with. Every level's rates are at least what such a
// player agrees with another run: exactly, and by one tick.
//
// An interval is the ticks between two of a player's presses; his own delay
// cancels out of it, so the player's interval differs from the plan's by the
// difference of two presses' errors, each a Gaussian rounded to the tick.
// Against a held run pressed at the plan's very ticks (a run learnt from its
// replay, or the plan's owner: the held run's spread is the least there is)
// the two intervals differ by just that difference; against another player
// of any spread they differ more, so agree less. The floor is the former.
class TimingFloor {
public:
    static constexpr double SPREAD = 1.0;
    // The chance that such a player's interval is the held one's exactly.
    static double exact();
    // ... that it is one tick longer or shorter.
    static double byOne();
    // The same for presses of sd `uploader` against a held run of sd
    // `held` (both in ticks; 0: at the plan's ticks): the difference of
    // four rounded Gaussians, two of each.
    static double agreeing(double uploader, double held, int ticksApart);
};
