/*
 * Walks text held in memory with one cursor, pos_, and cuts tokens, numbers and quoted strings out
 * of it. The functions here only ever advance that cursor. A number read that fails has passed
 * over leading space and nothing more, so the caller can try another reading at the same place.
 * The skipping loops also stop at the end of the text, so an unclosed comment or block ends the
 * scan.
 */
#include "an8scanner.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace Qor {

static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void AN8Scanner::skipSpace() {
    while (!atEnd() && isSpace(peek())) ++pos_;
}

std::string AN8Scanner::readToken() {
    skipSpace();
    std::string token;
    while (!atEnd() && !isSpace(peek())) {
        int c = get();
        if ((int)token.size() < MAX_TOKEN) token += (char)c;
    }
    return token;
}

bool AN8Scanner::readInt(int& value) {
    skipSpace();
    std::size_t p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) {
        negative = text_[p] == '-';
        ++p;
    }
    if (p >= text_.size() || !isdigit((unsigned char)text_[p])) return false;
    long long v = 0;
    while (p < text_.size() && isdigit((unsigned char)text_[p])) {
        // Digits stop being added once v passes 2147483648, so a long run cannot overflow, yet the
        // loop still consumes them. "99999999999" stops at 9999999999 and is clamped to INT_MAX
        // below.
        if (v <= (long long)INT_MAX + 1) v = v * 10 + (text_[p] - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = (int)v;
    pos_ = p;
    return true;
}

bool AN8Scanner::readFloat(float& value) {
    skipSpace();
    if (atEnd()) return false;
    // strtof needs a terminated string; a number never needs more than a token.
    char buf[MAX_TOKEN + 1];
    std::size_t n = 0;
    while (n < (std::size_t)MAX_TOKEN && pos_ + n < text_.size() &&
           !isSpace((unsigned char)text_[pos_ + n])) {
        buf[n] = text_[pos_ + n];
        ++n;
    }
    buf[n] = 0;
    char* end = nullptr;
    float v = strtof(buf, &end);
    if (end == buf) return false;
    value = v;
    // Only what strtof used is consumed: "1.5}" leaves the cursor on the brace.
    pos_ += (std::size_t)(end - buf);
    return true;
}

bool AN8Scanner::accept(char c) {
    if (peek() != (unsigned char)c) return false;
    ++pos_;
    return true;
}

bool AN8Scanner::skipPast(char c) {
    while (!atEnd()) {
        if (get() == (unsigned char)c) return true;
    }
    return false;
}

// The character found is returned but left unread; -1 means neither came before the end.
int AN8Scanner::skipUntilEither(char a, char b) {
    while (!atEnd()) {
        int c = peek();
        if (c == (unsigned char)a || c == (unsigned char)b) return c;
        ++pos_;
    }
    return -1;
}

void AN8Scanner::skipBadToken() {
    skipSpace();
    if (atEnd()) return;
    // The first character goes unconditionally, even a '}', so a caller that retries in a loop
    // makes progress.
    ++pos_;
    while (!atEnd() && !isSpace(peek()) && peek() != '}') ++pos_;
}

std::string AN8Scanner::readQuoted() {
    std::string s;
    if (!skipPast('"')) return s;
    while (!atEnd()) {
        int c = get();
        if (c == '"') break;
        if (c == '\\') {
            c = get();
            if (c < 0 || c == '"') break;
        }
        if ((int)s.size() < MAX_TOKEN) s += (char)c;
    }
    return s;
}

void AN8Scanner::skipComment() {
    while (skipPast('*')) {
        if (accept('/')) return;
        // Any other character after the '*' (a second '*' too) is skipped.
        get();
    }
}

// Expects the opening brace to be consumed already, hence depth 1, and consumes the matching
// close.
void AN8Scanner::skipBlock() {
    int depth = 1;
    while (depth > 0 && !atEnd()) {
        int c = get();
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
}

// Unlike skipBlock, this leaves the chunk's own closing brace unread for the caller.
void AN8Scanner::skipToChunkEnd() {
    int depth = 0;
    while (!atEnd()) {
        int c = peek();
        if (c == '}') {
            if (depth == 0) return;
            --depth;
        } else if (c == '{') {
            ++depth;
        }
        ++pos_;
    }
}

}  // namespace Qor
