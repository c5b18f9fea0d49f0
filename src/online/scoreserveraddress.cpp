#include <cstdlib>

#include "globalconfig.h"
#include "scoreserver.h"
#include "utils.h"

const std::string serviceRoot = "/vaultwing/vaultwingservice.asmx";
const char* const DEFAULT_SCORE_SERVER_HOST = "scores.vaultwing.example.org";
std::string scoreServerHost = DEFAULT_SCORE_SERVER_HOST;
uint16_t scoreServerPort = 80;

namespace {

// The setting's text, without creating an entry: config.ini keeps only the
// sections the program writes unless the player adds this one.
bool configText(const char* key, std::string& text) {
    auto section = g_config.sections.find("Online");
    if (section == g_config.sections.end()) return false;
    auto entry = section->second.find(key);
    if (entry == section->second.end()) return false;
    text = entry->second.value.empty() ? entry->second.defaultValue : entry->second.value;
    return !text.empty();
}

// The host goes into the request's "Host: " line: a name that could carry a
// line break or anything but a host name must not reach it.
bool plainHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

void loadScoreServerAddress() {
    std::string text;
    scoreServerHost = DEFAULT_SCORE_SERVER_HOST;
    if (configText("host", text)) {
        if (plainHostName(text))
            scoreServerHost = text;
        else
            printAndLog("Online host setting is not a host name; using %s", DEFAULT_SCORE_SERVER_HOST);
    }
    scoreServerPort = 80;
    if (configText("port", text)) {
        char* end = nullptr;
        long port = std::strtol(text.c_str(), &end, 10);
        if (end && *end == '\0' && port >= 1 && port <= 65535)
            scoreServerPort = static_cast<uint16_t>(port);
        else
            printAndLog("Online port setting is not a port; using 80");
    }
}
