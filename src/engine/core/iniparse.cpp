/*
 * Reads, edits and writes settings kept as text under named sections. parse fills the value of an
 * entry and the default methods fill defaultValue beside it; the getters and toText fall back to
 * the default while value is empty. Lookups go through entry, which creates what it does not find,
 * so even a getter can add an empty entry that toText later writes out.
 */
#include "iniparse.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "atomicfile.h"
#include "utils.h"

namespace Qor {

static void badLine(const std::string& line) { printAndLog("INIParse bad line: %s", line.c_str()); }

// Only the space character counts as blank; a tab is part of a name.
static const char* SPACE = " ";

void INIParse::parse(const std::string& text) {
    // Keys ahead of the first header land in a section of this name.
    std::string current = "__Unknown__";
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(start, end - start);
        // After a last line without a newline, start ends up one past the text size, which stops
        // the loop.
        start = end + 1;
        // A file written on another system ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        size_t i = line.find_first_not_of(SPACE);
        if (i == std::string::npos) continue;

        if (line[i] == '[') {
            size_t s = line.find_first_not_of(SPACE, i + 1);
            size_t e = s == std::string::npos ? s : line.find_first_of(" ]", s);
            if (e == std::string::npos || e == s) {  // no name, or no ']'
                badLine(line);
                continue;
            }
            // Spaces around the name are allowed but not within it: "[ video ]" selects video,
            // while "[my video]" is a bad line and leaves the current section in force.
            size_t close = line.find_first_not_of(SPACE, e);
            if (close == std::string::npos || line[close] != ']' ||
                line.find_first_not_of(SPACE, close + 1) != std::string::npos) {
                badLine(line);
                continue;
            }
            current = line.substr(s, e - s);
            continue;
        }

        size_t e = line.find_first_of(" =", i);
        if (e == std::string::npos || e == i) {  // no '=', or nothing before it
            badLine(line);
            continue;
        }
        size_t eq = line.find_first_not_of(SPACE, e);
        if (eq == std::string::npos || line[eq] != '=') {
            badLine(line);
            continue;
        }
        // Spaces before the value are dropped and trailing ones kept. Only the first = separates,
        // so a=b=c stores b=c under a.
        size_t v = line.find_first_not_of(SPACE, eq + 1);
        // A repeated key overwrites the earlier value. defaultValue is not touched, so defaults
        // may be set before or after parsing.
        sections[current][line.substr(i, e - i)].value = v == std::string::npos ? std::string() : line.substr(v);
    }
}

bool INIParse::readFile(const std::string& path, size_t maxBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buf[4096];
    size_t n;
    // One byte past the bound tells a file that is too large.
    while (text.size() <= maxBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // Parsing waits for this check, so a failed or oversized read leaves the sections as they
    // were.
    const bool whole = !std::ferror(f) && text.size() <= maxBytes;
    std::fclose(f);
    if (!whole) return false;
    parse(text);
    return true;
}

std::string INIParse::toText() const {
    std::string out;
    for (const auto& sec : sections) {
        out += "[" + sec.first + "]\n";
        for (const auto& kv : sec.second) {
            const EntryInfo& e = kv.second;
            // An entry resting on its default is written as if it had been set, so reading the
            // text back turns that default into a value.
            out += kv.first + "=" + (e.value.empty() ? e.defaultValue : e.value) + "\n";
        }
        out += "\n";
    }
    return out;
}

bool INIParse::writeFile(const std::string& path) const { return writeFileAtomic(path, toText()); }

INIParse::EntryInfo& INIParse::entry(const std::string& section, const std::string& key) {
    return sections[section][key];
}

static const std::string& effective(const INIParse::EntryInfo& e) {
    return e.value.empty() ? e.defaultValue : e.value;
}

int INIParse::getInt(const std::string& section, const std::string& key) {
    const std::string& t = effective(entry(section, key));
    // -1 means that there is neither a value nor a default; text that does not start with a number
    // gives 0 instead, since strtol converts nothing.
    if (t.empty()) return -1;
    // Like atoi, but an out-of-range number saturates instead of wrapping.
    long v = std::strtol(t.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

float INIParse::getFloat(const std::string& section, const std::string& key) {
    const std::string& t = effective(entry(section, key));
    // Returned when value and default are both empty, so a caller cannot tell it from a stored
    // 31337.
    if (t.empty()) return 31337.0f;
    double d = std::strtod(t.c_str(), nullptr);
    // Converting a double beyond the float range is undefined, so 1e39 is answered with infinity
    // before the cast.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return (float)d;
}

static std::string intText(int v) { return std::to_string(v); }

static std::string floatText(float v) {
    char buf[64];
    // %g keeps six significant digits: 0.1234567 is stored as 0.123457 and reads back slightly
    // changed.
    std::snprintf(buf, sizeof buf, "%g", (double)v);
    return buf;
}

void INIParse::setInt(const std::string& section, const std::string& key, int v) {
    entry(section, key).value = intText(v);
}

void INIParse::setFloat(const std::string& section, const std::string& key, float v) {
    entry(section, key).value = floatText(v);
}

void INIParse::defaultInt(const std::string& section, const std::string& key, int v) {
    entry(section, key).defaultValue = intText(v);
}

void INIParse::defaultFloat(const std::string& section, const std::string& key, float v) {
    entry(section, key).defaultValue = floatText(v);
}

void INIParse::restoreDefault(const std::string& section, const std::string& key) {
    EntryInfo& e = entry(section, key);
    // Copying a non-empty default pins the entry to it: a later defaultInt changes defaultValue
    // but no longer what the getters return.
    e.value = e.defaultValue;
}

}  // namespace Qor
