#pragma once
// Vertical scroll bar: an arrow square at each end (held, it steps about every
// 100 ms) and a square thumb that follows a drag along the track.
#include <cstdint>

#include "ktwidget.h"

class ktSlider : public ktWidget {
public:
    // count 40.
    explicit ktSlider(ktWidget* parent);
    // count 4.
    ktSlider(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    void onUpdate(const Qor::Vector2<float>& localMouse) override;
    void onResize() override;

    int32_t count;
    int32_t scrollPos = 0;
    uint32_t lastStepTime = 0;
};
