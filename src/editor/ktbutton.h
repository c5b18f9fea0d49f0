#pragma once
// Push button of the widget tree: `clicked` is set for the one update in
// which the left button went down over it.
#include <string>

#include "ktwidget.h"

class ktButton : public ktWidget {
public:
    explicit ktButton(ktWidget* parent);
    ktButton(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size,
             const std::string& caption);
    void setText(const std::string& c) { caption = c; }
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    std::string caption;
    Qor::Vector2<float> captionPos;
    bool clicked = false;
};

// A dialog's answer from its Ok and Cancel buttons this update: 1 Ok, 2
// Cancel, 0 neither. A dialog closes on either.
int okCancelResult(const ktButton& ok, const ktButton& cancel);
