// The replay operations: which of the player's replays the server wants, the
// upload of those, and the download of other players' replays.
#include <algorithm>
#include <cstdio>
#include <set>

#include "atomicfile.h"
#include "levelhashtable.h"
#include "recordio.h"
#include "replay.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "scoreserver.h"
#include "scoreserver_exchange.h"
#include "serverreply.h"
#include "syncscoresstatus.h"
#include "utils.h"

namespace {

// The level whose score list holds `replay`; false when no level's does.
bool levelOfReplay(const MD5Hash& replay, MD5Hash& level) {
    ScoreDataLock lock;
    for (const auto& l : globalResources()->levelHashTable.levels)
        for (const LevelScore& s : l.second.scores)
            if (s.replayHash == replay) {
                level = l.first;
                return true;
            }
    return false;
}

// True when the bytes are the replay file `replay` of a run on `level`. The
// file is read, then built again from what was read with its own seed: only a
// whole, well-formed file whose trailer is the digest of its content comes back
// byte for byte, so a trailer merely copied onto other bytes does not pass.
bool isAskedReplay(const char* data, size_t size, const MD5Hash& replay, const MD5Hash& level) {
    Replay r;
    r.loadFromMemory(data, static_cast<int>(size));
    if (r.loadStatus != Replay::LOADED || r.replayHash != replay || r.levelHash != level) return false;
    std::vector<char> rebuilt = r.buildFile(readInt(data + 8));
    return rebuilt.size() == size && std::equal(rebuilt.begin(), rebuilt.end(), data) &&
           r.replayHash == replay;
}

}  // namespace

void getNeededReplays(std::vector<ReplayUploadInfo>& list) {
    std::printf("sending %d scores to server to check if it needs them\n", static_cast<int>(list.size()));
    std::vector<ReplayUploadInfo> offered;
    offered.swap(list);
    std::vector<MD5Hash> hashes;
    for (const ReplayUploadInfo& r : offered) hashes.push_back(r.replayHash);
    std::string reply;
    if (!exchangeWithServer("/GetNeededReplays", "GET", buildHashListRequest(hashes), reply)) return;
    std::vector<MD5Hash> wanted;
    if (!parseNeededReplaysReply(reply, wanted)) {
        setBadReply();
        return;
    }
    std::printf("got response, version=%d numReps=%d\n", PROTOCOL_VERSION, static_cast<int>(wanted.size()));
    for (const MD5Hash& h : wanted) std::printf("got zarvo replay id: %s\n", h.getString().c_str());
    std::set<MD5Hash> wantedSet(wanted.begin(), wanted.end());
    for (const ReplayUploadInfo& r : offered)
        if (wantedSet.count(r.replayHash)) list.push_back(r);
}

void uploadReplays(const std::vector<ReplayUploadInfo>& list) {
    MD5Hash token;
    {
        ScoreDataLock lock;
        token = globalResources()->profileManager.getCurrentProfile().authToken;
    }
    // Unnamed replays live on disk under the user data root (the current
    // folder), never in the data package, so they are read straight from
    // disk: the virtual file system's packages are not shared across threads.
    std::vector<std::string> files;
    for (const ReplayUploadInfo& r : list) {
        std::printf("Rep to upload: %s\n", r.localFilename.c_str());
        std::vector<char> bytes;
        if (!records::readWholeFile(r.localFilename, bytes)) bytes.clear();  // goes out empty
        std::printf("file size=%d\n", static_cast<int>(bytes.size()));
        files.emplace_back(bytes.begin(), bytes.end());
    }
    std::printf("uploading %d replays\n", static_cast<int>(list.size()));
    std::string body = buildSubmitRequest(token, files);
    wipeBytes(token.digest, sizeof token.digest);
    std::string reply;
    bool goOn = exchangeWithServer("/SubmitReplays", "POST", body, reply);
    wipeBytes(body);
    if (!goOn) return;
    int32_t result;
    if (!parseSubmitReply(reply, result)) {
        setBadReply();
        return;
    }
    if (result > 0) setError("Couldn't authenticate. Please log in\nagain in the options menu.");
}

void getReplays(const std::vector<ReplayUploadInfo>& list) {
    std::vector<MD5Hash> hashes;
    for (const ReplayUploadInfo& r : list) {
        std::printf("asking for hash %s\n", r.replayHash.getString().c_str());
        hashes.push_back(r.replayHash);
    }
    std::string reply;
    if (!exchangeWithServer("/GetReplays", "POST", buildHashListRequest(hashes), reply)) return;
    std::printf("response size=%d\n", static_cast<int>(reply.size()));
    std::vector<ReplayEntry> entries;
    if (!parseReplaysReply(reply, list.size(), entries)) {
        setBadReply();
        return;
    }
    std::printf("numReplays=%d\n", static_cast<int>(entries.size()));
    int strangers = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& fileName = list[i].localFilename;
        if (!isSafeReplayPath(fileName)) {
            std::printf("not a replay file name, skipped: %s\n", fileName.c_str());
            continue;
        }
        std::string folder = removeFilename(fileName);
        if (!folder.empty()) createDirectory(folder);
        if (entries[i].size < 8) {
            // The server has no such replay: the score that points to it goes.
            ScoreDataLock lock;
            globalResources()->levelHashTable.deleteScoreByHash(list[i].replayHash);
            continue;
        }
        const char* bytes = reply.data() + entries[i].offset;
        MD5Hash level;
        if (!levelOfReplay(list[i].replayHash, level) ||
            !isAskedReplay(bytes, entries[i].size, list[i].replayHash, level)) {
            std::printf("not the replay asked for, skipped: %s\n", fileName.c_str());
            ++strangers;
        } else if (!Qor::writeFileAtomic(fileName, bytes, entries[i].size)) {
            std::printf("could not write %s\n", fileName.c_str());
        }
    }
    if (strangers > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "ERROR: %d downloaded replay%s\nnot the one%s asked for.", strangers,
                      strangers == 1 ? " was" : "s were", strangers == 1 ? "" : "s");
        setError(text);
    }
}
