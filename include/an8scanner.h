#pragma once
// Cursor over the text of an Anim8or scene with the few scanf-like reads the
// scene reader needs. Every read stops at the end of the text and every token or
// string is cut to MAX_TOKEN bytes, so a damaged or hostile scene can neither
// make the reader loop forever nor read past its buffer.
#include <cstddef>
#include <string>

namespace Qor {

class AN8Scanner {
public:
    // Longest token or quoted string kept; longer ones are read whole and cut.
    static constexpr int MAX_TOKEN = 255;
    // Deepest chunk nesting parsed; deeper chunks are skipped whole, so that a
    // hostile scene cannot exhaust the stack.
    static constexpr int MAX_NESTING = 200;

    // `text` must outlive the scanner.
    explicit AN8Scanner(const std::string& text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t remaining() const { return atEnd() ? 0 : text_.size() - pos_; }
    // The next character, or -1 at the end.
    int peek() const { return atEnd() ? -1 : (unsigned char)text_[pos_]; }
    int get() { return atEnd() ? -1 : (unsigned char)text_[pos_++]; }

    void skipSpace();
    // The next white-space delimited token; empty only at the end of the text.
    std::string readToken();
    // Like "%d": optional sign and digits after white space. Values beyond the
    // int range are clamped. False (value untouched) when no number is there.
    bool readInt(int& value);
    // Like "%f". False (value untouched) when no number is there.
    bool readFloat(float& value);
    // Consumes `c` when it is the next character.
    bool accept(char c);
    // Skips characters up to and including `c`; false at the end of the text.
    bool skipPast(char c);
    // Skips characters until one of `a` or `b` is next (not consumed); returns it,
    // or -1 at the end of the text.
    int skipUntilEither(char a, char b);
    // Skips the rest of a token that is not a number: up to white space or a
    // '}' (which is left for the chunk parser). Always consumes at least one
    // character when not at the end.
    void skipBadToken();
    // A quoted string: skips to the first '"', then gathers up to the closing
    // one; a backslash takes the next character literally, except that an
    // escaped quote also ends the string.
    std::string readQuoted();
    // After a "/*" token: skips up to and including the next "*/".
    void skipComment();
    // After a skipped chunk's "{": skips to its matching "}" (consumed).
    void skipBlock();
    // Skips to the "}" that closes the chunk being read (left for the chunk
    // parser), stepping over nested blocks.
    void skipToChunkEnd();

    // Current chunk nesting depth, kept by the chunk parser.
    int nesting = 0;

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace Qor
