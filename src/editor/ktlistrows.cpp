/*
 * Maps item indices to rows of a box and draws or hit-tests them. The constructor copies the
 * slider's position and the item count, so a scroll or a changed list shows only in a newly built
 * object.
 */
#include "ktlistrows.h"

#include <algorithm>

#include "editordraw.h"
#include "geomhelpers.h"
#include "ktslider.h"

ktListRows::ktListRows(const float area[4], int count, ktSlider& slider)
    : x_(area[0]),
      y_(area[1]),
      w_(area[2]),
      h_(area[3]),
      lineHeight_(editordraw::lineHeight()),
      count_(count) {
    rows_ = lineHeight_ > 0 ? (int)(h_ / lineHeight_) : 0;
    // The count is the number of possible first items: 50 items in 20 rows give 31, and starting
    // at 30 shows items 30 to 49. A list that fits gives 1.
    slider.count = std::max(1, count_ - rows_ + 1);
    top_ = slider.scrollPos;
}

int ktListRows::end() const { return std::min(top_ + rows_, count_); }

// y grows upwards, so later items lie lower: with y 60, height 200, line height 20 and top_ 5,
// item 5 spans 240 to 260 and item 6 spans 220 to 240.
float ktListRows::bottom(int index) const { return y_ + h_ - (index - top_ + 1) * lineHeight_; }
float ktListRows::top(int index) const { return y_ + h_ - (index - top_) * lineHeight_; }

bool ktListRows::under(int index, const Qor::Vector2<float>& m) const {
    return Qor::between(m.x, x_, x_ + w_) && Qor::between(m.y, bottom(index), top(index));
}

void ktListRows::fillRow(int index) const {
    editordraw::color(0.1f, 0.1f, 0.1f);
    editordraw::fillRect(x_, bottom(index), x_ + w_, top(index));
}

void ktListRows::text(int index, const std::string& s) const { editordraw::text(s, x_ + 5, bottom(index)); }

void ktListRows::drawFrame() const {
    editordraw::color(1, 1, 1);
    editordraw::outlineRect(x_, y_, x_ + w_, y_ + h_);
}
