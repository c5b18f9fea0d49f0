#pragma once
// The property page of one level polygon: "Can attach" as a check box and the
// texture chosen from a list of the 13 texture names. "Close" writes both to
// the polygon.
#include <cstdint>

#include "ktwidget.h"

class QuibPolygon;
class ktButton;
class ktCheckbox;
class ktObjectSelect;

class ktPolygonProperties : public ktWidget {
public:
    static const char* const textureNames[13];

    ktPolygonProperties(ktWidget* parent, const Qor::Vector2<float>& position,
                        const Qor::Vector2<float>& size);
    // Binds the page to p; it must be bound before it is shown.
    void setPolygon(QuibPolygon* p);
    void onResize() override;
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    ktButton* closeButton;
    ktButton* setTextureButton;
    ktCheckbox* canAttachBox;
    QuibPolygon* polygon = nullptr;
    ktObjectSelect* textureList;
    int32_t mode = 0;
};
