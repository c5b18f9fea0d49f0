// The debug switch set of the game's steps.
#include "device.h"
#include "featureselect.h"
#include "input.h"

namespace {

const int KEY_1 = 49;  // digit keys 1..9 are key codes 49..57

}  // namespace

FeatureSelect::FeatureSelect() : active(true) {
    for (int& s : switches) s = 1;
}

void FeatureSelect::update() {
    if (!active) return;
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->input) return;
    for (int i = 1; i <= 9; ++i)
        if (device->input->keyPressed(KEY_1 + i - 1)) switches[i] = switches[i] ? 0 : 1;
}

bool FeatureSelect::enabled(int i) const {
    if (!active) return true;
    if (i < 0 || i >= NUM_SWITCHES) return true;
    return switches[i] != 0;
}
