#pragma once
// The score server's operations as the client speaks them. Each is one request
// (httpRequest) to the service path plus the operation's name; they run on the
// worker thread, report through g_syncScoresStatus and change the score cache
// and the profiles of the global resource list only under ScoreDataLock, after
// the whole reply was checked. None of them runs once `cancelled` or `error` is
// set by an earlier step.
#include <cstdint>
#include <string>
#include <vector>

#include "leveldata.h"
#include "md5hash.h"

class LevelHashTable;
class ProfileManager;

// "/vaultwing/vaultwingservice.asmx"
extern const std::string serviceRoot;

// The server's address, copied from the "Online" section of g_config ("host",
// "port") by the work starters on the main thread; defaults: the project's
// score host and port 80. A host that is not a plain host name (letters,
// digits, '.', '-') or a port outside 1..65535 falls back to its default.
extern std::string scoreServerHost;
extern uint16_t scoreServerPort;
extern const char* const DEFAULT_SCORE_SERVER_HOST;
void loadScoreServerAddress();

struct ServerLoginInfo;

// CreateProfile or RetrieveProfile with `info`; on result code 0 fills the
// token (and the GUID when the reply has one) and sets `succeeded`; another
// code sets its message. The password digest in `info` is wiped once sent.
void requestProfile(ServerLoginInfo& info);
// UpdateUnlockedLevels for the current profile; nothing for a local player.
void updateUnlockedLevels();
// GetScores: merges the server's best scores into the score cache. Levels the
// request did not name are dropped unmerged, and then the error says so.
void downloadScores();
// GetNeededReplays: keeps in `list` only the entries the server wants; the
// list is empty when the operation stops or the reply is bad.
void getNeededReplays(std::vector<ReplayUploadInfo>& list);
// SubmitReplays: uploads the listed replay files (an unreadable one as empty).
void uploadReplays(const std::vector<ReplayUploadInfo>& list);
// GetReplays: writes each delivered replay to its entry's file; an entry of
// fewer than 8 bytes instead deletes the score of that replay.
void getReplays(const std::vector<ReplayUploadInfo>& list);
