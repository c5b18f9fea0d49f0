// The score cache: score order, pruning, folder scans and the small queries.
#include <gtest/gtest.h>

#include <fstream>

#include "quiblevel.h"
#include "scorecache_fixture.h"

using recordstest::hashN;
using recordstest::hashOf;
using recordstest::playerGUID;
using recordstest::ScoreCacheTest;

// Checks the rules of the in-memory score table. The first two tests work on plain LevelScore and
// LevelData values; the others use the fixture's temporary folder, its profile list (default, Ann,
// and Ben who is online) and its table. They fill levels by hand with score() and addScore(), or
// from files through update(), run one operation, then compare the remaining scores and often the
// replay files on disk. The score order matters throughout, because levels hold scores in a
// std::set: two scores that compare equal are one entry. Deleting the scores of missing levels
// relies on a level scan having run before it.
TEST(LevelScoreOrder, CompletedThenTimeThenReplayIdentity) {
    auto make = [](bool completed, int time, int replayFirstByte, int otherFlags) {
        LevelScore s;
        s.flags = otherFlags | (completed ? LevelScore::COMPLETED : 0);
        s.time = time;
        s.replayHash = hashN(replayFirstByte);
        return s;
    };
    // aFirst and bFirst are separate so that a tie can be stated as false both ways, which is what
    // makes a std::set treat two scores as the same. The 0x7F against 0x80 pair would come out
    // reversed if identity bytes were compared as signed.
    struct Case {
        const char* what;
        LevelScore a, b;
        bool aFirst, bFirst;
    } cases[] = {
        {"completed 90 s before uncompleted 5 s", make(true, 90000, 9, 0), make(false, 5000, 1, 0), true, false},
        {"shorter time first", make(true, 1000, 9, 0), make(true, 2000, 1, 0), true, false},
        {"negative time is shorter", make(false, -5, 9, 0), make(false, 0, 1, 0), true, false},
        {"same time: smaller replay identity", make(true, 1000, 0x7F, 0), make(true, 1000, 0x80, 0), true, false},
        {"other flags and players do not count", make(true, 1000, 3, LevelScore::FROM_SERVER),
         make(true, 1000, 3, LevelScore::NO_UPLOAD), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.aFirst) << c.what;
        EXPECT_EQ(c.b < c.a, c.bFirst) << c.what;
    }

    // The fifth entry repeats the second in all three fields, so the set must end up with four.
    // The two results of tier 2 at 500 differ only in player, which makes the player the last
    // tie-breaker.
    std::set<MainGameScore> campaign = {{2, 500, hashN(1)}, {1, 900, hashN(2)}, {2, 500, hashN(0)},
                                        {2, 400, hashN(9)}, {1, 900, hashN(2)}};
    std::vector<std::pair<int, int>> order;
    // Folds time and the first player byte into one number so that a single comparison covers all
    // three keys: time 900 with player byte 2 gives 9002, time 400 with byte 9 gives 4009.
    for (const MainGameScore& m : campaign) order.push_back({m.difficulty, m.time * 10 + m.playerGUID.digest[0]});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 9002}, {2, 4009}, {2, 5000}, {2, 5001}}));
}

TEST(LevelData, AddingTheSameScoreTwiceStoresItOnce) {
    LevelData level;
    LevelScore s;
    s.time = 1234;
    s.flags = LevelScore::COMPLETED | LevelScore::LOCAL_REPLAY;
    level.addScore(s, false);
    level.addScore(s, false);
    ASSERT_EQ(level.scores.size(), 1u);
    // This writes through a set iterator, which is allowed only because stale is mutable; it must
    // therefore stay out of the ordering, or changing it here would corrupt the set.
    level.scores.begin()->stale = true;
    LevelScore fromServer = s;
    fromServer.flags = LevelScore::COMPLETED;
    // Passing true marks the score as coming from the server. The stored entry is updated in
    // place: its flags 10 (completed 2, local replay 8) gain 4 and become 14, so the local replay
    // bit survives although the incoming score lacks it. The stale mark is cleared as well.
    level.addScore(fromServer, true);
    ASSERT_EQ(level.scores.size(), 1u);
    EXPECT_EQ(level.scores.begin()->flags, 14);
    EXPECT_FALSE(level.scores.begin()->stale);
}

// One score of a prune case.
struct PruneEntry {
    char player;  // 'A' and 'B' are local players; other letters are strangers
    int time;
    bool completed;
    bool stale;
    // Expected for both the stored score and its replay file: pruning must remove the two
    // together.
    bool kept;
};

struct PruneCase {
    const char* what;
    std::vector<PruneEntry> scores;
};

// The limits are five scores for each local player, one for each other player, and ten other
// players in all. In the third case c to l fill the ten places, c's second score does not use one
// up, and m and n fall out. Ben's 1300 stays although it is the slowest, because local players are
// not counted among the ten.
TEST_F(ScoreCacheTest, PruneKeepsFiveLocalOneOtherAndTenOthers) {
    std::vector<PruneCase> cases = {
        {"a local player's seven scores: the five fastest stay",
         {{'A', 700, true, false, false},
          {'A', 100, true, false, true},
          {'A', 300, true, false, true},
          {'A', 600, true, false, false},
          {'A', 200, true, false, true},
          {'A', 500, true, false, true},
          {'A', 400, true, false, true}}},
        {"completed scores outrank faster uncompleted ones",
         {{'A', 10, false, false, false},
          {'A', 900, true, false, true},
          {'A', 901, true, false, true},
          {'A', 902, true, false, true},
          {'A', 903, true, false, true},
          {'A', 904, true, false, true}}},
        {"twelve other players, one with a second score",
         {{'c', 100, true, false, true},
          {'d', 200, true, false, true},
          {'c', 250, true, false, false},
          {'e', 300, true, false, true},
          {'f', 400, true, false, true},
          {'g', 500, true, false, true},
          {'h', 600, true, false, true},
          {'i', 700, true, false, true},
          {'j', 800, true, false, true},
          {'k', 900, true, false, true},
          {'l', 1000, true, false, true},
          {'m', 1100, true, false, false},
          {'n', 1200, true, false, false},
          {'B', 1300, true, false, true}}},
        {"a stale score goes even when it is the best",
         {{'A', 100, true, true, false}, {'A', 200, true, false, true}, {'z', 50, true, true, false}}},
    };
    // Runs on across the cases, since the id goes into the replay identity and so into the file
    // name. Restarting it would let a file kept by an earlier case be mistaken for one of the
    // current case.
    int id = 0;
    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.what);
        LevelData level;
        std::vector<LevelScore> made;
        for (const PruneEntry& e : c.scores) {
            // Only ann and ben match identities in the profile list; any other letter yields an
            // identity that no profile has, which is what makes it a stranger to prune().
            MD5Hash who = e.player == 'A' ? ann : e.player == 'B' ? ben : playerGUID(std::string(1, e.player), 1);
            LevelScore s = score(e.time, e.completed, who, ++id);
            s.stale = e.stale;
            // Strangers' scores and stale ones come from the server's lists.
            if (e.stale || (e.player != 'A' && e.player != 'B')) s.flags = (s.flags & ~LevelScore::LOCAL_REPLAY) | LevelScore::FROM_SERVER;
            touchReplayFile(s);
            level.addScore(s, false);
            made.push_back(s);
        }
        level.prune(table.settings);
        for (size_t i = 0; i < made.size(); ++i) {
            // The lookup goes by completion, time and replay identity, so the copy in made finds
            // its entry whatever happened to the flags.
            bool stored = level.scores.count(made[i]) == 1;
            EXPECT_EQ(stored, c.scores[i].kept) << "score " << i;
            EXPECT_EQ(replayFileExists(made[i]), c.scores[i].kept) << "file of score " << i;
        }
    }
}

// Without a complete profile list a local player's scores could be taken for a stranger's and cut
// to one, with their replay files lost. Pruning therefore has to do nothing at all.
TEST_F(ScoreCacheTest, PruneDropsNothingWhenTheProfilesWereNotReadWhole) {
    ASSERT_TRUE(writeFile(path("profiles.dat"), "QVPR\x04\0\0\0"));  // cut short
    ProfileManager damaged;
    damaged.load("profiles.dat");
    ASSERT_FALSE(damaged.profilesReadWhole());
    table.settings.profiles = &damaged;

    MD5Hash level = hashN(1);
    std::vector<LevelScore> made;
    for (int i = 0; i < 8; ++i) {
        // Six scores for Ann and two for a stranger are each one over the limit, and the first is
        // stale too, so a prune that ignored the unread profiles would show up in the count.
        LevelScore s = score(100 * (i + 1), true, i < 6 ? ann : playerGUID("x", 1), i + 1);
        s.stale = i == 0;
        touchReplayFile(s);
        table.levels[level].addScore(s, false);
        made.push_back(s);
    }
    table.pruneLevel(level);
    EXPECT_EQ(table.levels[level].scores.size(), 8u);
    for (const LevelScore& s : made) EXPECT_TRUE(replayFileExists(s));

    // The same holds with no profile list at all.
    table.settings.profiles = nullptr;
    table.pruneLevel(level);
    EXPECT_EQ(table.levels[level].scores.size(), 8u);
}

// Writes a stand-in level file: the scan reads only the 16-byte identity at its end.
void writeLevel(const std::string& path, const MD5Hash& identity) {
    std::ofstream f(path, std::ios::binary);
    f << "QUIB-body-";
    f.write(reinterpret_cast<const char*>(identity.digest), 16);
    ASSERT_TRUE(f.good()) << path;
}

TEST_F(ScoreCacheTest, FolderScanFindsLevelsReplaysAndNamedReplays) {
    for (const char* d : {"lev", "lev/Noob", "lev/Medium", "lev/Custom Levels", "lev/v1.2", "lev/.hidden",
                          "lev/Named Replays", "lev/Named Replays/old"})
        ASSERT_EQ(mkdir(d, 0755), 0) << d;
    writeLevel("lev/Noob/first.quib", hashN(1));
    writeLevel("lev/Medium/second.quib", hashN(2));
    writeLevel("lev/v1.2/third.quib", hashN(3));                    // a dotted folder
    writeLevel("lev/Custom Levels/Playtest.quib", hashN(4));        // the editor's play-test file
    writeLevel("lev/Noob/.draft.quib", hashN(5));                   // hidden
    writeLevel("lev/.hidden/inside.quib", hashN(6));                // in a hidden folder
    writeLevel("lev/Medium/LOUD.QUIB", hashN(7));                   // extensions are case-sensitive
    ASSERT_TRUE(writeFile(path("lev/Noob/tiny.quib"), "short"));   // no identity to read
    ASSERT_TRUE(writeFile(path("lev/readme.txt"), "hello"));

    // With byHash false the path is used as the file name; with true, as for the unnamed replays
    // below, it is a folder and the file is named after the replay identity.
    Replay kept = saveReplay("lev/Named Replays/Best run.rep", false, hashN(1), ann, 4000, true);
    Replay older = saveReplay("lev/Named Replays/old/try.rep", false, hashN(2), ben, 9000, false);
    ASSERT_TRUE(writeFile(path("lev/Named Replays/broken.rep"), "not a replay"));
    Replay won = saveReplay("unnamedreplays/", true, hashN(1), ann, 3000, true);
    // No level file carries identity 9, so this replay has to create a level entry of its own.
    Replay lost = saveReplay("unnamedreplays/", true, hashN(9), ben, 500, false);

    ASSERT_EQ(mkdir("lev/Gosu", 0755), 0);
    // The other level files are hand-made, so this one checks that the real writer puts the
    // identity where the scan looks for it.
    QuibLevel real;  // a real level file, saved by the level writer
    real.objects.push_back(QuibObject(1.0f, 2.0f, 4));
    ASSERT_EQ(real.save("lev/Gosu/real.quib"), QuibLevel::SAVE_OK);

    // The two flags choose what is collected: both false looks for level files, the first alone
    // for unnamed replays, both together for named replays.
    table.update("lev", false, false);
    std::map<MD5Hash, std::string> found;
    for (const auto& l : table.levels) {
        EXPECT_TRUE(l.second.seen);
        found[l.first] = l.second.fileName;
    }
    // Comparing the whole map also catches extra entries: the play-test file, the hidden ones, the
    // upper-case extension and the file too short for an identity must all be absent.
    EXPECT_EQ(found, (std::map<MD5Hash, std::string>{{hashN(1), "lev/Noob/first.quib"},
                                                     {hashN(2), "lev/Medium/second.quib"},
                                                     {hashN(3), "lev/v1.2/third.quib"},
                                                     {real.hash, "lev/Gosu/real.quib"}}));

    // Two entries out of three files: the subfolder is searched too, and the unreadable replay is
    // skipped without stopping the scan.
    table.update("lev/Named Replays", true, true);
    ASSERT_EQ(table.namedReplays.size(), 2u);
    const NamedReplayInfo& best = table.namedReplays.at("lev/Named Replays/Best run.rep");
    EXPECT_EQ(best.levelHash, hashN(1));
    EXPECT_EQ(best.score.time, 4000);
    // 10 is local replay (8) plus completed (2); the uncompleted run below has only the 8.
    EXPECT_EQ(best.score.flags, 10);
    EXPECT_EQ(best.score.replayHash, kept.replayHash);
    const NamedReplayInfo& tried = table.namedReplays.at("lev/Named Replays/old/try.rep");
    EXPECT_EQ(tried.score.flags, 8);
    EXPECT_EQ(tried.score.playerGUID, ben);
    for (const auto& l : table.levels) EXPECT_TRUE(l.second.scores.empty());  // named replays stay apart

    table.update("unnamedreplays", true, false);
    ASSERT_EQ(table.levels[hashN(1)].scores.size(), 1u);
    EXPECT_EQ(table.levels[hashN(1)].scores.begin()->replayHash, won.replayHash);
    // Counted before any indexing, because operator[] would insert the missing level and hide the
    // failure.
    ASSERT_EQ(table.levels.count(hashN(9)), 1u);
    // The entry exists only through its replay; seen is set by finding a level file, not by
    // finding a score.
    EXPECT_FALSE(table.levels[hashN(9)].seen);
    EXPECT_EQ(table.levels[hashN(9)].scores.begin()->replayHash, lost.replayHash);
    EXPECT_EQ(table.levels[hashN(9)].scores.begin()->flags, 8);
}

// The scans read what a score needs, the header and the identity, and never
// the key ticks: a replay whose ticks are cut short (which a whole load
// refuses) still gives its score, named or not.
TEST_F(ScoreCacheTest, ScansReadOnlyTheReplayHeaders) {
    Replay r;
    PlayerState s;
    const int ticks = 50;
    for (int i = 0; i < ticks; ++i) r.addTick(s, true);  // every tick a full state of 29 bytes
    r.levelHash = hashN(1);
    r.playerGUID = ann;
    r.time = 4321;
    r.completed = true;
    // buildFile() also sets r.replayHash, so the file name and the comparisons below must come
    // after it.
    const std::vector<char> whole = r.buildFile(77);
    // The header, room for the counted ticks at their smallest, and the trailer.
    const size_t headerEnd = whole.size() - 16 - ticks * 29;
    // Leaves 50 x 5 = 250 bytes where the full ticks took 50 x 29 = 1450. The tick count in the
    // header is still plausible for the file's size, so only reading the ticks themselves can
    // fail.
    std::string cut(whole.begin(), whole.begin() + headerEnd + ticks * 5);
    // The last 16 bytes are the replay identity, which the scan needs, so they go back on after
    // the cut.
    cut.append(whole.end() - 16, whole.end());
    ASSERT_EQ(mkdir("lev", 0755), 0);
    ASSERT_EQ(mkdir("lev/Named Replays", 0755), 0);
    const std::string unnamed = "unnamedreplays/" + r.replayHash.getString() + ".rep";
    for (const std::string& file : {std::string("lev/Named Replays/Cut.rep"), unnamed}) {
        ASSERT_TRUE(writeFile(path(file), cut));
        // Proves that the file really is refused by a whole load; otherwise the scan results below
        // would show nothing.
        Replay check;
        check.load(file);
        ASSERT_EQ(check.loadStatus, Replay::UNREADABLE) << file;
    }

    table.update("lev/Named Replays", true, true);
    ASSERT_EQ(table.namedReplays.count("lev/Named Replays/Cut.rep"), 1u);
    const NamedReplayInfo& named = table.namedReplays.at("lev/Named Replays/Cut.rep");
    EXPECT_EQ(named.levelHash, hashN(1));
    EXPECT_EQ(named.score.time, 4321);
    EXPECT_EQ(named.score.playerGUID, ann);
    EXPECT_EQ(named.score.replayHash, r.replayHash);

    table.update("unnamedreplays", true, false);
    ASSERT_EQ(table.levels[hashN(1)].scores.size(), 1u);
    EXPECT_EQ(table.levels[hashN(1)].scores.begin()->replayHash, r.replayHash);
}

// A scan that finds no level at all more likely means a missing folder than deleted levels, so in
// that case nothing may be removed. Once one level is found, the entries without a file lose their
// scores and replay files.
TEST_F(ScoreCacheTest, MissingLevelsLoseTheirScoresUnlessNoLevelWasFound) {
    LevelScore onGone = score(100, true, ann, 1), onHere = score(200, true, ann, 2);
    touchReplayFile(onGone);
    touchReplayFile(onHere);
    auto fill = [&] {
        table.levels.clear();
        table.levels[hashN(1)].addScore(onGone, false);
        table.levels[hashN(2)].addScore(onHere, false);
    };

    // A broken install: the scan finds nothing, and nothing is deleted.
    fill();
    table.update("lev", false, false);  // there is no "lev" folder at all
    table.deleteScoresForMissingLevels();
    EXPECT_EQ(table.levels.size(), 2u);
    EXPECT_TRUE(replayFileExists(onGone));

    // A real scan: the level whose file has gone loses its scores and replays.
    ASSERT_EQ(mkdir("lev", 0755), 0);
    writeLevel("lev/here.quib", hashN(2));
    // Starts again from entries that no scan has touched, so the outcome depends only on the
    // update that follows.
    fill();
    table.update("lev", false, false);
    table.deleteScoresForMissingLevels();
    EXPECT_EQ(table.levels.size(), 1u);
    EXPECT_EQ(table.levels.count(hashN(2)), 1u);
    EXPECT_FALSE(replayFileExists(onGone));
    EXPECT_TRUE(replayFileExists(onHere));
}

TEST_F(ScoreCacheTest, NamedReplayKeysIgnoreLetterCase) {
    Replay r;
    r.levelHash = hashN(3);
    r.time = 100;
    table.addScoreFromReplay(r, "lev/Named Replays/Run.rep");
    r.time = 50;
    r.completed = true;
    // The same key in other letter case replaces the stored score (100 becomes 50) but keeps the
    // spelling that was inserted first. A non-empty name sends the replay to namedReplays and
    // leaves levels alone.
    table.addScoreFromReplay(r, "LEV/named replays/RUN.rep");
    ASSERT_EQ(table.namedReplays.size(), 1u);
    EXPECT_EQ(table.namedReplays.begin()->first, "lev/Named Replays/Run.rep");
    EXPECT_EQ(table.namedReplays.begin()->second.score.time, 50);
    EXPECT_TRUE(table.levels.empty());

    CaseInsensitiveStringComparator less;
    EXPECT_TRUE(less("abc", "ABCD"));
    // Strings equal but for case must be false in both directions, or the map would hold them as
    // two keys.
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_TRUE(less("Z", "\xE0"));  // bytes compare unsigned

    // A replay that failed to load adds nothing.
    Replay bad;
    bad.loadStatus = Replay::UNREADABLE;
    // An empty name would add to levels and a given one to namedReplays, so both routes are tried
    // with the failed replay.
    table.addScoreFromReplay(bad, "");
    table.addScoreFromReplay(bad, "x.rep");
    EXPECT_TRUE(table.levels.empty());
    EXPECT_EQ(table.namedReplays.size(), 1u);
}

// The hash is removed from every level that holds it, not just the first. A level left without
// scores keeps its entry, and the replay file stays on disk.
TEST_F(ScoreCacheTest, DeleteScoreByHashTouchesNoFile) {
    LevelScore shared = score(100, true, ann, 1);
    touchReplayFile(shared);
    table.levels[hashN(1)].addScore(shared, false);
    table.levels[hashN(1)].addScore(score(200, true, ann, 2), false);
    table.levels[hashN(2)].addScore(shared, false);
    table.deleteScoreByHash(shared.replayHash);
    EXPECT_EQ(table.levels[hashN(1)].scores.size(), 1u);
    EXPECT_TRUE(table.levels[hashN(2)].scores.empty());
    EXPECT_TRUE(replayFileExists(shared));

    // Starts with an entry to show that the hashes are appended in map order, not written over
    // what the caller had.
    std::vector<MD5Hash> hashes = {hashN(7)};
    table.getAllLevelHashes(hashes);
    EXPECT_EQ(hashes, (std::vector<MD5Hash>{hashN(7), hashN(1), hashN(2)}));
}

// Candidates are completed scores whose replay file exists. Here just one qualifies, so after it
// has been picked the answer is empty. The second empty answer shows that coming up empty does not
// make the table forget the previous pick.
TEST_F(ScoreCacheTest, RandomReplayNeverRepeatsThePreviousPick) {
    EXPECT_EQ(table.randomReplay(), "");
    LevelScore one = score(100, true, ann, 1);
    touchReplayFile(one);
    table.levels[hashN(1)].addScore(one, false);
    table.levels[hashN(1)].addScore(score(50, false, ann, 2), false);  // not completed
    table.levels[hashN(2)].addScore(score(70, true, ann, 3), false);   // no file
    EXPECT_EQ(table.randomReplay(), one.getLocalFilename("unnamedreplays"));
    EXPECT_EQ(table.randomReplay(), "");
    EXPECT_EQ(table.randomReplay(), "");
}

// For each level the list gets at most the best score of the current player that is neither on the
// server nor barred from upload. In level A the faster 100 and 150 are ruled out, so 200 is chosen
// and 300 is left behind. Level C shows that an uncompleted score counts as well.
TEST_F(ScoreCacheTest, UploadListHoldsTheCurrentOnlinePlayersBestNewScores) {
    MD5Hash levelA = hashN(1), levelB = hashN(2), levelC = hashN(3);
    LevelScore serverHas = score(100, true, ben, 1);
    serverHas.flags |= LevelScore::FROM_SERVER;
    LevelScore neverUpload = score(150, true, ben, 2);
    neverUpload.flags |= LevelScore::NO_UPLOAD;
    LevelScore bestNew = score(200, true, ben, 3);
    table.levels[levelA].addScore(serverHas, false);
    table.levels[levelA].addScore(neverUpload, false);
    table.levels[levelA].addScore(bestNew, false);
    table.levels[levelA].addScore(score(300, true, ben, 4), false);
    table.levels[levelB].addScore(score(50, true, ann, 5), false);
    table.levels[levelC].addScore(score(60, false, ben, 6), false);
    table.levels[levelC].addScore(score(40, true, profiles.defaultProfile.GUID, 7), false);

    struct Case {
        // An index into the profile list set up by the fixture: default, Ann, Ben.
        int current;
        std::vector<int> replayIds;
    } cases[] = {
        {0, {}},      // "Default"
        {1, {}},      // Ann: a local player
        {2, {3, 6}},  // Ben: online
    };
    for (const Case& c : cases) {
        profiles.currentProfile = c.current;
        std::vector<ReplayUploadInfo> list(3);  // cleared first
        table.getReplaysToUpload(list);
        std::vector<int> ids;
        for (const ReplayUploadInfo& u : list) {
            // score() stores the low byte of the replay id in the third identity byte, so this
            // recovers ids up to 255. They come out in level order, 3 from level A before 6 from
            // level C.
            ids.push_back(u.replayHash.digest[2]);
            EXPECT_EQ(u.localFilename, u.score->getLocalFilename("unnamedreplays"));
            EXPECT_EQ(u.score->replayHash, u.replayHash);
        }
        EXPECT_EQ(ids, c.replayIds) << "profile " << c.current;
    }
}
