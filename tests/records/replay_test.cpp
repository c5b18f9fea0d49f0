// Replays: recording, playback, the ".rep" file and its failures.
#include "replay.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "recordio.h"
#include "records_fixture.h"

using recordstest::FileSizeLimit;
using recordstest::InTempDirTest;

namespace {

// A tiny replay: player "Ann" (local) on the level 01 02 .. 10, completed in
// 1.5 s, 120 ticks holding left (4) and fire (16) all along.
Replay tinyReplay() {
    Replay r;
    for (int i = 0; i < 16; ++i) r.levelHash.digest[i] = static_cast<unsigned char>(i + 1);
    r.playerName = "Ann";
    memcpy(r.playerGUID.digest, "Ann", 3);
    r.completed = true;
    r.time = 1500;
    PlayerState s;
    s.keyBits = PlayerState::KEY_BIT_LEFT | PlayerState::KEY_BIT_FIRE;
    s.hasPhysics = 1;
    s.position = {1.0f, 2.0f};
    s.velocity = {0.5f, -0.25f};
    s.rotation = 1.5f;
    s.rotationVelocity = 0.0f;
    for (int i = 0; i < 120; ++i) r.addTick(s, false);
    return r;
}

// The tiny replay's file before scrambling, field by field.
const std::vector<unsigned char> tinyPlain = {
    'Q', 'v', 'R', 'P',      // magic
    0x07, 0x00, 0x00, 0x00,  // version 7
    0x05, 0x00, 0x00, 0x00,  // seed 5
    // levelHash
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
    // playerGUID: "Ann", zero padding, online flag 0 in the last byte
    'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x03, 0x00, 0x00, 0x00,  // name length 3
    'A', 'n', 'n',           // name
    0x00, 0x00, 0x00, 0x00,  // reserved
    0x01, 0x00, 0x00, 0x00,  // completed
    0xDC, 0x05, 0x00, 0x00,  // time 1500 ms
    0x78, 0x00, 0x00, 0x00,  // numTicks 120
    0x02, 0x00, 0x00, 0x00,  // two key ticks
    0x00, 0x00, 0x00, 0x00,  // tick 0
    0x14,                    //   left + fire, not full
    0x77, 0x00, 0x00, 0x00,  // tick 119
    0x94,                    //   left + fire, full (bit 7)
    0x00, 0x00, 0x80, 0x3F,  //   pos x 1.0
    0x00, 0x00, 0x00, 0x40,  //   pos y 2.0
    0x00, 0x00, 0x00, 0x3F,  //   vel x 0.5
    0x00, 0x00, 0x80, 0xBE,  //   vel y -0.25
    0x00, 0x00, 0xC0, 0x3F,  //   rot 1.5
    0x00, 0x00, 0x00, 0x00,  //   rotVel 0
    // trailer: MD5 of every byte above
    0xD7, 0x25, 0xD9, 0x24, 0x07, 0x99, 0x0E, 0x51, 0xE8, 0x84, 0xD2, 0x03, 0x2F, 0xD0, 0x77, 0x72,
};

// The same file as stored: bytes 12 to size-16 scrambled with seed 5
// (first byte 0x01 ^ 5 = 0x04; the state then becomes (5 + 4) << 2 = 0x24, so
// the second is 0x02 ^ 0x24 = 0x26, and so on).
const std::vector<unsigned char> tinyFile = {
    0x51, 0x76, 0x52, 0x50, 0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x26, 0x2B, 0x48,
    0x55, 0x92, 0x9F, 0xD4, 0xC9, 0x2E, 0x43, 0x20, 0x3D, 0xBA, 0xB7, 0xAC, 0xE1, 0x6A, 0xD6, 0x38,
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0C, 0x60, 0x00,
    0x41, 0x6A, 0xD6, 0x38, 0xC0, 0x00, 0x00, 0x01, 0x04, 0x20, 0x00, 0xDC, 0x75, 0x94, 0xA0, 0x78,
    0xE0, 0x00, 0x00, 0x02, 0x08, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x27, 0xDC, 0xE0, 0x00,
    0x94, 0x50, 0x80, 0x80, 0x3F, 0xFC, 0xE0, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3F, 0xFC, 0xE0, 0x80,
    0xBE, 0xF8, 0xC0, 0xC0, 0x3F, 0xFC, 0xE0, 0x00, 0x00, 0xD7, 0x25, 0xD9, 0x24, 0x07, 0x99, 0x0E,
    0x51, 0xE8, 0x84, 0xD2, 0x03, 0x2F, 0xD0, 0x77, 0x72,
};

// A stored file from plain bytes (trailer included): scrambled with `seed`.
std::vector<char> scrambled(std::vector<unsigned char> plain, uint32_t seed) {
    std::vector<char> out(plain.begin(), plain.end());
    records::scramble(out.data() + 12, static_cast<int64_t>(out.size()) - 28, seed);
    return out;
}

void expectTinyReplay(const Replay& r) {
    EXPECT_EQ(r.loadStatus, Replay::LOADED);
    EXPECT_EQ(r.playerName, "Ann");
    EXPECT_EQ(r.levelHash.digest[15], 0x10);
    EXPECT_EQ(r.playerGUID.digest[2], 'n');
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.time, 1500);
    EXPECT_EQ(r.numTicks, 120);
    ASSERT_EQ(r.keyTicks.size(), 2u);
    EXPECT_EQ(r.keyTicks[0].tickNum, 0);
    EXPECT_FALSE(r.keyTicks[0].fullData);
    EXPECT_EQ(r.keyTicks[1].tickNum, 119);
    EXPECT_TRUE(r.keyTicks[1].fullData);
    EXPECT_EQ(r.keyTicks[1].keystate, 0x14);
    EXPECT_EQ(r.keyTicks[1].pos, Qor::Vector2<float>(1.0f, 2.0f));
    EXPECT_EQ(r.keyTicks[1].vel, Qor::Vector2<float>(0.5f, -0.25f));
    EXPECT_EQ(r.keyTicks[1].rot, 1.5f);
}

PlayerState buttons(uint8_t bits) {
    PlayerState s;
    s.keyBits = bits;
    s.hasPhysics = 1;
    return s;
}

}  // namespace

TEST(ReplayFile, GoldenBytes) {
    Replay r = tinyReplay();
    std::vector<char> bytes = r.buildFile(5);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), recordstest::bytesToString(tinyFile));

    // The trailer is the plain MD5 of everything before it, and unscrambling
    // the stored bytes gives the plain layout back.
    MD5Hash digest;
    digest.setPlainText(reinterpret_cast<const char*>(tinyPlain.data()), static_cast<int>(tinyPlain.size()) - 16);
    EXPECT_EQ(0, memcmp(digest.digest, &tinyPlain[tinyPlain.size() - 16], 16));
    EXPECT_EQ(r.replayHash, digest);
    std::vector<char> plain(tinyFile.begin(), tinyFile.end());
    records::unscramble(plain.data() + 12, static_cast<int64_t>(plain.size()) - 28, 5);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), recordstest::bytesToString(tinyPlain));
}

TEST(ReplayFile, GoldenFileLoads) {
    Replay r;
    r.loadFromMemory(reinterpret_cast<const char*>(tinyFile.data()), static_cast<int>(tinyFile.size()));
    expectTinyReplay(r);
    EXPECT_EQ(r.replayHash.getString(), "D725D92407990E51E884D2032FD07772");
}

TEST(ReplayFile, EmptyReplayIs84Bytes) {
    Replay r;
    EXPECT_EQ(r.buildFile(0).size(), 84u);
}

TEST(ReplayRecording, FullStateEvery120TicksWithoutKeyChanges) {
    Replay r;
    for (int i = 0; i < 300; ++i) r.addTick(buttons(0), false);
    EXPECT_EQ(r.numTicks, 300);
    ASSERT_EQ(r.keyTicks.size(), 3u);
    const int expected[] = {0, 119, 239};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.keyTicks[i].tickNum, expected[i]);
        EXPECT_EQ(r.keyTicks[i].fullData, i > 0);
    }
}

TEST(ReplayRecording, KeyChangeOnAFullTickIsStoredOnce) {
    Replay r;
    for (int i = 0; i < 119; ++i) r.addTick(buttons(0), false);
    r.addTick(buttons(PlayerState::KEY_BIT_UP), false);  // tick 119
    ASSERT_EQ(r.keyTicks.size(), 2u);
    EXPECT_EQ(r.keyTicks[1].tickNum, 119);
    EXPECT_TRUE(r.keyTicks[1].fullData);
    EXPECT_EQ(r.keyTicks[1].keystate, PlayerState::KEY_BIT_UP);
}

TEST(ReplayRecording, ForcedFullStateRestartsTheCount) {
    Replay r;
    for (int i = 0; i < 10; ++i) r.addTick(buttons(0), i == 5);
    for (int i = 10; i < 200; ++i) r.addTick(buttons(0), false);
    ASSERT_EQ(r.keyTicks.size(), 3u);
    EXPECT_EQ(r.keyTicks[1].tickNum, 5);
    EXPECT_EQ(r.keyTicks[2].tickNum, 125);
}

TEST(ReplayRecording, ResetKeepsTheHeader) {
    Replay r = tinyReplay();
    r.reset();
    EXPECT_TRUE(r.keyTicks.empty());
    EXPECT_EQ(r.numTicks, 0);
    EXPECT_EQ(r.loadStatus, Replay::NEW);
    EXPECT_EQ(r.ticksToFullState, 120);
    EXPECT_EQ(r.playerName, "Ann");
    EXPECT_EQ(r.time, 1500);
}

class ReplayOnDisk : public InTempDirTest {};

// The buttons of a scripted attempt: a pattern that changes every few ticks,
// with long quiet stretches, so both key changes and full states are stored.
uint8_t scriptedKeys(int tick) {
    if (tick > 150 && tick < 400) return PlayerState::KEY_BIT_FIRE;
    return static_cast<uint8_t>((tick / 7) % 32);
}

PlayerState scriptedState(int tick) {
    PlayerState s = buttons(scriptedKeys(tick));
    s.position = {tick * 0.5f, -tick * 0.25f};
    s.velocity = {1.0f / (tick + 1), 2.0f};
    s.rotation = tick * 0.01f;
    s.rotationVelocity = -1.0f;
    return s;
}

TEST_F(ReplayOnDisk, RecordSaveLoadPlayBack) {
    const int N = 500;
    Replay rec;
    for (int i = 0; i < N; ++i) rec.addTick(scriptedState(i), false);
    rec.time = 8333;
    rec.playerName = "Pilot";
    ASSERT_TRUE(rec.save("attempt.rep", false));

    Replay play;
    play.load("attempt.rep");
    ASSERT_EQ(play.loadStatus, Replay::LOADED);
    EXPECT_EQ(play.replayHash, rec.replayHash);
    EXPECT_EQ(play.numTicks, N);
    EXPECT_EQ(play.time, 8333);
    EXPECT_EQ(play.playerName, "Pilot");
    std::vector<int> fullTicks;
    for (int i = 0; i < N; ++i) {
        PlayerState s = play.getNextTick();
        ASSERT_EQ(s.keyBits, scriptedKeys(i)) << "tick " << i;
        if (s.hasPhysics) {
            fullTicks.push_back(i);
            // The full state is the one recorded on that very tick.
            EXPECT_EQ(s.position, scriptedState(i).position);
            EXPECT_EQ(s.rotation, scriptedState(i).rotation);
        }
    }
    EXPECT_EQ(fullTicks, (std::vector<int>{119, 239, 359, 479}));
    EXPECT_EQ(play.currentTick, N);

    // Past the end: no buttons, no state, no advance.
    PlayerState past = play.getNextTick();
    EXPECT_EQ(past.keyBits, 0);
    EXPECT_EQ(past.hasPhysics, 0);
    EXPECT_EQ(play.currentTick, N);
}

TEST_F(ReplayOnDisk, TwoSavesDifferInBytesAndIdentityButNotContent) {
    Replay r = tinyReplay();
    std::vector<char> a = r.buildFile(11);
    MD5Hash ha = r.replayHash;
    std::vector<char> b = r.buildFile(12345);
    EXPECT_NE(a, b);
    EXPECT_NE(ha, r.replayHash);
    for (const std::vector<char>* f : {&a, &b}) {
        Replay back;
        back.loadFromMemory(f->data(), static_cast<int>(f->size()));
        expectTinyReplay(back);
    }
}

TEST_F(ReplayOnDisk, SaveByHashNamesTheFileByIdentity) {
    ASSERT_EQ(mkdir("unnamedreplays", 0755), 0);
    Replay r = tinyReplay();
    ASSERT_TRUE(r.save("unnamedreplays/", true));
    std::string name = "unnamedreplays/" + r.replayHash.getString() + ".rep";
    EXPECT_EQ(name.size(), std::string("unnamedreplays/").size() + 32 + 4);
    Replay back;
    back.load(name);
    expectTinyReplay(back);
    EXPECT_EQ(back.replayHash, r.replayHash);
}

TEST_F(ReplayOnDisk, SaveReportsFailureAndKeepsTheOldFile) {
    Replay r = tinyReplay();
    ASSERT_TRUE(r.save("Last Replay.rep", false));
    std::string before = readFile(path("Last Replay.rep"));

    // A longer recording that cannot be written whole.
    for (int i = 0; i < 5000; ++i) r.addTick(scriptedState(i), false);
    {
        FileSizeLimit limit(64);
        EXPECT_FALSE(r.save("Last Replay.rep", false));
    }
    EXPECT_EQ(readFile(path("Last Replay.rep")), before);
    // No half-written file is left beside it either.
    std::vector<std::string> names;
    DIR* d = opendir(".");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"Last Replay.rep"});

    EXPECT_FALSE(r.save("no such folder/x.rep", false));
}

TEST_F(ReplayOnDisk, TrailerIsTakenAsStored) {
    std::vector<char> f(tinyFile.begin(), tinyFile.end());
    f[f.size() - 1] ^= 0x55;
    ASSERT_TRUE(writeFile(path("odd.rep"), std::string(f.begin(), f.end())));
    Replay r;
    r.load("odd.rep");
    expectTinyReplay(r);
    EXPECT_EQ(r.replayHash.digest[15], 0x72 ^ 0x55);
}

// A file larger than the longest honest replay is refused before a byte is read
// (a 1 GB file in the named-replay folder used to cost 2 GB at every start); the
// file itself is left alone.
TEST_F(ReplayOnDisk, FileLargerThanAnyReplayIsRefusedUnreadAndKept) {
    for (int64_t size : {Replay::MAX_FILE_SIZE + 1, int64_t(1) << 30}) {
        ASSERT_TRUE(writeFile(path("huge.rep"), std::string(tinyFile.begin(), tinyFile.end())));
        ASSERT_EQ(truncate("huge.rep", size), 0);  // sparse: no disk is used
        Replay r;
        testing::internal::CaptureStdout();
        r.load("huge.rep");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.loadStatus, Replay::UNREADABLE);
        EXPECT_TRUE(r.keyTicks.empty());
        EXPECT_NE(out.find("huge.rep is " + std::to_string(size) + " bytes, more than such a file can hold"),
                  std::string::npos)
            << out;
        struct stat st;
        ASSERT_EQ(stat("huge.rep", &st), 0);
        EXPECT_EQ(st.st_size, size);
    }
    // The bound leaves room: an hour of play with the buttons changing on every
    // tick, the densest recording there is, takes under a twentieth of it.
    Replay dense;
    for (int i = 0; i < 3600 * 60; ++i) dense.addTick(buttons(static_cast<uint8_t>(i & 1)), false);
    const std::vector<char> bytes = dense.buildFile(3);
    EXPECT_LT(static_cast<int64_t>(bytes.size()) * 20, Replay::MAX_FILE_SIZE);
    ASSERT_TRUE(dense.save("dense.rep", false));
    Replay back;
    back.load("dense.rep");
    EXPECT_EQ(back.loadStatus, Replay::LOADED);
    EXPECT_EQ(back.numTicks, 3600 * 60);
}

struct BadReplayCase {
    const char* what;
    std::vector<char> bytes;
    int status;
    // What reading the header alone finds: it sees a body of the wrong length,
    // not damage inside key ticks of the right one.
    int headerStatus;
};

std::vector<unsigned char> withInt(std::vector<unsigned char> plain, size_t at, int32_t v) {
    memcpy(&plain[at], &v, 4);
    return plain;
}

TEST_F(ReplayOnDisk, DamagedFilesAreRefused) {
    std::vector<char> good = scrambled(tinyPlain, 5);
    std::vector<char> shortFile(good.begin(), good.begin() + 27);
    std::vector<char> wrongMagicShort(27, 'x');
    std::vector<char> just28(good.begin(), good.begin() + 12);
    just28.resize(28, 0);
    std::vector<char> cutTicks(good.begin(), good.begin() + 100);
    const size_t nameLen = 44, tickCount = 67;
    // The key-tick count: five ticks (25 bytes) and the trailer no longer fit in the 121 bytes.
    const int32_t overCount = (121 - 71 - 16) / 5 + 1;
    std::vector<BadReplayCase> cases = {
        {"empty", {}, 1, 1},
        {"27 bytes", shortFile, 1, 1},
        {"27 bytes, wrong magic", wrongMagicShort, 1, 1},
        {"28 bytes: player identity runs past the end", just28, 1, 1},
        {"version 6", scrambled(withInt(tinyPlain, 4, 6), 5), 2, 2},
        {"version 8", scrambled(withInt(tinyPlain, 4, 8), 5), 2, 2},
        {"wrong magic", scrambled(withInt(tinyPlain, 0, 0x50525651), 5), 2, 2},
        {"cut inside the key ticks", cutTicks, 1, 1},
        {"name longer than 511", scrambled(withInt(tinyPlain, nameLen, 600), 5), 1, 1},
        {"negative name length", scrambled(withInt(tinyPlain, nameLen, -1), 5), 1, 1},
        {"negative key-tick count", scrambled(withInt(tinyPlain, tickCount, -1), 5), 1, 1},
        {"key-tick count the bytes cannot hold", scrambled(withInt(tinyPlain, tickCount, 0x7fffffff), 5), 1,
         1},
        {"one key tick too many", scrambled(withInt(tinyPlain, tickCount, 3), 5), 1, 1},
        {"more key ticks than the file has room for", scrambled(withInt(tinyPlain, tickCount, overCount), 5),
         1, 1},
    };
    for (const BadReplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path("bad.rep"), std::string(c.bytes.begin(), c.bytes.end())));
        Replay r;
        r.load("bad.rep");
        EXPECT_EQ(r.loadStatus, c.status);
        EXPECT_TRUE(r.keyTicks.empty());
        EXPECT_EQ(r.numTicks, 0);
        Replay header;
        header.loadHeader("bad.rep");
        EXPECT_EQ(header.loadStatus, c.headerStatus);
        EXPECT_TRUE(header.keyTicks.empty());
        EXPECT_EQ(header.numTicks, 0);
    }
    Replay missing;
    missing.load("missing.rep");
    EXPECT_EQ(missing.loadStatus, Replay::UNREADABLE);
    missing.loadHeader("missing.rep");
    EXPECT_EQ(missing.loadStatus, Replay::UNREADABLE);
}

// The header alone names a replay as a whole load does, for a file shorter
// than the longest header (its trailer then lies within the bytes read) and
// for a long one; a file larger than any replay is refused unread.
TEST_F(ReplayOnDisk, HeaderAloneNamesTheReplayAsAWholeLoadDoes) {
    ASSERT_TRUE(writeFile(path("tiny.rep"), std::string(tinyFile.begin(), tinyFile.end())));
    Replay longOne;
    longOne.levelHash = recordstest::hashN(9);
    longOne.playerName = std::string(Qor::ReadFile::MAX_STRING, 'n');
    longOne.playerGUID = recordstest::hashN(3);
    longOne.time = 98765;
    for (int i = 0; i < 2000; ++i) longOne.addTick(buttons(static_cast<uint8_t>(i & 1)), false);
    ASSERT_TRUE(longOne.save("long.rep", false));
    ASSERT_GT(readFile("long.rep").size(), static_cast<size_t>(Replay::HEADER_MAX_SIZE) + 1000);
    ASSERT_LT(tinyFile.size(), static_cast<size_t>(Replay::HEADER_MAX_SIZE));
    for (const char* file : {"tiny.rep", "long.rep"}) {
        SCOPED_TRACE(file);
        Replay whole, header;
        whole.load(file);
        header.loadHeader(file);
        ASSERT_EQ(whole.loadStatus, Replay::LOADED);
        ASSERT_EQ(header.loadStatus, Replay::LOADED);
        EXPECT_EQ(header.levelHash, whole.levelHash);
        EXPECT_EQ(header.playerGUID, whole.playerGUID);
        EXPECT_EQ(header.playerName, whole.playerName);
        EXPECT_EQ(header.completed, whole.completed);
        EXPECT_EQ(header.time, whole.time);
        EXPECT_EQ(header.replayHash, whole.replayHash);
        EXPECT_TRUE(header.keyTicks.empty());
    }

    ASSERT_TRUE(writeFile(path("huge.rep"), std::string(tinyFile.begin(), tinyFile.end())));
    ASSERT_EQ(truncate("huge.rep", Replay::MAX_FILE_SIZE + 1), 0);
    Replay huge;
    huge.loadHeader("huge.rep");
    EXPECT_EQ(huge.loadStatus, Replay::UNREADABLE);
}

// A file whose header and trailer are whole but whose key ticks lost bytes
// (any number, anywhere) or has bytes after its trailer is refused by the header alone, as the
// whole load refuses it: its time must not count as a score, nor be offered
// for upload, when the browser cannot play it.
TEST_F(ReplayOnDisk, BodyCutOrPaddedIsRefusedByTheHeaderAlone) {
    Replay rec;
    for (int i = 0; i < 1000; ++i) rec.addTick(scriptedState(i), false);
    rec.playerName = "Pilot";
    const std::vector<char> file = rec.buildFile(7);
    const size_t headerEnd = 12 + 32 + 4 + rec.playerName.size() + 5 * 4;
    const size_t body = file.size() - headerEnd - 16;
    ASSERT_GT(body, 600u);
    struct Change {
        const char* what;
        size_t at;
        long bytes;  // removed when positive, zeros inserted when negative
        int status = Replay::UNREADABLE;
    };
    const Change changes[] = {
        {"as written", 0, 0, Replay::LOADED},
        {"one byte cut", headerEnd + body / 2, 1},
        {"a plain key tick's length cut", headerEnd + body / 2, 5},
        {"a full state's length cut", headerEnd + body / 2, 24},
        {"a full key tick's length cut", headerEnd + body / 3, 29},
        {"120 bytes cut", headerEnd + 10, 120},
        {"all but the first key tick cut", headerEnd + 5, static_cast<long>(body) - 5},
        {"the last 48 bytes cut", headerEnd + body - 48, 48},
        // What a full state adds: the length alone cannot tell these from a
        // body with more full states, so the tick count must fix how many it holds.
        {"24 bytes after the trailer", file.size(), -24},
        {"48 bytes after the trailer", file.size(), -48},
        {"24 bytes before the trailer", file.size() - 16, -24},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<char> changed = file;
        if (c.bytes > 0)
            changed.erase(changed.begin() + c.at, changed.begin() + c.at + c.bytes);
        else
            changed.insert(changed.begin() + c.at, static_cast<size_t>(-c.bytes), '\0');
        ASSERT_TRUE(writeFile(path("cut.rep"), std::string(changed.begin(), changed.end())));
        Replay whole, header;
        whole.load("cut.rep");
        header.loadHeader("cut.rep");
        EXPECT_EQ(whole.loadStatus, c.status);
        EXPECT_EQ(header.loadStatus, c.status);
    }
}

// The tick count fixes how many full states the body holds, one for every 120
// ticks as recording stores them. A file whose count calls for more (or fewer)
// is refused by both readers alike, and the writer refuses to make one.
TEST_F(ReplayOnDisk, TickCountMustMatchTheFullStatesHeld) {
    struct Row {
        const char* what;
        int ticksAdded;
        int status;
    };
    const Row rows[] = {
        {"as recorded", 0, Replay::LOADED},
        {"79 ticks more: still eight full states (119 to 959)", 79, Replay::LOADED},
        {"80 ticks more: a ninth one is missing", 80, Replay::UNREADABLE},
        {"120 ticks more", 120, Replay::UNREADABLE},
        {"120 ticks fewer", -120, Replay::UNREADABLE},
        {"the largest count", 0x7fffffff - 1000, Replay::UNREADABLE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Replay rec;
        for (int i = 0; i < 1000; ++i) rec.addTick(scriptedState(i), false);
        rec.numTicks += r.ticksAdded;
        const std::vector<char> file = rec.buildFile(7);
        ASSERT_TRUE(writeFile(path("count.rep"), std::string(file.begin(), file.end())));
        Replay whole, header;
        whole.load("count.rep");
        header.loadHeader("count.rep");
        EXPECT_EQ(whole.loadStatus, r.status);
        EXPECT_EQ(header.loadStatus, r.status);
        ASSERT_EQ(unlink("count.rep"), 0);
        // What the loader refuses is not written.
        EXPECT_EQ(rec.save("count.rep", false), r.status == Replay::LOADED);
        EXPECT_EQ(access("count.rep", F_OK) == 0, r.status == Replay::LOADED);
    }
    // A forced full state off the 120-tick beat gives a body the loader cannot
    // tell from a padded one: such a recording is not written either.
    Replay forced;
    for (int i = 0; i < 200; ++i) forced.addTick(scriptedState(i), i == 5);
    EXPECT_FALSE(forced.save("forced.rep", false));
    EXPECT_NE(access("forced.rep", F_OK), 0);
}

TEST(ReplayPlayback, NonFiniteFullStateIsButtonsOnly) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int field = 0; field < 6; ++field) {
        for (float v : bad) {
            std::vector<unsigned char> plain = tinyPlain;
            memcpy(&plain[81 + 4 * field], &v, 4);  // the six floats of tick 119
            std::vector<char> f = scrambled(plain, 5);
            Replay r;
            r.loadFromMemory(f.data(), static_cast<int>(f.size()));
            ASSERT_EQ(r.loadStatus, Replay::LOADED);
            ASSERT_EQ(r.keyTicks.size(), 2u);
            EXPECT_FALSE(r.keyTicks[1].fullData) << "field " << field;
            for (int i = 0; i < 120; ++i) {
                PlayerState s = r.getNextTick();
                EXPECT_EQ(s.hasPhysics, 0);
                EXPECT_EQ(s.keyBits, 0x14);
                EXPECT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.position.y));
            }
        }
    }
}

// A file written by the game's own writer is whole, yet its full states may hold
// values no ship reaches; playing them made the physics abort the program, so
// such a replay is refused. Values just inside the bounds still load.
TEST(ReplayFile, FullStateBeyondTheShipsReachIsRefused) {
    const float maxPos = PlayerState::MAX_POSITION, maxSpeed = PlayerState::MAX_SPEED,
                maxTurn = PlayerState::MAX_TURN_RATE;
    const struct {
        const char* what;
        int field;  // pos x, pos y, vel x, vel y, rot, rotVel
        float value;
        bool loads;
    } cases[] = {
        {"position 1e30", 0, 1e30f, false},
        {"position 3e38", 1, 3e38f, false},
        {"position -1e30", 1, -1e30f, false},
        {"position just past the bound", 0, std::nextafter(maxPos, 1e38f), false},
        {"velocity 1e30", 2, 1e30f, false},
        {"velocity -1e30", 3, -1e30f, false},
        {"turn rate 1e30", 5, 1e30f, false},
        {"position on the bound", 0, -maxPos, true},
        {"speed on the bound", 3, maxSpeed, true},
        {"turn rate on the bound", 5, -maxTurn, true},
    };
    for (const auto& c : cases) {
        Replay r = tinyReplay();
        ReplayTick& t = r.keyTicks[1];
        ASSERT_TRUE(t.fullData);
        float* fields[] = {&t.pos.x, &t.pos.y, &t.vel.x, &t.vel.y, &t.rot, &t.rotVel};
        *fields[c.field] = c.value;
        std::vector<char> f = r.buildFile(5);
        Replay back;
        back.loadFromMemory(f.data(), static_cast<int>(f.size()));
        EXPECT_EQ(back.loadStatus, c.loads ? Replay::LOADED : Replay::UNREADABLE) << c.what;
        if (!c.loads) EXPECT_TRUE(back.keyTicks.empty()) << c.what;
    }
}

TEST(ReplayPlayback, NonFiniteRecordedStateIsNotApplied) {
    Replay r;
    PlayerState s = buttons(PlayerState::KEY_BIT_RIGHT);
    for (int i = 0; i < 240; ++i) {
        s.velocity.x = i == 119 ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
        r.addTick(s, false);
    }
    for (int i = 0; i < 240; ++i) {
        PlayerState out = r.getNextTick();
        EXPECT_EQ(out.keyBits, PlayerState::KEY_BIT_RIGHT);
        EXPECT_EQ(out.hasPhysics, i == 239 ? 1 : 0) << "tick " << i;
    }
}

TEST(ReplayPlayback, KeyTickOutOfOrderIsNeverReached) {
    Replay r;
    r.numTicks = 10;
    ReplayTick a, b, c;
    a.tickNum = 0;
    a.keystate = 1;
    b.tickNum = 5;
    b.keystate = 2;
    c.tickNum = 3;  // not after its predecessor
    c.keystate = 4;
    r.keyTicks = {a, b, c};
    std::vector<int> keys;
    for (int i = 0; i < 10; ++i) keys.push_back(r.getNextTick().keyBits);
    EXPECT_EQ(keys, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
}

TEST(ReplayPlayback, FirstTickFullStateIsNeverApplied) {
    Replay r;
    r.addTick(buttons(3), true);
    r.addTick(buttons(3), false);
    ASSERT_TRUE(r.keyTicks[0].fullData);
    EXPECT_EQ(r.getNextTick().hasPhysics, 0);
    EXPECT_EQ(r.getNextTick().keyBits, 3);
}

TEST(ReplayPlayback, TicksWithoutKeyTicksPlayAsNoButtons) {
    Replay r;
    r.numTicks = 3;
    for (int i = 0; i < 3; ++i) {
        PlayerState s = r.getNextTick();
        EXPECT_EQ(s.keyBits, 0);
        EXPECT_EQ(s.hasPhysics, 0);
    }
    EXPECT_EQ(r.currentTick, 3);
}
