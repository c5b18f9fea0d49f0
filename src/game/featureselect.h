#pragma once
// Debug switches for the game's drawing and physics steps, flipped with the
// digit keys 1 to 9 while active. The game leaves them inactive, so every
// switch reads on and the digit keys do nothing.

class FeatureSelect {
public:
    static const int NUM_SWITCHES = 10;

    // Active, every switch on.
    FeatureSelect();

    // While active: each digit key 1..9 that went down this frame flips its switch.
    void update();
    // True while inactive; otherwise whether switch i is on. An index outside
    // 0..9 reads on.
    bool enabled(int i) const;

    bool active;
    int switches[NUM_SWITCHES];
};
