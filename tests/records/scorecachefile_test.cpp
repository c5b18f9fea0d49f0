// "scorecache.dat" and the merge of the score server's list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "memoryreadfile.h"
#include "scorecache_fixture.h"
#include "scorecachelimits.h"

using recordstest::bytesToString;
using recordstest::FileSizeLimit;
using recordstest::hashN;
using recordstest::playerGUID;
using recordstest::ScoreCacheTest;

namespace {

// A cache with one level holding one score, and one campaign result, field by field.
const std::vector<unsigned char> tinyCache = {
    'Q', 'V', 'C', 'a',      // magic
    0x02, 0x00, 0x00, 0x00,  // version 2
    0x01, 0x00, 0x00, 0x00,  // one level
    // level identity
    0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0A, 0x00, 0x00, 0x00,  // file name: 10 bytes
    'l', 'e', 'v', '/', 'a', '.', 'q', 'u', 'i', 'b',
    0x01, 0x00, 0x00, 0x00,  // one score
    0xDC, 0x05, 0x00, 0x00,  //   time 1500
    0x0A, 0x00, 0x00, 0x00,  //   flags 10: completed, local replay
    'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // player
    0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // replay
    0x01, 0x00, 0x00, 0x00,  // one campaign result
    0x02, 0x00, 0x00, 0x00,  //   tier 2
    0xC0, 0x27, 0x09, 0x00,  //   600000 ms
    'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // player
};

// The server's list: one level with one score.
const std::vector<unsigned char> tinyScoreList = {
    0x02, 0x00, 0x00, 0x00,  // reply version
    0x01, 0x00, 0x00, 0x00,  // one level
    0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // level identity
    0x01, 0x00, 0x00, 0x00,  // one score
    0xDC, 0x05, 0x00, 0x00,  //   time 1500
    'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // player
    0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // replay
};

std::string toString(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// The server's list from (level, [(time, player, replay)]) records.
struct ListedScore {
    int time;
    MD5Hash player, replay;
};
std::vector<char> scoreList(const std::vector<std::pair<MD5Hash, std::vector<ListedScore>>>& levels) {
    std::vector<char> out;
    auto put = [&out](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    };
    int32_t v = 2, n = static_cast<int32_t>(levels.size());
    put(&v, 4);
    put(&n, 4);
    for (const auto& l : levels) {
        put(l.first.digest, 16);
        int32_t s = static_cast<int32_t>(l.second.size());
        put(&s, 4);
        for (const ListedScore& e : l.second) {
            put(&e.time, 4);
            put(e.player.digest, 16);
            put(e.replay.digest, 16);
        }
    }
    return out;
}

bool merge(LevelHashTable& table, const std::vector<char>& reply) {
    Qor::MemoryReadFile in(reply.data(), static_cast<int>(reply.size()));
    return table.loadCompressedScores(in);
}

}  // namespace

TEST_F(ScoreCacheTest, CacheFileGoldenBytes) {
    LevelScore s = score(1500, true, ann, 0);
    s.replayHash = hashN(0xEE);
    table.levels[hashN(0x11)].fileName = "lev/a.quib";
    table.levels[hashN(0x11)].addScore(s, false);
    table.mainGameScores.insert({2, 600000, ann});
    EXPECT_EQ(toString(table.buildCacheFile()), bytesToString(tinyCache));
}

TEST_F(ScoreCacheTest, CacheFileRoundTrip) {
    LevelScore a = score(1500, true, ann, 1), b = score(700, false, ben, 2), c = score(900, true, ben, 3);
    c.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER | LevelScore::NO_UPLOAD;
    c.stale = true;
    table.levels[hashN(1)].fileName = "lev/Noob/one.quib";
    table.levels[hashN(1)].seen = true;
    table.levels[hashN(1)].addScore(a, false);
    table.levels[hashN(1)].addScore(b, false);
    table.levels[hashN(1)].addScore(c, false);
    table.levels[hashN(2)].fileName = "lev/empty.quib";  // no scores
    table.levels[hashN(3)];                               // no file name either
    table.mainGameScores = {{1, 5000, ann}, {0, 900, ben}};
    ASSERT_TRUE(table.saveCache("scorecache.dat"));

    LevelHashTable back;
    back.settings = table.settings;
    back.loadCache("scorecache.dat");
    ASSERT_EQ(back.levels.size(), 3u);
    for (const auto& l : table.levels) {
        const LevelData& got = back.levels.at(l.first);
        EXPECT_FALSE(got.seen);
        EXPECT_EQ(got.fileName, l.second.fileName);
        ASSERT_EQ(got.scores.size(), l.second.scores.size());
        auto it = got.scores.begin();
        for (const LevelScore& want : l.second.scores) {
            EXPECT_EQ(it->time, want.time);
            EXPECT_EQ(it->flags, want.flags);
            EXPECT_EQ(it->playerGUID, want.playerGUID);
            EXPECT_EQ(it->replayHash, want.replayHash);
            EXPECT_FALSE(it->stale);
            ++it;
        }
    }
    EXPECT_EQ(back.mainGameScores.size(), 2u);
    EXPECT_EQ(back.mainGameScores.begin()->playerGUID, ben);
    EXPECT_FALSE(fileExists("scorecache.dat.damaged"));
}

TEST_F(ScoreCacheTest, CacheWithWrongMagicButRightVersionReadsAsGood) {
    std::string f = bytesToString(tinyCache);
    f[0] = 'X';
    ASSERT_TRUE(writeFile(path("scorecache.dat"), f));
    table.loadCache("scorecache.dat");
    EXPECT_EQ(table.levels.at(hashN(0x11)).fileName, "lev/a.quib");
    EXPECT_EQ(table.mainGameScores.size(), 1u);
    EXPECT_FALSE(fileExists("scorecache.dat.damaged"));
}

TEST_F(ScoreCacheTest, NoUsableCacheRebuildsFromTheUnnamedReplays) {
    Replay won = saveReplay("unnamedreplays/", true, hashN(1), ann, 3000, true);
    Replay lost = saveReplay("unnamedreplays/", true, hashN(1), ann, 800, false);
    std::string version1 = bytesToString(tinyCache), version3 = version1;
    version1[4] = 1;
    version3[4] = 3;
    struct Case {
        const char* what;
        const std::string* file;  // null: no file at all
    } cases[] = {{"no file", nullptr}, {"version 1", &version1}, {"version 3", &version3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove("scorecache.dat");
        remove("scorecache.dat.damaged");
        if (c.file) ASSERT_TRUE(writeFile(path("scorecache.dat"), *c.file));
        LevelHashTable t;
        t.settings = table.settings;
        t.loadCache("scorecache.dat");
        ASSERT_EQ(t.levels.size(), 1u);
        const std::set<LevelScore>& scores = t.levels.at(hashN(1)).scores;
        ASSERT_EQ(scores.size(), 2u);
        EXPECT_EQ(scores.begin()->flags, 10);
        EXPECT_EQ(scores.begin()->replayHash, won.replayHash);
        EXPECT_EQ(scores.rbegin()->flags, 8);
        EXPECT_EQ(scores.rbegin()->replayHash, lost.replayHash);
        EXPECT_TRUE(t.mainGameScores.empty());
        // A file that exists but is not one we can read is kept for the player.
        if (c.file) EXPECT_EQ(readFile(path("scorecache.dat.damaged")), *c.file);
        else EXPECT_FALSE(fileExists("scorecache.dat.damaged"));
    }
}

TEST_F(ScoreCacheTest, RebuildPrunesEveryLevel) {
    std::vector<Replay> replays;
    for (int i = 0; i < 7; ++i) replays.push_back(saveReplay("unnamedreplays/", true, hashN(1), ann, 1000 + i, true));
    table.loadCache("scorecache.dat");
    EXPECT_EQ(table.levels.at(hashN(1)).scores.size(), 5u);
    for (int i = 0; i < 7; ++i) {
        std::string file = "unnamedreplays/" + replays[i].replayHash.getString() + ".rep";
        EXPECT_EQ(fileExists(file), i < 5) << i;
    }
}

TEST_F(ScoreCacheTest, DamagedCacheKeepsWhatWasReadWholeAndIsKeptAside) {
    Replay won = saveReplay("unnamedreplays/", true, hashN(2), ann, 3000, true);
    // Two levels; the second one's scores are cut off.
    LevelHashTable source;
    source.levels[hashN(1)].fileName = "lev/first.quib";
    source.levels[hashN(1)].addScore(score(100, true, ben, 1), false);
    source.levels[hashN(3)].fileName = "lev/third.quib";
    source.levels[hashN(3)].addScore(score(200, true, ben, 2), false);
    source.mainGameScores.insert({0, 1, ann});
    std::vector<char> whole = source.buildCacheFile();
    std::vector<char> cut(whole.begin(), whole.end() - 24 - 4 - 10);
    std::vector<char> huge = whole;
    int32_t many = 0x7fffffff;
    memcpy(&huge[8], &many, 4);  // a level count no file could hold
    struct Case {
        const char* what;
        std::vector<char> bytes;
        size_t levelsReadWhole;
    } cases[] = {{"cut in the second level", cut, 1}, {"level count too large", huge, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path("scorecache.dat"), toString(c.bytes)));
        LevelHashTable t;
        t.settings = table.settings;
        t.loadCache("scorecache.dat");
        // Each damage is kept under its own name.
        ASSERT_FALSE(t.keptAside.empty());
        EXPECT_EQ(readFile(path(t.keptAside)), toString(c.bytes));
        EXPECT_EQ(t.levels.count(hashN(1)), c.levelsReadWhole);
        EXPECT_EQ(t.levels.count(hashN(3)), 0u);
        // The rebuild still brings back every local replay.
        ASSERT_EQ(t.levels.count(hashN(2)), 1u);
        EXPECT_EQ(t.levels.at(hashN(2)).scores.begin()->replayHash, won.replayHash);
    }
}

// A damaged cache as large as the format allows (sparse here, so it costs no
// disk) is moved aside, not copied: a copy would write all of it out again.
TEST_F(ScoreCacheTest, DamagedCacheAtTheSizeBoundIsMovedAside) {
    table.levels[hashN(1)].addScore(score(100, true, ann, 1), false);
    ASSERT_TRUE(table.saveCache("scorecache.dat"));
    std::string damaged = readFile(path("scorecache.dat"));
    damaged[4] = 9;  // a version no cache has
    ASSERT_TRUE(writeFile(path("scorecache.dat"), damaged));
    ASSERT_EQ(truncate("scorecache.dat", ScoreCacheLimits::MAX_FILE_SIZE), 0);
    struct stat before, after;
    ASSERT_EQ(stat("scorecache.dat", &before), 0);
    LevelHashTable t;
    t.settings = table.settings;
    t.loadCache("scorecache.dat");
    ASSERT_EQ(t.keptAside, "scorecache.dat.damaged");
    ASSERT_EQ(stat(t.keptAside.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the file itself, renamed
    EXPECT_EQ(after.st_size, ScoreCacheLimits::MAX_FILE_SIZE);
    EXPECT_FALSE(fileExists("scorecache.dat"));
}

// What the cache writes, its reader takes back whole: a level file name longer
// than a string field holds is left out (the folder scan finds the file again),
// and a cache larger than the reader accepts is not written over the old one.
TEST_F(ScoreCacheTest, TheCacheWriterMakesNoFileItsReaderRefuses) {
    const std::string longName = "lev/Custom Levels/" + std::string(600, 'n') + ".quib";
    table.levels[hashN(1)].fileName = longName;
    table.levels[hashN(1)].addScore(score(100, true, ann, 1), false);
    table.levels[hashN(2)].fileName = "lev/b.quib";
    ASSERT_TRUE(table.saveCache("scorecache.dat"));
    EXPECT_EQ(table.cacheFileSize(), static_cast<int64_t>(table.buildCacheFile().size()));
    LevelHashTable back;
    back.settings = table.settings;
    back.loadCache("scorecache.dat");
    EXPECT_EQ(back.keptAside, "");
    ASSERT_EQ(back.levels.count(hashN(1)), 1u);
    EXPECT_EQ(back.levels.at(hashN(1)).scores.size(), 1u);
    EXPECT_EQ(back.levels.at(hashN(1)).fileName, "");
    EXPECT_EQ(back.levels.at(hashN(2)).fileName, "lev/b.quib");

    // Levels with the longest names the reader takes, until the file would
    // pass the bound.
    const std::string before = readFile(path("scorecache.dat"));
    const int64_t record = 16 + 4 + Qor::ReadFile::MAX_STRING + 4;
    const int64_t levels = ScoreCacheLimits::MAX_FILE_SIZE / record + 1;
    LevelHashTable big;
    for (int64_t i = 0; i < levels; ++i) {
        MD5Hash h;
        std::memcpy(h.digest, &i, sizeof i);
        big.levels[h].fileName = std::string(Qor::ReadFile::MAX_STRING, 'x');
    }
    EXPECT_GT(big.cacheFileSize(), ScoreCacheLimits::MAX_FILE_SIZE);
    EXPECT_FALSE(big.saveCache("scorecache.dat"));
    EXPECT_TRUE(readFile(path("scorecache.dat")) == before);  // not printed: megabytes when it fails
}

TEST_F(ScoreCacheTest, FailedCacheSaveLeavesTheOldFile) {
    table.levels[hashN(1)].addScore(score(100, true, ann, 1), false);
    ASSERT_TRUE(table.saveCache("scorecache.dat"));
    std::string before = readFile(path("scorecache.dat"));
    for (int i = 2; i < 100; ++i) table.levels[hashN(i)].addScore(score(i, true, ann, i), false);
    {
        FileSizeLimit limit(before.size() + 10);
        EXPECT_FALSE(table.saveCache("scorecache.dat"));
    }
    EXPECT_EQ(readFile(path("scorecache.dat")), before);
}

TEST_F(ScoreCacheTest, ServerListGoldenBytesMerge) {
    profiles.deleteProfile(ann);  // Ann plays on another machine here
    std::vector<char> reply(tinyScoreList.begin(), tinyScoreList.end());
    ASSERT_TRUE(merge(table, reply));
    ASSERT_EQ(table.levels.size(), 1u);
    const LevelData& level = table.levels.at(hashN(0x11));
    EXPECT_EQ(level.fileName, "");  // a level this machine has not seen
    EXPECT_FALSE(level.seen);
    ASSERT_EQ(level.scores.size(), 1u);
    EXPECT_EQ(level.scores.begin()->time, 1500);
    EXPECT_EQ(level.scores.begin()->flags, 6);
    EXPECT_EQ(level.scores.begin()->playerGUID, ann);
    EXPECT_EQ(level.scores.begin()->replayHash, hashN(0xEE));
    EXPECT_EQ(toString(scoreList({{hashN(0x11), {{1500, ann, hashN(0xEE)}}}})), toString(reply));
}

TEST_F(ScoreCacheTest, ServerListMergeReplacesWhatTheServerSaidBefore) {
    MD5Hash listed = hashN(1), unlisted = hashN(2);
    profiles.currentProfile = 2;  // Ben, online
    LevelScore mine = score(500, true, ben, 1);            // local, the server will list it back
    LevelScore dropped = score(400, true, ben, 2);         // the server listed it before, not now
    dropped.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
    LevelScore elsewhere = score(300, true, ben, 3);       // server score of a level not in this reply
    elsewhere.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
    touchReplayFile(mine);
    touchReplayFile(dropped);
    table.levels[listed].fileName = "lev/listed.quib";
    table.levels[listed].addScore(mine, false);
    table.levels[listed].addScore(dropped, false);
    table.levels[unlisted].addScore(elsewhere, false);

    std::vector<ReplayUploadInfo> uploads;
    table.getReplaysToUpload(uploads);
    ASSERT_EQ(uploads.size(), 1u);

    MD5Hash stranger = playerGUID("Zed", 1);
    ASSERT_TRUE(merge(table, scoreList({{listed, {{500, ben, mine.replayHash}, {450, stranger, hashN(0x77)}}}})));

    const std::set<LevelScore>& scores = table.levels.at(listed).scores;
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores.count(dropped), 0u);
    EXPECT_FALSE(replayFileExists(dropped));
    auto it = scores.find(mine);
    ASSERT_NE(it, scores.end());
    EXPECT_EQ(it->flags, 14);
    EXPECT_TRUE(replayFileExists(mine));
    EXPECT_EQ(table.levels.at(listed).fileName, "lev/listed.quib");
    table.getReplaysToUpload(uploads);
    EXPECT_TRUE(uploads.empty());

    // Not in the reply: still there, marked stale until the level is pruned.
    const std::set<LevelScore>& other = table.levels.at(unlisted).scores;
    ASSERT_EQ(other.size(), 1u);
    EXPECT_TRUE(other.begin()->stale);
    table.pruneLevel(unlisted);
    EXPECT_TRUE(table.levels.at(unlisted).scores.empty());
}

TEST_F(ScoreCacheTest, ServerLevelRecordsTakeTwentyBytes) {
    // Three levels without scores: 8 + 3 x 20 bytes, which the cache file's
    // 24-byte rule would have refused.
    std::vector<char> reply = scoreList({{hashN(1), {}}, {hashN(2), {}}, {hashN(3), {}}});
    ASSERT_EQ(reply.size(), 68u);
    EXPECT_TRUE(merge(table, reply));
    EXPECT_EQ(table.levels.size(), 3u);
}

TEST_F(ScoreCacheTest, DamagedServerListChangesNothing) {
    LevelScore server = score(300, true, ben, 3);
    server.flags = LevelScore::COMPLETED | LevelScore::FROM_SERVER;
    table.levels[hashN(1)].addScore(server, false);
    std::vector<char> good = scoreList({{hashN(1), {{100, ben, hashN(9)}}}, {hashN(5), {{50, ann, hashN(8)}}}});
    std::vector<char> tooMany = good, badScores = good, negative = good;
    int32_t v = 0x7fffffff;
    memcpy(&tooMany[4], &v, 4);
    memcpy(&badScores[8 + 16], &v, 4);
    v = -1;
    memcpy(&negative[4], &v, 4);
    // Whole lists that no honest server sends: a level twice, or more scores
    // for a level than the cache keeps of other players.
    std::vector<ListedScore> overLimit;
    for (int i = 0; i <= LevelData::SERVER_SCORES_LIMIT; ++i)
        overLimit.push_back({100 + i, playerGUID("p" + std::to_string(i), 1), hashN(0x40 + i)});
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"empty", {}},
        {"cut in the header", std::vector<char>(good.begin(), good.begin() + 6)},
        {"cut in the last score", std::vector<char>(good.begin(), good.end() - 1)},
        {"level count too large", tooMany},
        {"negative level count", negative},
        {"score count too large", badScores},
        {"a level listed twice",
         scoreList({{hashN(1), {{100, ben, hashN(9)}}}, {hashN(1), {{90, ann, hashN(8)}}}})},
        {"more scores for a level than the cache keeps", scoreList({{hashN(1), overLimit}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(merge(table, c.bytes));
        ASSERT_EQ(table.levels.size(), 1u);
        ASSERT_EQ(table.levels.at(hashN(1)).scores.size(), 1u);
        EXPECT_FALSE(table.levels.at(hashN(1)).scores.begin()->stale);
    }
}

TEST_F(ScoreCacheTest, CacheIsReadFromDiskWithoutAFileSystem) {
    ASSERT_TRUE(writeFile(path("scorecache.dat"), bytesToString(tinyCache)));
    Qor::g_device = nullptr;
    LevelHashTable t;
    t.settings.profiles = &profiles;
    t.loadCache("scorecache.dat");
    Qor::g_device = device;
    ASSERT_EQ(t.levels.size(), 1u);
    EXPECT_EQ(t.levels.begin()->second.fileName, "lev/a.quib");
    EXPECT_EQ(t.mainGameScores.size(), 1u);
}

// A player's own won replay survives every kind of server list, across runs
// that each start from the saved cache: his score coming back and then falling
// out of the top ten, a stranger's score naming his replay, and forged scores
// under his own identity.
TEST_F(ScoreCacheTest, ServerListsNeverCostAPlayerHisOwnReplay) {
    const MD5Hash level = hashN(1), otherLevel = hashN(2);
    profiles.currentProfile = 2;  // Ben, online
    Replay won = saveReplay("unnamedreplays/", true, level, ben, 5000, true);
    const std::string file = "unnamedreplays/" + won.replayHash.getString() + ".rep";
    const std::string bytes = readFile(path(file));
    ASSERT_FALSE(bytes.empty());
    table.addScoreFromReplay(won, "");
    table.pruneLevel(level);
    ASSERT_EQ(table.levels.at(level).scores.size(), 1u);
    const LevelScore mine = *table.levels.at(level).scores.begin();

    std::vector<ListedScore> tenFaster;
    for (int i = 0; i < 10; ++i) tenFaster.push_back({1000 + i, playerGUID("fast" + std::to_string(i), 1), hashN(0x40 + i)});
    std::vector<ListedScore> withBen = tenFaster;
    withBen.resize(9);
    withBen.push_back({5000, ben, won.replayHash});
    std::vector<ListedScore> forged = {{4000, playerGUID("Zed", 1), won.replayHash}};
    for (int i = 0; i < 5; ++i) forged.push_back({100 + i, ben, hashN(0x60 + i)});
    // A stranger's score elsewhere naming his replay, then pushed out by ten faster ones.
    std::vector<ListedScore> elsewhere = tenFaster;
    elsewhere.back() = {9000, playerGUID("Yan", 1), won.replayHash};

    const std::vector<std::vector<char>> syncs = {
        scoreList({{level, withBen}}),
        scoreList({{level, tenFaster}}),
        scoreList({{level, forged}}),
        scoreList({{level, tenFaster}, {otherLevel, elsewhere}}),
        scoreList({{level, tenFaster}, {otherLevel, tenFaster}}),
    };
    for (size_t run = 0; run < syncs.size(); ++run) {
        SCOPED_TRACE("sync " + std::to_string(run));
        LevelHashTable next;
        next.settings.profiles = &profiles;
        if (run > 0) next.loadCache("scorecache.dat");
        else next = table;
        ASSERT_TRUE(merge(next, syncs[run]));
        ASSERT_TRUE(next.saveCache("scorecache.dat"));

        const std::set<LevelScore>& scores = next.levels.at(level).scores;
        int bens = 0;
        for (const LevelScore& s : scores) bens += s.playerGUID == ben;
        EXPECT_EQ(bens, 1) << "only his own score stands under his name";
        auto it = scores.find(mine);
        ASSERT_NE(it, scores.end());
        EXPECT_EQ(it->playerGUID, ben);
        EXPECT_TRUE(it->flags & LevelScore::LOCAL_REPLAY);
        EXPECT_EQ(readFile(path(file)), bytes);
    }
}
