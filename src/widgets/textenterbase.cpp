#include "textenterbase.h"

namespace {

const float BLINK_HALF_PERIOD = 0.5f;

// Printable ASCII, decided on the byte value itself: the C library's class test
// is undefined for codes outside unsigned char, and key codes reach 322.
bool printable(int key) { return key >= 32 && key <= 126; }

}  // namespace

TextEnterBase::TextEnterBase(int maxLength, float maxWidth) : maxWidth(maxWidth), maxLength(maxLength) {}

float TextEnterBase::advance(const std::string&) { return 0; }

int TextEnterBase::shift(int key) {
    if (key >= 'a' && key <= 'z') return key - 32;
    switch (key) {
        case '1': return '!';
        case '2': return '@';
        case '3': return '#';
        case '4': return '$';
        case '5': return '%';
        case '6': return '^';
        case '7': return '&';
        case '8': return '*';
        case '9': return '(';
        case '0': return ')';
        case '-': return '_';
        case '=': return '+';
        case '[': return '{';
        case ']': return '}';
        case '\\': return '|';
        case ';': return ':';
        case '\'': return '"';
        case ',': return '<';
        case '.': return '>';
        case '/': return '?';
        default: return key;
    }
}

void TextEnterBase::addKey(int key, bool shifted) {
    if (!printable(key)) return;
    if (shifted) key = shift(key);
    const char ch = (char)key;
    if (!allowedChars.empty() && allowedChars.find(ch) == std::string::npos) return;
    text += ch;
    // A key that would overflow either limit is dropped again.
    if (advance(text) > maxWidth || text.size() > (uint32_t)maxLength) text.pop_back();
}

void TextEnterBase::backspace() {
    if (!text.empty()) text.pop_back();
}

void TextEnterBase::update(float dt) {
    blinkTimer -= dt;
    if (blinkTimer < 0) {
        caretVisible = !caretVisible;
        blinkTimer = BLINK_HALF_PERIOD;
    }
}

std::string TextEnterBase::getRenderText() const { return caretVisible ? text + "_" : text; }
