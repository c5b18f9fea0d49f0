#pragma once
// A textured panel with a red title and a wrapped TextWithImages that slides in
// from beyond the lower right corner of the screen and out again. The owner
// fills `text`, sets `shown` and calls draw once per frame in the 2-D pass.
#include <string>

#include "smartptr.h"
#include "textwithimages.h"
#include "texture.h"
#include "vector2.h"

// The panel's width and height in virtual-screen units; set once at start-up.
extern Qor::Vector2<float> textBoxSize;

class TipTextBox {
public:
    // Empty text, the panel texture from the renderer's cache (none without a
    // renderer), title "Tip", hidden.
    TipTextBox();

    // Advances the slide by dt seconds and draws the panel while it is in view.
    void draw(float dt);

    // The slide step of draw: wraps the text to the panel and moves `animation`
    // toward 1 while shown, toward 0 otherwise (a full slide takes 1/1.2 s).
    // True when the panel is to be drawn.
    bool slide(float dt);
    // Lower left corner of the panel for the current `animation`.
    Qor::Vector2<float> corner() const;

    TextWithImages text;
    Qor::SmartPtr<Qor::Texture> texture;
    std::string title;
    bool shown = false;
    float animation = 0;  // 0 out of sight .. 1 fully in
};
