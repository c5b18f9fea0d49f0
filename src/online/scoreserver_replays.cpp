// The replay operations: which of the player's replays the server wants, the
// upload of those, and the download of other players' replays.
#include <cstdio>
#include <set>

#include "atomicfile.h"
#include "levelhashtable.h"
#include "recordio.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "scoreserver.h"
#include "scoreserver_exchange.h"
#include "serverreply.h"
#include "syncscoresstatus.h"
#include "utils.h"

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
        } else if (!Qor::writeFileAtomic(fileName, reply.data() + entries[i].offset, entries[i].size)) {
            std::printf("could not write %s\n", fileName.c_str());
        }
    }
}
