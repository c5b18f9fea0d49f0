#pragma once
// A server.ini as an operator's page shows it (docs/server-settings.md, every
// setting; README.md, the few changed most): the indented block that starts
// with "    [Server]", to its first line that is not indented; each
// "    [Section]" line, then "    key=value" lines (a value ends at a space
// or a ';').
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace vwtest {

// The settings by section ("Server", without its brackets), then by key;
// empty when the page (a path from the checkout's root) shows no server.ini.
inline std::map<std::string, std::map<std::string, std::string>> shownServerIni(const std::string& page) {
    std::ifstream in(std::string(VW_TEST_DATA_DIR) + "/../../" + page);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    std::map<std::string, std::map<std::string, std::string>> settings;
    const size_t start = readme.find("\n    [Server]\n");
    if (start == std::string::npos) return settings;
    std::istringstream lines(readme.substr(start + 1));
    static const std::regex sectionLine(R"(^    \[([A-Za-z]+)\]\s*$)");
    static const std::regex keyLine(R"(^    ([a-z0-9]+)=([^ ;]*)\s*(;.*)?$)");
    std::string section;
    for (std::string line; std::getline(lines, line) && line.compare(0, 4, "    ") == 0;) {
        std::smatch m;
        if (std::regex_match(line, m, sectionLine))
            section = m[1];
        else if (std::regex_match(line, m, keyLine))
            settings[section][m[1]] = m[2];
        // else a comment's next line
    }
    return settings;
}

}  // namespace vwtest
