#pragma once
// Base of the editor's retained widget tree, used in an immediate style: once
// per frame the owner calls update on each root with the mouse, and every
// visible widget, parent before children, reads the editor's poller and draws
// itself in its own coordinates. Controls report through flags the parent
// reads afterwards. A widget owns its children.
#include <string>
#include <vector>

#include "vector2.h"

class ktWidget {
public:
    // Appended to parent's children when parent is not null.
    ktWidget(ktWidget* parent, const Qor::Vector2<float>& position, const Qor::Vector2<float>& size);
    // Position (0, 0), size (50, 50); laid out later with adjust.
    explicit ktWidget(ktWidget* parent);
    // Destroys the children, in order.
    virtual ~ktWidget();
    ktWidget(const ktWidget&) = delete;
    ktWidget& operator=(const ktWidget&) = delete;

    // The per-frame hook: reads input and draws; localMouse is relative to
    // the widget's lower-left corner. The base draws the green outline.
    virtual void onUpdate(const Qor::Vector2<float>& localMouse);
    // Called after setCorner and adjust.
    virtual void onResize();

    // mouse is in the parent's coordinates (virtual screen for a root).
    void update(const Qor::Vector2<float>& mouse);
    void move(const Qor::Vector2<float>& delta);
    void setCorner(const Qor::Vector2<float>& p);
    void adjust(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s);
    void drawFilledBackground(float r, float g, float b);
    void drawOutline();
    // Whether a local mouse position lies inside the widget.
    bool contains(const Qor::Vector2<float>& localMouse) const;
    // A clickable control's face: blue-grey while hovered, grey otherwise,
    // outlined, with its caption in white from captionPos.
    void drawControlFace(const std::string& caption, const Qor::Vector2<float>& captionPos, bool hovered);
    void showChildren();
    void hideChildren();

    Qor::Vector2<float> position;
    Qor::Vector2<float> size;
    bool visible = true;
    std::vector<ktWidget*> children;
    ktWidget* parent = nullptr;
};
