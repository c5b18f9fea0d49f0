#include "kttextedit.h"

#include <cctype>

#include "editordraw.h"
#include "keybindings.h"
#include "sdlwrap.h"

ktTextEdit::ktTextEdit(ktWidget* parent) : ktWidget(parent), font(editordraw::font()) {}

int ktTextEdit::shift(int c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    switch (c) {
        case '1':
            return '!';
        case '2':
            return '@';
        case '3':
            return '#';
        case '4':
            return '$';
        case '5':
            return '%';
        case '6':
            return '^';
        case '7':
            return '&';
        case '8':
            return '*';
        case '9':
            return '(';
        case '0':
            return ')';
        case '-':
            return '_';
        case '=':
            return '+';
        case '[':
            return '{';
        case ']':
            return '}';
        case '\\':
            return '|';
        case ';':
            return ':';
        case '\'':
            return '"';
        case ',':
            return '<';
        case '.':
            return '>';
        case '/':
            return '?';
        default:
            return c;
    }
}

void ktTextEdit::checkAddKey(int c, bool shifted) {
    // Printable classes only; the tab key (a blank in the C locale) is left
    // out, since a tab in a file name is never meant.
    if (c < 0 || c > 255 || c == '\t') return;
    if (!(isalnum(c) || ispunct(c) || isblank(c))) return;
    if (shifted) c = shift(c);
    text.push_back((char)c);
    if (editordraw::advance(text) + 3 > size.x - 5) text.pop_back();
}

void ktTextEdit::onUpdate(const Qor::Vector2<float>&) {
    // In the order typed, Backspace where it came: a word typed faster than
    // the frames come stays whole, and a correction takes off what it followed.
    const uint32_t now = sdlwrap_ticks();
    for (const KeyPress& p : key_presses()) {
        if (p.key != KEY_BACKSPACE) {
            checkAddKey(p.key, p.shifted);
            continue;
        }
        if (!text.empty()) text.pop_back();
        // Its repeat starts from this press, whatever it took.
        lastBackspaceTime = now;
    }
    // A held Backspace goes on taking characters.
    if (!text.empty() && key_down(KEY_BACKSPACE) && now - lastBackspaceTime > 200) {
        text.pop_back();
        lastBackspaceTime = now;
    }
    drawFilledBackground(0.3f, 0.3f, 0.3f);
    drawOutline();
    uint32_t t = sdlwrap_ticks();
    if ((uint32_t)(t - caretToggleTime) > 600) {
        caretVisible = !caretVisible;
        caretToggleTime = t;
    }
    float lh = editordraw::lineHeight();
    editordraw::color(1, 1, 1);
    editordraw::text(caretVisible ? text + "|" : text, 3, size.y / 2 - lh / 2 + 5);
}
