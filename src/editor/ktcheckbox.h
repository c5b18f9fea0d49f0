#pragma once
// Check box of the widget tree: every left press inside toggles `checked`.
#include <string>

#include "ktwidget.h"

class ktCheckbox : public ktWidget {
public:
    explicit ktCheckbox(ktWidget* parent);
    ktCheckbox(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size,
               const std::string& caption);
    void setText(const std::string& c) { caption = c; }
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    std::string caption;
    Qor::Vector2<float> captionPos;
    bool checked = false;
};
