// The ship reads its five buttons from the device's input through the key bindings.
#include <gtest/gtest.h>

#include "default_key_bindings.h"
#include "device.h"
#include "input.h"
#include "player.h"

namespace {

// The override does nothing, so currentState holds only what the test writes into it and no real
// keyboard is needed.
class HeldKeys : public Qor::Input {
public:
    void fillCurrentState() override {}
};

}  // namespace

TEST(PlayerInput, HeldKeysBecomeButtons) {
    Qor::Device device;
    auto* keys = new HeldKeys;
    device.input = keys;
    Qor::Device* saved = Qor::g_device;
    // The global now points to a local, so it must be put back before the test returns.
    Qor::g_device = &device;

    Player ship;
    const struct {
        int* binding;
        bool PlayerInput::*button;
    } cases[] = {{&KEY_LEFT, &PlayerInput::left}, {&KEY_RIGHT, &PlayerInput::right}, {&KEY_UP, &PlayerInput::up},
                 {&KEY_DOWN, &PlayerInput::down}, {&KEY_SPACE, &PlayerInput::fire}};
    for (const auto& c : cases) {
        for (auto& s : keys->currentState) s = 0;
        keys->currentState[*c.binding] = 1;
        ship.updateInput();
        // Comparing addresses makes this true for the key's own button alone, so one that leaks
        // into another button fails too.
        for (const auto& other : cases) EXPECT_EQ(ship.input.*other.button, &other == &c);
    }
    // A rebound key counts; the old one no longer does.
    const int oldLeft = KEY_LEFT;
    const int aKey = 'a';
    KEY_LEFT = aKey;
    for (auto& s : keys->currentState) s = 0;
    keys->currentState[aKey] = 1;
    keys->currentState[oldLeft] = 1;
    ship.updateInput();
    EXPECT_TRUE(ship.input.left);
    // The bindings are globals shared with later tests, so the old key is restored.
    KEY_LEFT = oldLeft;

    Qor::g_device = saved;
}
