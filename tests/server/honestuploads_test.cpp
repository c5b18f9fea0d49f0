// The service with the real verifier on the shipped levels: every winning run
// uploaded by a player of its own is listed, and what a copier makes of
// another player's run cheaply is not.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "levelcatalog.h"
#include "levelrun.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "service_fixture.h"

using namespace vwtest;

namespace {

// Runs the service with the replay verifier over saved copies of the levels and checks which
// uploads reach the listing. The setup saves each level that has a winning run, loads the copies
// as the catalog and starts the server with a verifier that reads it. The tests turn a level's
// stored keys into a replay file, submit it under an account, and compare the result line, the
// listing and the server's log.
const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/../levels/winning_runs.txt";

class HonestUploadsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        std::vector<std::string> errors;
        sources = levelrun::loadLevels(kLevelRoot, errors);
        for (const std::string& e : errors) ADD_FAILURE() << e;
        runs = levelrun::parseRuns(levelrun::readText(kRunsFile));
        // The files are named by index, since an id such as Medium/Spike Gallery contains a slash
        // and would point into a further directory.
        ASSERT_EQ(mkdir(path("levels").c_str(), 0700), 0);
        // Saved, each level has the identity its replays name.
        for (size_t i = 0; i < sources.size(); ++i)
            if (runs.count(sources[i].id()))
                ASSERT_EQ(sources[i].level.save(path("levels/" + std::to_string(i) + ".quib")), QuibLevel::SAVE_OK);
        ASSERT_EQ(catalog.load("", path("levels")), LevelCatalog::LOADED) << catalog.problem();
        // The verifier reads the fixture's own catalog at each upload, so the catalog has to be
        // loaded before the server starts.
        start(ServiceSettings(), LevelTiers(), [this](const std::vector<uint8_t>& b) { return verifyReplay(b, catalog); });
    }
    // An unknown id fails the test but still returns the first level, so that the reference is
    // valid; this needs at least one loaded level.
    const levelrun::Source& source(const std::string& id) {
        for (const levelrun::Source& s : sources)
            if (s.id() == id) return s;
        ADD_FAILURE() << id;
        return sources.front();
    }
    // The level must have a stored run, or the lookup throws. An edit changes the states written
    // to the file, and the attempt must count as won all the same.
    RecordedAttempt record(const levelrun::Source& s, const std::string& player, int seed,
                           const StoredStateEdit& edit = nullptr) {
        RecordedAttempt a = recordAttempt(s.level, levelrun::runKeys(runs.at(s.id())), player, playerGUID(player),
                                          seed, edit);
        EXPECT_TRUE(a.won) << s.id();
        return a;
    }
    static std::vector<uint8_t> bytes(const std::vector<char>& file) { return std::vector<uint8_t>(file.begin(), file.end()); }

    std::vector<levelrun::Source> sources;
    std::map<std::string, std::string> runs;
    LevelCatalog catalog;
};

TEST_F(HonestUploadsTest, EveryShippedWinUploadedByAPlayerOfItsOwnIsListed) {
    int uploaded = 0;
    for (const levelrun::Source& s : sources) {
        if (!runs.count(s.id())) continue;
        SCOPED_TRACE(s.id());
        const std::string name = "Pilot" + std::to_string(uploaded++);
        // The name took the count before its increment and the seed takes it after: the first
        // upload is Pilot0 with seed 8.
        const RecordedAttempt win = record(s, name, 7 + uploaded);
        ASSERT_EQ(submit(account(name), {bytes(win.file)}).result, "1 replays: 1 verified, 0 refused");
        const std::vector<StoredScore> listedHere = listed(s.level.hash);
        ASSERT_EQ(listedHere.size(), 1u);
        EXPECT_EQ(listedHere[0].playerGUID, playerGUID(name));
        EXPECT_EQ(listedHere[0].timeMs, win.replay.time);
    }
    // A stored run whose id matches no loaded level would be passed over silently in the loop; the
    // count exposes it.
    EXPECT_EQ(uploaded, static_cast<int>(runs.size()));
    EXPECT_FALSE(server->logHas("copy"));
}

TEST_F(HonestUploadsTest, WhatACopierMakesOfAHeldRunIsNeverListedForTheCopier) {
    const levelrun::Source& spikes = source("Medium/Spike Gallery");
    const RecordedAttempt adas = record(spikes, "Ada", 7);
    ASSERT_EQ(submit(account("Ada"), {bytes(adas.file)}).result, "1 replays: 1 verified, 0 refused");
    Replay renamed = adas.replay;
    renamed.playerName = "Cop";
    renamed.playerGUID = playerGUID("Cop");
    // Identical to the renamed replay; the two files differ only in the seed given when they are
    // built.
    Replay reseeded = renamed;
    bool moved = false;
    const std::vector<std::vector<uint8_t>> copies = {
        bytes(renamed.buildFile(7)),
        bytes(reseeded.buildFile(4242)),
        bytes(record(spikes, "Cop", 99).file),
        // Re-recorded with one stored state moved by the least a file can hold.
        bytes(record(spikes, "Cop", 5,
                     [&](ReplayTick& t) {
                         // Only the first tick is shifted, to the next representable value; the
                         // flag leaves all later ticks alone.
                         if (!moved) t.pos.x = std::nextafter(t.pos.x, INFINITY);
                         moved = true;
                     })
                  .file),
    };
    EXPECT_EQ(submit(account("Cop"), copies).result, "4 replays: 0 verified, 4 refused");
    const std::vector<StoredScore> s = listed(spikes.level.hash);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].playerGUID, playerGUID("Ada"));
    const std::vector<std::string> log = server->log();
    // Three of the four are recognised as copies, the one recorded anew with another seed
    // included. The edited one is refused for its state instead, so it is looked for separately.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("of Cop refused: a copy of a run") != std::string::npos; }),
              3);
    EXPECT_TRUE(server->logHas("of Cop refused: state mismatch"));
}

}  // namespace
