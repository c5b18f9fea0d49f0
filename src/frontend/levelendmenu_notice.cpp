// The layout of the level-end screen's notice: a report such as a replay that
// could not be saved must be read whole, whatever its length.
#include "frontendtextures.h"
#include "levelendmenu.h"

namespace {

const float NOTICE_SCALE = 0.65f;  // as the box's time lines
const float NOTICE_MARGIN = 20;    // screen units kept clear at either edge

}  // namespace

std::vector<LevelEndMenu::NoticeLine> LevelEndMenu::noticeLayout(const Qor::BitmapFont* font,
                                                                 const std::string& notice,
                                                                 float screenWidth) {
    const float room = screenWidth - 2 * NOTICE_MARGIN;
    auto width = [&](const std::string& s) { return NOTICE_SCALE * frontend::advance(font, s); };
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < notice.size()) {
        size_t end = notice.find(' ', start);
        if (end == std::string::npos) end = notice.size();
        const std::string word = notice.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && width(line + " " + word) > room) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);

    std::vector<NoticeLine> laid;
    for (const std::string& l : lines) laid.push_back({l, (screenWidth - width(l)) / 2, width(l)});
    return laid;
}
