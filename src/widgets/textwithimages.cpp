/*
 * Keeps a run in two forms: `pieces` as they were added, and `lines`, a copy cut to fit maxWidth.
 * Adding a piece while wrapping is on, or setting a new width, rebuilds the copy from scratch, and
 * the pieces themselves are never split. Drawing walks whichever form layout() picks, moving a pen
 * right by each piece's width and back to the left edge, one line down, after a lineBreak.
 */
#include "textwithimages.h"

#include <GL/gl.h>

#include "device.h"
#include "draw2d.h"
#include "renderer.h"
#include "widgetresources.h"

TextWithImages::TextWithImages() : font(widgets::smallBasicFont()) {}

TextWithImages::TextWithImages(const std::string& text) : TextWithImages() { addText(text); }

TextWithImages::TextWithImages(const char* text) : TextWithImages(std::string(text ? text : "")) {}

TextWithImages& TextWithImages::operator=(const std::string& text) {
    pieces.clear();
    // Reset before addText, so no wrapping happens here; it also makes a later constrainToWidth
    // with the old width differ from maxWidth and rebuild `lines`.
    maxWidth = -1;
    font = widgets::smallBasicFont();
    addText(text);
    return *this;
}

TextWithImages& TextWithImages::operator=(const char* text) { return *this = std::string(text ? text : ""); }

void TextWithImages::addText(const std::string& text) {
    TextOrImage piece;
    // Measured once, with the font of this moment; changing `font` later does not remeasure the
    // piece.
    piece.set(text, font);
    pieces.push_back(piece);
    if (maxWidth > 0) calculateLineBreaks();
}

void TextWithImages::addImage(const Qor::SmartPtr<Qor::Texture>& texture, float width, float height) {
    TextOrImage piece;
    piece.set(texture, width, height);
    pieces.push_back(piece);
    if (maxWidth > 0) calculateLineBreaks();
}

void TextWithImages::constrainToWidth(float width) {
    // Only the width is compared, so a direct change to `pieces` does not cause a new layout here.
    if (width == maxWidth) return;
    maxWidth = width;
    calculateLineBreaks();
}

float TextWithImages::height() const { return widgets::lineHeight(font); }

float TextWithImages::advance() const {
    float total = 0;
    for (const TextOrImage& p : pieces) total += p.width;
    return total;
}

bool TextWithImages::empty() const {
    for (const TextOrImage& p : pieces)
        if (!p.text.empty() || p.texture) return false;
    return true;
}

void TextWithImages::calculateLineBreaks() {
    lines.clear();
    if (!(maxWidth > 0)) return;
    float x = 0;  // width taken on the current line
    for (const TextOrImage& p : pieces) {
        TextOrImage c = p;
        if (c.isImage() || x + c.width <= maxWidth) {
            // Pictures are never split; a text that fits stays whole.
            x += c.width;
        } else {
            // Break the text between words; a word wider than the line is cut
            // at the character that overflows.
            std::string done, word;
            for (char ch : c.text) {
                if (ch == ' ') {
                    done += word + " ";
                    word.clear();
                    // A space is added without testing the edge, so spaces may hang past it; the
                    // break comes at the next other character.
                    x += widgets::advance(font, ' ');
                    continue;
                }
                float a = widgets::advance(font, ch);
                if (x + a > maxWidth) {
                    TextOrImage line;
                    // No finished word to break after, so the word itself is cut. With 10 per
                    // character and maxWidth 40, "abcdef" gives the line "abcd", and "ef" carries
                    // on from x = 0.
                    if (done.empty()) {
                        line.set(word, font);
                        x = 0;
                    } else {
                        // The line ends after the last whole word and the unfinished one moves
                        // down. With 10 per character and maxWidth 50, "ab cde" overflows at "e":
                        // "ab " is the line, and "cd" starts the next with x = 20.
                        line.set(done, font);
                        x = widgets::advance(font, word);
                        done = word;
                    }
                    line.lineBreak = true;
                    lines.push_back(line);
                    word.clear();
                }
                x += a;
                word += ch;
            }
            c.set(done + word, font);
            // x already holds the width of the current line: after a break that
            // is c's own width, and without one (only spaces overflowed) it still
            // counts what came before c, so the next piece cannot run past the edge.
        }
        // A picture that reaches the edge moves down by ending the line at the piece before it.
        // With maxWidth 100 and x at 90, a picture 20 wide makes x 110, so the break is set and x
        // restarts at 20.
        if (x >= maxWidth && !lines.empty()) {
            lines.back().lineBreak = true;
            x = c.width;
        }
        lines.push_back(c);
    }
}

void TextWithImages::draw(const Qor::Vector2<float>& position, float alpha) {
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    glColor4f(1, 1, 1, alpha);
    glEnable(GL_TEXTURE_2D);
    renderer->pushMatrix(Qor::MODELVIEW);
    const float lh = widgets::lineHeight(font);
    Qor::Vector2<float> pen(0, 0);
    for (const TextOrImage& p : layout()) {
        const float x = position.x + pen.x, y = position.y + pen.y;
        if (p.isImage()) {
            // Negative for a picture taller than the line: with lh 20 and height 30, d is -5 and
            // it overhangs by 5 above and below.
            const float d = (lh - p.height) / 2;  // centred on the text line
            p.texture->bind();
            drawRectangle(Qor::Vector2<float>(x, y + d), Qor::Vector2<float>(x + p.width, y + d + p.height));
        } else if (font) {
            renderShadowFont(font, p.text, Qor::Vector2<float>(3, -3), Qor::Vector3(x, y, 0));
        }
        pen.x += p.width;
        if (p.lineBreak) {
            pen.x = 0;
            // y points up, so `position` belongs to the first line and later lines go below it.
            pen.y -= lh;
        }
    }
    renderer->popMatrix(Qor::MODELVIEW);
}
