#pragma once
// Which menu row is lit, read off a screenshot as a player reads it. A menu
// draws its rows in light but plain hues (blue, red) and the selected row at
// full strength, the others at four fifths. The starry backdrop scrolls behind
// the rows all the time and changes more pixels between two frames than the
// cursor ship does when it moves, so the rows' colour, not a difference of
// pictures, tells whether a key moved the cursor.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "program_run_fixture.h"

namespace vwtest {

struct MenuReading {
    struct Row {
        int y = 0;          // the middle of the row's text, in pixels from the top
        int strength = 0;   // the median of its letters' strongest channel
    };
    std::vector<Row> rows;  // top to bottom

    // The same rows in the same places (the same menu on screen).
    bool sameRows(const MenuReading& other) const {
        if (rows.size() != other.rows.size()) return false;
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::abs(rows[i].y - other.rows[i].y) > 3) return false;
        return true;
    }
    // The same menu with the same rows lit: no row's strength differs by a
    // twentieth (lit and unlit differ by a quarter).
    bool sameAs(const MenuReading& other) const {
        if (rows.empty() || !sameRows(other)) return false;
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::abs(rows[i].strength - other.rows[i].strength) * 20 > std::max(rows[i].strength, 1)) return false;
        return true;
    }
    // The same menu with another row lit: the cursor moved.
    bool cursorMovedFrom(const MenuReading& before) const {
        if (rows.empty() || !sameRows(before)) return false;
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::abs(rows[i].strength - before.rows[i].strength) * 10 > std::max(rows[i].strength, 1)) return true;
        return false;
    }
};

// Reads the rows whose letters lie between x0 and x1 (shares of the width),
// below the screen's title; x0 must lie right of the cursor ship, whose red
// and blue would count as letters. Letters are the pixels of one strong channel (at
// least 60 above the others): stars, the dark glass, pale names and the
// white flash of a screen change are not; rows of names in pale colours are
// not read at all, which only leaves them out of the comparison.
inline MenuReading readMenu(const Picture& p, double x0, double x1) {
    MenuReading reading;
    const int w = p.width(), h = p.height();
    const int left = std::max(0, (int)(x0 * w)), right = std::min(w, (int)(x1 * w));
    std::vector<int> letters;  // the current row's letters' strongest channel
    int first = -1, last = -1;
    auto close = [&] {
        if (first >= 0 && last - first >= 4 && letters.size() >= 20) {
            std::nth_element(letters.begin(), letters.begin() + (long)letters.size() / 2, letters.end());
            reading.rows.push_back({(first + last) / 2, letters[letters.size() / 2]});
        }
        letters.clear();
        first = last = -1;
    };
    for (int y = (int)(0.2 * h); y < (int)(0.95 * h); ++y) {
        int found = 0;
        for (int x = left; x < right; ++x) {
            const uint32_t c = p.at(x, y);
            int v[3] = {(int)(c >> 16 & 255), (int)(c >> 8 & 255), (int)(c & 255)};
            std::sort(v, v + 3);
            if (v[2] >= 110 && v[2] - v[1] >= 60) {
                letters.push_back(v[2]);
                ++found;
            }
        }
        if (found < 2) {
            if (last >= 0 && y - last > 3) close();
            continue;
        }
        if (first < 0) first = y;
        last = y;
    }
    close();
    return reading;
}

}  // namespace vwtest
