#pragma once
// A scrolled list of strings with one selectable entry and a "Close" button;
// a double click on the selected entry also closes it. The owner fills
// `items` and reads `selectedIndex` once the list has hidden itself.
#include <cstdint>
#include <string>
#include <vector>

#include "ktwidget.h"

class ktButton;
class ktSlider;

class ktObjectSelect : public ktWidget {
public:
    ktObjectSelect(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    void onResize() override;
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    ktSlider* slider;
    ktButton* closeButton;
    std::vector<std::string> items;
    float listArea[4] = {0, 0, 0, 0};
    int32_t selectedIndex = -1;
};
