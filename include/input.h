#pragma once
// Polled keyboard and mouse state for this frame and the previous one. A down-edge
// is handed out once: the first query that sees it consumes it.
//
// Slots: 0..322 SDL 1.2 key numbers, 323 no key (never held), 324..326 mouse
// buttons 1..3, 327 wheel up, 328 wheel down (each latched for one frame). A slot
// outside 0..328 (a key binding from a hand-edited config.ini, say) is never held
// and never pressed, and no query writes anything for it.
//
// Presses are latched from the event queue as well as polled: a key or button
// that goes down and up again between two frames is seen down for one frame
// and pressed once, however long the frames are. A slot that went down twice
// between two frames is pressed once in each of two frames, in the order the
// presses came. A Return ends its frame's presses the same way: whatever went
// down after it waits for the next frame, so a screen or field that the Return
// opens receives those presses, and the one it closes never does.
#include <bitset>
#include <vector>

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
    // Presses waiting for a frame at most; a flood beyond it is dropped.
    static constexpr size_t MAX_PENDING_PRESSES = 64;
    // SDL 1.2's Return, until the player's binding is set.
    static constexpr int DEFAULT_RETURN_SLOT = 13;

    // A slot that went down, and the slots held at that moment (Shift, for
    // typed text).
    struct Press {
        int slot;
        std::bitset<NUM_SLOTS> heldWith;
        bool holds(int other) const { return inRange(other) && heldWith[(size_t)other]; }
    };

    // Both states clear, both wheel flags clear.
    Input();
    // Released through base pointers by the device.
    virtual ~Input();

    // Fills currentState from SDL: key table, mouse buttons, then the latched
    // wheel flags (which it clears). Tests override it to feed key states.
    virtual void fillCurrentState();

    // previousState = currentState, then a fresh fill, then the presses latched
    // since the last frame. Once per frame.
    void endFrame();

    // The slot whose press ends its frame's presses (the player's Return).
    void setReturnSlot(int slot) { returnSlot = slot; }

    // The event pump's report of a slot going down or up; out-of-range slots
    // are ignored. The press shows in the next frame.
    void latchPress(int slot);
    void latchRelease(int slot);
    // This frame's presses in the order they came, each slot at most once:
    // the latched ones first, then any seen only by polling, lowest first.
    // Not consumed by the queries.
    const std::vector<Press>& framePresses() const { return thisFrame; }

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
    void takeLatchedPresses();

    std::bitset<NUM_SLOTS> heldByEvents;  // since the last poll, from the events
    std::vector<Press> pending;           // latched, not yet shown, oldest first
    std::vector<Press> thisFrame;
    int returnSlot = DEFAULT_RETURN_SLOT;
};

}  // namespace Qor
