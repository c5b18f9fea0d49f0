#pragma once
// A recorded attempt: the ship's buttons on the ticks where they changed, with
// its full physics state every 120 ticks, plus a header naming the level, the
// player and the result. Stored as a ".rep" file whose MD5 trailer is the
// replay's identity.
#include <cstdint>
#include <string>
#include <vector>

#include "md5hash.h"
#include "playerstate.h"
#include "readfile.h"
#include "replaylimits.h"
#include "replaytick.h"

// "QvRP", packed by magicFromString.
extern int replayMagic;
constexpr int currentReplayVersion = 7;
constexpr int minReplayVersion = 7;
constexpr int maxReplayVersion = 7;

class Replay {
public:
    enum LoadStatus { LOADED = 0, UNREADABLE = 1, WRONG_VERSION = 2, NEW = 3 };
    // The file's bounds, from replaylimits.h.
    static constexpr int FULL_STATE_INTERVAL = ReplayLimits::FULL_STATE_INTERVAL;
    static constexpr int MIN_FILE_SIZE = ReplayLimits::MIN_FILE_SIZE;
    static constexpr int64_t MAX_TICKS = ReplayLimits::MAX_TICKS;
    static constexpr int64_t MAX_FILE_SIZE = ReplayLimits::MAX_FILE_SIZE;
    static constexpr int HEADER_MAX_SIZE = ReplayLimits::HEADER_MAX_SIZE;

    std::vector<ReplayTick> keyTicks;  // strictly increasing tickNum as recorded
    int currentTick = 0;     // playback: number of the next tick to play
    int currentKeyTick = 0;  // playback: index of the key tick in force
    int numTicks = 0;        // the attempt's length in ticks
    int reserved = 0;        // copied from the ship; always 0, kept in the file
    MD5Hash levelHash;
    std::string playerName;
    MD5Hash playerGUID;
    MD5Hash replayHash;  // the MD5 trailer of the file last saved or loaded
    bool completed = false;
    int time = 0;  // milliseconds
    int loadStatus = NEW;
    int ticksToFullState = FULL_STATE_INTERVAL;

    Replay();
    // Empties the recording for a new attempt; the header stays.
    void reset();

    // Recording, once per tick with the ship's state after its input was read.
    void addTick(const PlayerState& state, bool forceFullState);
    // Playback, once per tick. Past the end (or with no key tick at all) the
    // result holds no buttons and no physics state.
    PlayerState getNextTick();

    // Reads a ".rep" file straight from disk; the result is in loadStatus.
    void load(const std::string& path);
    // Parses the bytes of a ".rep" file; the result is in loadStatus.
    void loadFromMemory(const char* data, int size);
    // Reads only what names the replay, straight from disk: the fields before
    // the key ticks and the identity in the trailer, the file's last 16 bytes
    // (where every writer puts it). The key ticks stay unread (none is kept,
    // numTicks stays 0), so a long replay costs no more than a short one.
    // LOADED when those fields are whole and the body between them and the
    // trailer has the length that the header's counts call for
    // (ReplayLimits::bodyLengthFits, the rule of the whole load too); a whole
    // load may still find the key ticks damaged.
    void loadHeader(const std::string& path);
    // The same from the file's first bytes (HEADER_MAX_SIZE of them, or the
    // whole file when it is shorter; unscrambled in place), its size and its
    // last 16 bytes.
    void parseHeader(std::vector<char>& head, int64_t fileSize, const char* trailer);

    // True when the file of this replay is one the loader takes: the full
    // states are those that recording stores for numTicks ticks (a forced
    // full state off that beat breaks it), the name fits and the file is not
    // larger than MAX_FILE_SIZE.
    bool fitsItsFile() const;
    // Writes the replay to disk, atomically, unless fitsItsFile says the
    // loader would refuse it. With byHash the path is a folder prefix ending
    // in "/" and the file is named by the new identity. Sets replayHash when
    // the file is built; true only when the file was written.
    bool save(const std::string& path, bool byHash);
    // The file's bytes with the given seed; sets replayHash.
    std::vector<char> buildFile(int seed);

private:
    void clearPlayback();
    // Parses a file's bytes, unscrambling them in place.
    void parse(std::vector<char>& bytes);
    // Magic, version and seed; false, with WRONG_VERSION, when they are not
    // those of a replay this program reads.
    bool readVersion(Qor::ReadFile& in, int32_t& seed);
    // The unscrambled fields from the level identity to the key tick count.
    bool readHeader(Qor::ReadFile& in, int32_t& ticks, int32_t& count);
};
