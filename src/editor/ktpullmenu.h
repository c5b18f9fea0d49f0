#pragma once
// The closed state of a pull-down box: grey with the green outline and a
// diamond marker at its right end. It holds no items and reads no input.
#include "ktwidget.h"

class ktPullMenu : public ktWidget {
public:
    ktPullMenu(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    void onUpdate(const Qor::Vector2<float>& localMouse) override;
    void onResize() override;
    // The diamond's corners: right, top, left, bottom.
    void diamond(Qor::Vector2<float> corners[4]) const;
};
