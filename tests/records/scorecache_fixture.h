#pragma once
// A score cache over a temporary user data folder: a device whose file system
// has that folder mounted (as the program mounts the user data root), and a
// profile list with two local players.
#include <sys/stat.h>

#include <string>

#include "headless_device_test.h"
#include "levelhashtable.h"
#include "profilemanager.h"
#include "records_fixture.h"
#include "replay.h"
#include "utils.h"

namespace recordstest {

inline MD5Hash playerGUID(const std::string& name, int online) {
    PlayerProfile p;
    p.name = name;
    p.online = online;
    p.buildGUID();
    return p.GUID;
}

class ScoreCacheTest : public vwtest::HeadlessDeviceTest {
protected:
    void SetUp() override {
        HeadlessDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        PlayerProfile a, b;
        a.name = "Ann";
        a.buildGUID();
        b.name = "Ben";
        b.online = 1;
        b.buildGUID();
        profiles.profiles = {profiles.defaultProfile, a, b};
        table.settings.profiles = &profiles;
        mkdir("unnamedreplays", 0755);
    }

    static LevelScore score(int time, bool completed, const MD5Hash& player, int replayId) {
        LevelScore s;
        s.time = time;
        s.flags = LevelScore::LOCAL_REPLAY | (completed ? LevelScore::COMPLETED : 0);
        s.playerGUID = player;
        s.replayHash = hashOf({0xEE, replayId >> 8, replayId & 0xff});
        return s;
    }

    // Puts a (dummy) replay file where the cache expects the score's replay.
    void touchReplayFile(const LevelScore& s) {
        ASSERT_TRUE(writeFile(s.getLocalFilename("unnamedreplays"), "replay"));
    }
    bool replayFileExists(const LevelScore& s) const { return fileExists(s.getLocalFilename("unnamedreplays")); }

    // Records and saves a small real replay; returns it (replayHash set).
    Replay saveReplay(const std::string& pathOrFolder, bool byHash, const MD5Hash& level, const MD5Hash& player,
                      int time, bool completed) {
        Replay r;
        PlayerState s;
        for (int i = 0; i < 30; ++i) r.addTick(s, false);
        r.levelHash = level;
        r.playerGUID = player;
        r.time = time;
        r.completed = completed;
        EXPECT_TRUE(r.save(pathOrFolder, byHash));
        return r;
    }

    ProfileManager profiles;
    LevelHashTable table;
    MD5Hash ann = playerGUID("Ann", 0);
    MD5Hash ben = playerGUID("Ben", 1);
};

}  // namespace recordstest
