#pragma once
// The visible rows of the editor's scrolling lists (the file and the object
// choosers): whole rows of the editor font's line height inside the list's box,
// the first shown at the top, starting at the slider's position. Both lists lay
// out, hit-test and draw their rows through it, so they scroll and select alike.
#include <string>

#include "vector2.h"

class ktSlider;

class ktListRows {
public:
    // area: x, y, width, height of the box. Sets the slider's count so that
    // scrolling stops once the last item is in view.
    ktListRows(const float area[4], int count, ktSlider& slider);

    // The items shown: first() up to but not including end().
    int first() const { return top_; }
    int end() const;
    // Whether the point m (the list's coordinates) is on the row of item `index`.
    bool under(int index, const Qor::Vector2<float>& m) const;
    // The selection's dark fill behind the row of item `index`.
    void fillRow(int index) const;
    // Text in the current colour on the row of item `index`.
    void text(int index, const std::string& s) const;
    // The box's white outline.
    void drawFrame() const;

private:
    float bottom(int index) const;
    float top(int index) const;

    float x_, y_, w_, h_;
    float lineHeight_;
    int rows_;
    int count_;
    int top_;
};
