#pragma once
// Polled keyboard and mouse state for this frame and the previous one. A down-edge
// is handed out once: the first query that sees it consumes it.
//
// Slots: 0..322 SDL 1.2 key numbers, 323 no key (never held), 324..326 mouse
// buttons 1..3, 327 wheel up, 328 wheel down (each latched for one frame). A slot
// outside 0..328 (a key binding from a hand-edited config.ini, say) is never held
// and never pressed, and no query writes anything for it.
namespace Qor {

class Input {
public:
    static constexpr int NUM_SLOTS = 329;
    static constexpr int NUM_KEYS = 323;
    static constexpr int NO_KEY = 323;
    static constexpr int MOUSE_LEFT = 324;
    static constexpr int MOUSE_MIDDLE = 325;
    static constexpr int MOUSE_RIGHT = 326;
    static constexpr int WHEEL_UP = 327;
    static constexpr int WHEEL_DOWN = 328;

    // Both states clear, both wheel flags clear.
    Input();
    // Released through base pointers by the device.
    virtual ~Input();

    // Fills currentState from SDL: key table, mouse buttons, then the latched
    // wheel flags (which it clears). Tests override it to feed key states.
    virtual void fillCurrentState();

    // previousState = currentState, then a fresh fill. Once per frame.
    void endFrame();

    bool keyDown(int slot) const;
    bool keyUp(int slot) const;
    // Set now and clear before; consumes the edge.
    bool keyPressed(int slot);
    // Set before and clear now; consumes the edge.
    bool keyReleased(int slot);
    // Some slot is held (mouse buttons and wheel count).
    bool keyDown() const;
    // Consumes the lowest pending down-edge; false when there is none.
    bool keyPressed();

    unsigned char currentState[NUM_SLOTS];
    bool wheelDown;
    bool wheelUp;
    unsigned char previousState[NUM_SLOTS];

private:
    static bool inRange(int slot) { return slot >= 0 && slot < NUM_SLOTS; }
};

}  // namespace Qor
