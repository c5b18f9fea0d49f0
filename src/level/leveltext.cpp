/*
 * Turns level text into polygons and objects, and writes them back in the same grammar. The parser
 * takes one line at a time, cuts it into words, and uses a flag to tell whether the line belongs
 * to an open polygon or starts a new item. The number helpers accept a word only when the whole of
 * it is valid. Results gather in local vectors and reach the level only after the last line has
 * passed.
 */
#include "leveltext.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "quiblevel.h"

namespace {

// Types 0 to 17 have names; higher ones are read and written as plain numbers.
const int kTypeCount = 18;

// Splits a line into words; a word in double quotes may hold spaces. A '#'
// outside quotes starts a comment.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    // The parser reuses one vector for every line, so the previous line's words must go first.
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Counting the carriage return as a space lets text with CRLF line ends parse like any
        // other.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                error = "missing closing quote";
                return false;
            }
            // The quotes themselves are dropped, and an empty pair still yields a word, an empty
            // one.
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            // A bare word also ends at a quote or '#': sub=3#x gives the word sub=3 and then a
            // comment.
            size_t end = line.find_first_of(" \t\r#\"", i);
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

// Succeeds only if strtof consumes the whole word, so 1.5x fails at the x. The empty string is
// turned away first because it would otherwise pass as 0. Infinity and NaN are refused, and out is
// written only on success.
bool parseFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInt(const std::string& s, long long lo, long long hi, int& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    out = (int)v;
    return true;
}

// A name of the 18 known types, or any number that fits the stored byte (so a
// dumped file with an unusual type compiles back unchanged).
bool parseType(const std::string& s, int& type) {
    if (parseInt(s, 0, 255, type)) return true;
    // Names must match exactly, including case and inner spaces.
    for (int t = 0; t < kTypeCount; ++t)
        if (QuibObject::getName(t) == s) {
            type = t;
            return true;
        }
    return false;
}

// "key=value" with an integer value.
bool parseSetting(const std::string& word, const std::string& key, long long lo, long long hi, int& out) {
    // For the key texture the first 8 characters must be "texture="; the rest, such as 3, goes to
    // parseInt, which refuses an empty value.
    if (word.compare(0, key.size() + 1, key + "=") != 0) return false;
    return parseInt(word.substr(key.size() + 1), lo, hi, out);
}

// Nine significant digits identify any float: 0.1f becomes 0.100000001, which reads back as the
// same value.
std::string formatFloat(float v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

}  // namespace

bool parseLevelText(const std::string& text, QuibLevel& level, std::string& error) {
    std::vector<QuibPolygon> polygons;
    std::vector<QuibObject> objects;
    bool inPolygon = false;
    int polygonLine = 0;
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> w;
    int lineNo = 0;
    // Captures lineNo by reference, so a message carries the line number current when it is
    // called.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::string splitError;
        if (!splitWords(line, w, splitError)) return fail(splitError);
        if (w.empty()) continue;
        // Until 'end', every line with words must be a vertex, so a forgotten 'end' is reported at
        // the next polygon or object line.
        if (inPolygon) {
            if (w[0] == "end") {
                if (w.size() != 1) return fail("'end' takes nothing after it");
                inPolygon = false;
                continue;
            }
            Qor::Vector2<float> v;
            if (w.size() != 2 || !parseFloat(w[0], v.x) || !parseFloat(w[1], v.y))
                return fail("expected a vertex 'x y' (two finite numbers) or 'end'");
            polygons.back().vertices.push_back(v);
        } else if (w[0] == "polygon") {
            QuibPolygon p;
            for (size_t i = 1; i < w.size(); ++i) {
                // Settings come in any order, a repeated one overwrites the earlier, and an
                // omitted one keeps the QuibPolygon default.
                if (!parseSetting(w[i], "texture", INT32_MIN, INT32_MAX, p.texture) &&
                    !parseSetting(w[i], "properties", INT32_MIN, INT32_MAX, p.properties))
                    return fail("unknown polygon setting '" + w[i] +
                                "' (expected texture=N or properties=N)");
            }
            polygons.push_back(p);
            inPolygon = true;
            polygonLine = lineNo;
        } else if (w[0] == "object") {
            int type = 0, sub = 0;
            float x, y;
            if (w.size() < 4 || w.size() > 5) return fail("expected 'object TYPE x y [sub=N]'");
            if (!parseType(w[1], type))
                return fail("unknown object type '" + w[1] + "' (a type name or a number 0-255)");
            if (!parseFloat(w[2], x) || !parseFloat(w[3], y))
                return fail("object position must be two finite numbers");
            if (w.size() == 5 && !parseSetting(w[4], "sub", 0, 255, sub))
                return fail("expected sub=N with N from 0 to 255");
            objects.emplace_back(x, y, (uint8_t)type, (uint8_t)sub);
        } else {
            return fail("unknown keyword '" + w[0] + "' (expected polygon or object)");
        }
    }
    if (inPolygon) {
        // Points the message at the line that opened the polygon instead of the last line of the
        // text.
        lineNo = polygonLine;
        return fail("polygon has no 'end'");
    }
    // Nothing can fail from here on, which is what keeps the level unchanged on an error.
    level.polygons.swap(polygons);
    level.objects.swap(objects);
    return true;
}

std::string levelToText(const QuibLevel& level) {
    std::string out;
    for (const auto& p : level.polygons) {
        out += "polygon texture=" + std::to_string(p.texture) +
               " properties=" + std::to_string(p.properties) + "\n";
        for (const auto& v : p.vertices) out += "  " + formatFloat(v.x) + " " + formatFloat(v.y) + "\n";
        out += "end\n";
    }
    for (const auto& o : level.objects) {
        // Names are quoted because splitWords would break one holding a space into several words.
        std::string type =
            o.type < kTypeCount ? "\"" + QuibObject::getName(o.type) + "\"" : std::to_string(o.type);
        out += "object " + type + " " + formatFloat(o.x) + " " + formatFloat(o.y);
        // Zero is what the parser assumes when sub is absent, so leaving it out loses nothing.
        if (o.sub != 0) out += " sub=" + std::to_string(o.sub);
        out += "\n";
    }
    return out;
}
