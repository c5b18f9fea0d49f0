// The level browser's information panel: computing the lines for the selected
// entry, and drawing them below the preview box.
#include <GL/gl.h>

#include <cstdio>
#include <fstream>

#include "bitmapfont.h"
#include "device.h"
#include "fileninja.h"
#include "frontendtextures.h"
#include "levelhashtable.h"
#include "levelselect.h"
#include "matrix4.h"
#include "playerprofile.h"
#include "profilemanager.h"
#include "renderer.h"
#include "replay.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "selectioninfo.h"
#include "utils.h"

// Bit 0 of the last digest byte selects the colour. buildReplayList uses the same two colours, so
// a change here needs the same change there to keep a player's colour alike in both places.
Qor::Vector3 playerColour(const MD5Hash& player) {
    if (player.digest[15] & 1) return Qor::Vector3(1.0f, 0.9f, 0.2f);
    return Qor::Vector3(0.95f, 0.95f, 0.87f);
}

// Counts of zero give no line, so an empty folder has an empty panel. A directory counts as a
// folder even when its name ends in ".quib".
std::vector<std::string> folderInfoLines(const std::set<Qor::FileInfo>& listing) {
    int levels = 0, replays = 0, folders = 0;
    for (const Qor::FileInfo& info : listing) {
        const bool dotted = !info.name.empty() && info.name[0] == '.';
        if (!info.isDirectory || dotted) {
            // "." and ".." of a disk folder have no extension that counts.
            const std::string ext = getExtension(info.name);
            if (ext == "quib")
                ++levels;
            else if (ext == "rep")
                ++replays;
        } else {
            ++folders;
        }
    }
    std::vector<std::string> lines;
    char buf[64];
    if (levels > 0) {
        std::snprintf(buf, sizeof buf, "Levels: %d", levels);
        lines.push_back(buf);
    }
    if (replays > 0) {
        std::snprintf(buf, sizeof buf, "Replays: %d", replays);
        lines.push_back(buf);
    }
    if (folders > 0) {
        std::snprintf(buf, sizeof buf, "Subfolders: %d", folders);
        lines.push_back(buf);
    }
    return lines;
}

// Takes the first completed score of each player with a known profile, in the order of
// record.scores. The line is that player's best time only as long as those scores are kept fastest
// first.
std::vector<std::string> levelInfoLines(const LevelData& record, const ProfileManager& profiles) {
    std::vector<std::string> best;
    std::vector<MD5Hash> shown;
    for (const LevelScore& score : record.scores) {
        if (!score.completed()) continue;
        if (!profiles.profileExistsCaseInsensitive(score.playerGUID)) continue;
        bool seen = false;
        for (const MD5Hash& p : shown) seen = seen || p == score.playerGUID;
        if (seen) continue;
        if ((int)best.size() >= INFO_MAX_PLAYERS) break;
        PlayerProfile who;
        who.GUID = score.playerGUID;
        who.parseGUID();
        best.push_back(timeStr(score.time) + " " +
                       Qor::BitmapFont::colorString(playerColour(score.playerGUID)) + who.name);
        shown.push_back(score.playerGUID);
    }
    char buf[64];
    // Counts every score in the record, also unfinished runs and players without a profile here,
    // so the number can be larger than the lines below it suggest.
    std::snprintf(buf, sizeof buf, "Scores: %d  (%s)", (int)record.scores.size(), "Local");
    std::vector<std::string> lines{buf};
    lines.insert(lines.end(), best.begin(), best.end());
    return lines;
}

// Load states other than these two give no lines. fileVersion matters just for the unsupported
// case, and the caller passes 0 otherwise.
std::vector<std::string> replayInfoLines(const Replay& replay, int fileVersion) {
    std::vector<std::string> lines;
    if (replay.loadStatus == Replay::LOADED) {
        lines.push_back("Player: " + Qor::BitmapFont::colorString(playerColour(replay.playerGUID)) +
                        replay.playerName);
        lines.push_back(replay.completed ? "Completed" : "Not Completed");
        lines.push_back("Time: " + timeStr(replay.time));
    } else if (replay.loadStatus == Replay::WRONG_VERSION) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Version %d not supported.", fileVersion);
        lines.push_back(buf);
    }
    return lines;
}

// Bytes 4 to 7 hold the version, lowest byte first: 44, 1, 0, 0 reads as 44 + 256 = 300. A file
// that cannot be opened or has fewer than 8 bytes gives 0. The casts come before the shifts so
// that a high top byte does not overflow a signed int.
int replayFileVersion(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return 0;
    return (int)((uint32_t)head[4] | (uint32_t)head[5] << 8 | (uint32_t)head[6] << 16 |
                 (uint32_t)head[7] << 24);
}

// Level and replay lines are taken from previewGame, so the preview of the selected entry must be
// loaded before this runs, or the panel describes the one loaded earlier.
void LevelSelect::computeItemInfo() {
    infoLines.clear();
    if (items.empty()) return;
    const SelectItem& e = items[getTrueIndex(selectedIndex)];
    std::printf("%d  %s\n", e.flags, e.path.c_str());
    // An exact match, so a locked folder or level falls through both tests and its panel stays
    // empty.
    if (e.flags == SelectItem::FOLDER) {
        Qor::Device* device = Qor::globalDevice();
        if (device && device->fileNinja)
            infoLines = folderInfoLines(device->fileNinja->getDirectoryListing(e.path));
        return;
    }
    if (e.flags != SelectItem::FILE_ITEM) return;
    const std::string ext = getExtension(removePath(e.path));  // the file's own, not a dotted folder's
    ResourceList* r = globalResources();
    // A level that did not load shows no scores: the preview game still holds
    // the identity of the last level that did.
    if (ext == "quib" && r && previewState == PREVIEW_LEVEL) {
        // Held while the record and the profiles are read. The result is made of copied strings,
        // so drawing needs no lock.
        ScoreDataLock lock;
        infoLines = levelInfoLines(r->levelHashTable.levels[previewGame.level.hash], r->profileManager);
    } else if (ext == "rep") {
        const Replay& replay = previewGame.replay;
        const int version = replay.loadStatus == Replay::WRONG_VERSION ? replayFileVersion(e.path) : 0;
        infoLines = replayInfoLines(replay, version);
    }
}

void LevelSelect::drawItemInfo() {
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    Qor::BitmapFont* font = frontend::basicFont();
    if (!font) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.9f, 0.9f, 0.9f, 1);
    // The screen is 767 units high, so this is its aspect ratio. At 4:3 the first line starts at x
    // = 580 and a line may be 400 wide.
    const float r = device->fakeWidth / 767;
    const float maxWidth = 300 * r;
    for (size_t k = 0; k < infoLines.size(); ++k) {
        const float x = 580 * 0.75f * r + (k > 0 ? 20 : 0);
        // Lines go down in steps of 30: 184, 154, 124. The float factor keeps the subtraction out
        // of unsigned arithmetic.
        const float y = 184 - 30.0f * k;
        // Colour codes take no room on screen, so they are removed before measuring.
        const float w = font->advance(Qor::BitmapFont::removeColorStrings(infoLines[k]));
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, y, 1)));
        // Long lines are squeezed sideways only: 500 units in a room of 400 gives a factor of 0.8.
        // The scale follows the translation, so the left edge stays in place.
        if (w > maxWidth)
            renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(maxWidth / w, 1, 1)));
        font->renderColored(infoLines[k], Qor::Vector3(0, 0, 0));
        renderer->popMatrix(Qor::MODELVIEW);
    }
}
