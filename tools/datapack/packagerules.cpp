/*
 * Judges a package path by rules tried in order, the first match giving the answer. The shape of
 * the name comes first, so the later rules can index path components knowing that none is empty.
 * Refusals by file name then apply in every folder, before the stricter layout under lev/.
 * Lower-cased copies catch other spellings of refused names, while required names must match
 * exactly.
 */
#include "packagerules.h"

#include <cctype>
#include <vector>

namespace {

std::string lower(const std::string& s) {
    std::string r = s;
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    for (char& c : r) c = (char)std::tolower((unsigned char)c);
    return r;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The extra step at the end closes the last component; "a//b" gives "a", "", "b".
    for (size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a shorter name.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char* const kTiers[] = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};

}  // namespace

std::string packageEntryProblem(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.size() >= 400) return "name of 400 bytes or more";
    if (name.back() == '/') return "directory entry";
    if (name.find('\\') != std::string::npos) return "backslash in the name";
    std::vector<std::string> parts = split(name);
    for (const std::string& p : parts)
        if (p.empty() || p == "." || p == "..") return "empty, '.' or '..' path component";
    std::string low = lower(name), file = parts.back(), lowFile = lower(file);
    if (endsWith(low, ".rep")) return "replay file";
    if (lowFile == "scorecache.dat" || lowFile == "profiles.dat" || lowFile == "config.ini")
        return "user file that would hide the player's own";
    if (lowFile == "playtest.quib") return "the editor's playtest level";
    if (parts[0] == "unnamedreplays" || low.compare(0, 15, "unnamedreplays/") == 0) return "replay folder";
    if (low.compare(0, 4, "lev/") == 0) {
        // "Lev/Noob/a.quib" matches in lower case and is refused here.
        if (parts[0] != "lev") return "level folder not spelled 'lev'";
        if (parts.size() == 2) {
            if (file == "order.txt") return "";
            return "file directly under lev/ (only order.txt belongs there)";
        }
        bool tier = false;
        for (const char* t : kTiers) tier |= parts[1] == t;
        if (!tier) return "folder under lev/ that is not one of the six tiers";
        if (parts.size() != 3) return "sub-folder inside a tier folder";
        if (file == "order.txt") return "";
        if (!endsWith(file, ".quib")) return "tier folders hold only .quib levels and order.txt";
        // ".quib" alone passes the suffix test and stops here.
        if (file[0] == '.') return "level name beginning with '.'";
        return "";
    }
    if (low.compare(0, 12, "media/music/") == 0) return "music is read from disk, not from the package";
    return "";
}
