/*
 * Wraps a string into display lines once and draws the stored lines each frame. setText passes the
 * text to wrapText, which applies findTextBreak to what is left until nothing remains. Code that
 * writes text or size directly must call recalcTextLines before lines reflects the change.
 */
#include "kttextbox.h"

#include "editordraw.h"

void findTextBreak(const std::string& s, float width, int& lineEnd, int& next) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            lineEnd = (int)i - 1;
            next = (int)i + 1;
            return;
        }
        if (editordraw::advance(s.substr(0, i + 1)) + TEXT_BOX_INSET > width) {
            // The search starts at the overflowing character itself, so a space there is a break
            // too. Overflow at 15 with a space at 12 gives lineEnd 11 and next 13; with the last
            // space at 7 it gives 14 and 15.
            int j = (int)i;
            while (j >= 0 && s[j] != ' ') --j;
            if (j >= 10) {
                lineEnd = j - 1;
                next = j + 1;
            } else if (i == 0) {
                // Not even one character fits: take it anyway so the wrap ends.
                lineEnd = 0;
                next = 1;
            } else {
                lineEnd = (int)i - 1;
                next = (int)i;
            }
            return;
        }
    }
    lineEnd = (int)s.size() - 1;
    next = (int)s.size();
}

std::vector<std::string> wrapText(const std::string& text, float width) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (!rest.empty()) {
        int lineEnd, next;
        findTextBreak(rest, width, lineEnd, next);
        lines.push_back(rest.substr(0, lineEnd + 1));
        // For a non-empty rest, next is at least 1, so the loop ends.
        rest.erase(0, next);
    }
    return lines;
}

ktTextBox::ktTextBox(ktWidget* parent) : ktWidget(parent), font(editordraw::font()) {}

void ktTextBox::setText(const std::string& t) {
    text = t;
    recalcTextLines();
}

void ktTextBox::recalcTextLines() { lines = wrapText(text, size.x); }

void ktTextBox::findBreakPos(const std::string& s, int& lineEnd, int& next) {
    findTextBreak(s, size.x, lineEnd, next);
}

void ktTextBox::onUpdate(const Qor::Vector2<float>&) {
    drawFilledBackground(0.2f, 0.2f, 0.2f);
    drawOutline();
    float lh = editordraw::lineHeight();
    editordraw::color(1, 1, 1);
    for (size_t k = 0; k < lines.size(); ++k)
        editordraw::text(lines[k], TEXT_BOX_INSET, size.y - TEXT_BOX_INSET - lh - k * (lh + 2));
}
