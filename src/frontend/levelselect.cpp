// The level browser's lists: construction, the folder and replay lists, the
// locking of a tier's levels, and finding an entry again after a rebuild.
#include <algorithm>
#include <cstdio>

#include "bitmapfont.h"
#include "frontendtextures.h"
#include "levelhashtable.h"
#include "levelorderer.h"
#include "levelselect.h"
#include "maingame.h"
#include "playerprofile.h"
#include "profilemanager.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "utils.h"

// updateItemList compares the last stack name with this to choose between the replay list and a
// folder. folderPath would treat it as a folder name, so it must not be used for a path while the
// marker is on the stack.
const char* const LevelSelect::REPLAY_LIST_MARKER = "<<REPLAYLIST>>";
const Qor::Vector2<float> levelBoxCorner(498, 308);
const Qor::Vector2<float> levelBoxSize(500, 375);

namespace {

const int UNLIMITED = 100000;

// A piece with a positive width is an image and its string a texture path; a piece of zero width
// is plain text. Hence the (0, 0) size the constructor passes for words.
TextWithImages helpLine(std::initializer_list<std::pair<const char*, Qor::Vector2<float>>> pieces) {
    TextWithImages line;
    for (const auto& piece : pieces) {
        if (piece.second.x > 0) line.addImage(frontend::texture(piece.first), piece.second.x, piece.second.y);
        else line.addText(piece.first);
    }
    return line;
}

// Upper case of a to z only; other bytes stay as they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

}  // namespace

LevelSelect::LevelSelect() {
    const Qor::Vector2<float> text(0, 0), arrow(20, 20);
    helpLines.push_back(helpLine({{"Use ", text},
                                  {"media/textures/Replay Menu/ArrowLeft.png", arrow},
                                  {" ", text},
                                  {"media/textures/Replay Menu/ArrowRight.png", arrow},
                                  {" or ", text},
                                  {"media/textures/Replay Menu/ArrowUp.png", arrow},
                                  {" ", text},
                                  {"media/textures/Replay Menu/ArrowDown.png", arrow},
                                  {" to change selection.", text}}));
    // The order of the two pushes matters: drawHelpLine picks lines by index and lets index 1 take
    // its turn just for a selected level file.
    helpLines.push_back(helpLine({{"Press ", text},
                                  {"media/textures/Replay Menu/Space.png", Qor::Vector2<float>(40, 20)},
                                  {" to view replays for this level.", text}}));
    // Silent before its first load, which runs with the switch as it finds it.
    previewGame.soundEnabled = false;
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
    foregroundTexture = frontend::textureNoMipMaps("media/textures/Levelselectforground.png");
    wheelOffset = 0;
    selectedIndex = 0;
    // items is still empty here, so there is no earlier path to reselect and "Go Back" stays
    // selected.
    updateItemList();
    listFade = 1;
    state = IDLE;
    returnRequested = false;
    chosenPath.clear();
    previewState = PREVIEW_NONE;
    globalScores = false;
}

std::string LevelSelect::folderPath() const {
    std::string folder = "lev/";
    for (const DirItem& d : dirStack) folder += d.name + "/";
    return folder;
}

// The first stack entry alone decides the tier, so folders nested at any depth below it share its
// value. The top level, and a first folder whose name gives a negative tier, are not limited; the
// negative test also keeps the array index valid.
int LevelSelect::unlockedLimit() const {
    if (dirStack.empty()) return UNLIMITED;
    const int tier = MainGame::getDifficultyLevelFromName(dirStack.front().name);
    if (tier < 0) return UNLIMITED;
    ResourceList* r = globalResources();
    return r ? r->profileManager.getCurrentProfile().unlocked[tier] : UNLIMITED;
}

// Appends to items and downloadQueue without clearing them. updateItemList empties both first and
// holds the ScoreDataLock during the call, which the reads of scores and named replays below
// depend on.
void LevelSelect::buildReplayList() {
    ResourceList* r = globalResources();
    if (!r) return;
    LevelData& record = r->levelHashTable.levels[replayListLevel];
    for (const LevelScore& score : record.scores) {
        const std::string file = score.getLocalFilename(r->unnamedReplaysRoot);
        // A server score without its file cannot be played yet, so it goes to the queue instead of
        // the list. A queue that is not empty is what later makes updateItemList add the "Download
        // Replays" entry.
        if (!fileExists(file) && (score.flags & LevelScore::FROM_SERVER)) {
            std::printf("replay doesnt exist and is on server: %s\n", file.c_str());
            ReplayUploadInfo missing;
            missing.replayHash = score.replayHash;
            missing.localFilename = file;
            downloadQueue.push_back(missing);
            continue;
        }
        if ((score.flags & LevelScore::FROM_SERVER) && !score.matchesReplayFile(file)) {
            // The file is another run (often the player's own): it is not
            // offered as this score's replay.
            std::printf("replay %s is not the server score's run; not listed\n", file.c_str());
            continue;
        }
        // A throwaway profile: it is given just the GUID, and after parseGUID its online and name
        // fields supply the colour and the text of the entry.
        PlayerProfile who;
        who.GUID = score.playerGUID;
        who.parseGUID();
        const bool online = (who.online & 1) != 0;
        SelectItem item;
        item.flags = SelectItem::FILE_ITEM;
        item.order = SelectItem::UNORDERED;
        item.path = file;
        // The colour code sits inside the string between the time and the player's name, so code
        // that measures the text has to strip it first, as drawItemInfo does for its own lines.
        item.name = timeStr(score.time) + " " +
                    Qor::BitmapFont::colorString(online ? Qor::Vector3(1.0f, 0.9f, 0.2f)
                                                        : Qor::Vector3(0.95f, 0.95f, 0.87f)) +
                    who.name;
        items.push_back(item);
    }
    // The key of a named replay is its file path. All of them are scanned, and those recorded for
    // this level are kept, shown by file name without folder or extension.
    for (const auto& named : r->levelHashTable.namedReplays) {
        if (named.second.levelHash != replayListLevel) continue;
        SelectItem item;
        item.flags = SelectItem::FILE_ITEM;
        item.order = SelectItem::UNORDERED;
        item.path = named.first;
        item.name = removeExtension(removePath(named.first));
        items.push_back(item);
    }
}

void LevelSelect::buildFolderList() {
    LevelOrderer order;
    order.setDirectory(folderPath());
    items = order.items;
}

void LevelSelect::updateItemList() {
    std::string previous;
    // The path is remembered rather than the index, because a rebuild can add, remove or reorder
    // entries. The bounds test covers the first call, when the list is empty.
    if (selectedIndex >= 0 && (size_t)selectedIndex < items.size()) previous = items[selectedIndex].path;
    items.clear();
    downloadQueue.clear();
    // The score client's worker may be changing the score cache or the profiles.
    ScoreDataLock lock;

    const bool replayList = !dirStack.empty() && dirStack.back().name == REPLAY_LIST_MARKER;
    if (replayList) buildReplayList();
    else buildFolderList();

    // The reverse of the entry order: index 0 is the entry that comes last.
    std::sort(items.begin(), items.end(), [](const SelectItem& a, const SelectItem& b) { return itemcompare(b, a); });

    if (!replayList) {
        const int limit = unlockedLimit();
        std::printf("maxUnlockedLevel=%d\n", limit);
        // The limit counts from 0: with a value of 0 entry 1 is open and entry 2 locked, with 2
        // entries 1 to 3 are open. The flag is added to the folder or file flag, so tests such as
        // flags == FILE_ITEM no longer hold for a locked entry.
        for (SelectItem& item : items)
            if ((int64_t)item.order > (int64_t)limit + 1) item.flags |= SelectItem::LOCKED;
        if (dirStack.empty()) {
            // Tiers the player has not opened are not shown at all.
            ResourceList* r = globalResources();
            const PlayerProfile* player = r ? &r->profileManager.getCurrentProfile() : nullptr;
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const SelectItem& item) {
                                           // Files at the top level are kept, and without a
                                           // resource list nothing is removed.
                                           if (!player || !(item.flags & SelectItem::FOLDER)) return false;
                                           const int tier = MainGame::getDifficultyLevelFromName(item.name);
                                           // Folders that are not tiers have a negative tier and
                                           // stay. A tier with the value 0 stays too, with its
                                           // first level open; a value below 0 hides it.
                                           return tier >= 0 && player->unlocked[tier] < 0;
                                       }),
                        items.end());
        }
    }

    // Scores whose replays are only on the server: one entry fetches them all,
    // shown just below "Go Back".
    if (replayList && !downloadQueue.empty()) {
        // Added after the sort, like "Go Back" below, so that both keep their places at the end
        // whatever the other entries are called.
        SelectItem download;
        download.name = "Download Replays";
        download.path = "DOWNLOAD";
        download.order = SelectItem::UNORDERED;
        download.flags = SelectItem::DOWNLOAD;
        items.push_back(download);
    }

    // Pushed last in every case, so the list is never empty after a rebuild and the last index is
    // always this entry.
    SelectItem back;
    back.name = "Go Back";
    back.order = SelectItem::UNORDERED;
    // The two paths are markers, not files. As they differ, "RETURN" remembered from the top level
    // is not found in a subfolder's list, and the default selection stands.
    if (dirStack.empty()) {
        back.path = "RETURN";
        back.flags = SelectItem::LEAVE;
    } else {
        back.path = "GOBACK";
        back.flags = SelectItem::GO_BACK;
    }
    items.push_back(back);

    // The default is set first because the search below leaves the selection alone when the path
    // is gone.
    selectedIndex = (int32_t)items.size() - 1;
    if (!previous.empty()) selectFileWithinCurrentDirectory(previous);
}

bool LevelSelect::selectFileWithinCurrentDirectory(const std::string& path) {
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& p = items[i].path;
        // Equal lengths are required before the loop, which indexes both strings with the same k.
        if (p.size() != path.size()) continue;
        bool same = true;
        for (size_t k = 0; k < p.size() && same; ++k) same = upper(p[k]) == upper(path[k]);
        if (!same) continue;
        selectedIndex = (int32_t)i;
        state = IDLE;
        wheelOffset = 0;
        // When updateItemList is the caller it still holds its ScoreDataLock, and computeItemInfo
        // may take another one for a level. The lock therefore has to allow nesting on one thread.
        computeItemInfo();
        // A frame of zero length, run with the new selection already in place. It means that a
        // rebuild can call update, so callers should set their own state afterwards.
        update(0);
        return true;
    }
    std::printf("selectFileWithinCurrentDirectory coultn't find %s\n", path.c_str());
    return false;
}

// dirStack is left alone, so the browser stays in the folder it was in. The index is zeroed before
// the rebuild, which then tries to keep the path at index 0 and not the entry selected until now.
// The outputs and the state are cleared last, after any update(0) made during the rebuild.
void LevelSelect::reset() {
    wheelOffset = 0;
    stepsQueued = 0;
    selectedIndex = 0;
    updateItemList();
    state = IDLE;
    listFade = 1;
    returnRequested = false;
    chosenPath.clear();
    previewState = PREVIEW_NONE;
}
