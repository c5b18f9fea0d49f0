// Player profiles: identities, the manager's list and "profiles.dat".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "profilemanager.h"
#include "unprivileged.h"
#include "records_fixture.h"
#include "utils.h"

using recordstest::FileSizeLimit;
using recordstest::InTempDirTest;

namespace {

// Checks how a profile's identity is packed into its GUID, how ProfileManager finds, adds, selects
// and removes profiles, and how "profiles.dat" is written and read. This helper sets a name and a
// flag and lets buildGUID pack them; the tests put such profiles straight into the public list.
// The file tests write with save, or alter bytes from buildFile, and then load. After a load,
// profilesReadWhole tells whether the file was intact, and keptAside names the place where a
// damaged one was put.
PlayerProfile makeProfile(const std::string& name, int online) {
    PlayerProfile p;
    p.name = name;
    p.online = online;
    p.buildGUID();
    return p;
}

MD5Hash guidOf(const std::string& name, int online) { return makeProfile(name, online).GUID; }

}  // namespace

// The GUID is 16 bytes: 15 for the name, padded with zeros, and the online flag in the last. Of 17
// letters A to O remain, and buildGUID shortens the name itself as well.
TEST(PlayerProfile, GuidFromNameAndFlag) {
    PlayerProfile p = makeProfile("ABCDEFGHIJKLMNOPQ", 1);  // 17 characters
    EXPECT_EQ(p.name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(0, memcmp(p.GUID.digest, "ABCDEFGHIJKLMNO", 15));
    EXPECT_EQ(p.GUID.digest[15], 1);
    PlayerProfile back;
    back.GUID = p.GUID;
    back.parseGUID();
    EXPECT_EQ(back.name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(back.online, 1);

    PlayerProfile bob = makeProfile("Bob", 0);
    // Runs from byte 3, just after "Bob", through byte 15, so the zero flag of a local player is
    // checked along with the padding.
    for (int i = 3; i < 16; ++i) EXPECT_EQ(bob.GUID.digest[i], 0) << i;
    EXPECT_NE(bob.GUID, guidOf("Bob", 1));
}

// A name is replaced when its first byte is zero, a control character (0x07) or outside ASCII
// (0x80). A good one ends at the first zero byte, so 'Z', 0, 'q' gives "Z".
TEST(PlayerProfile, BadGuidsDecodeToBadname) {
    struct Case {
        std::vector<int> bytes;
        const char* name;
        int online;
    } cases[] = {
        {{}, "BADNAME", 0},
        {{0x07, 'a'}, "BADNAME", 0},
        {{0x80, 'a'}, "BADNAME", 0},
        {{'Z', 0, 'q'}, "Z", 0},
    };
    for (const Case& c : cases) {
        PlayerProfile p;
        for (size_t i = 0; i < c.bytes.size(); ++i) p.GUID.digest[i] = static_cast<unsigned char>(c.bytes[i]);
        p.parseGUID();
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.online, c.online);
    }
    PlayerProfile flagged;
    flagged.GUID.digest[0] = 'x';
    flagged.GUID.digest[15] = 0xFF;
    flagged.parseGUID();
    EXPECT_EQ(flagged.online, -1);  // read as a signed byte
}

TEST(PlayerProfile, UnlockedTiers) {
    PlayerProfile p;
    // A new profile has tiers 0 to 3 open, while 4 and 5 are at -1.
    EXPECT_EQ(p.highestDifficultyUnlocked(), 3);
    // Tier 4 stays at -1: the highest open tier counts, even with a gap below it.
    p.unlockLevel(5, 0);
    EXPECT_EQ(p.highestDifficultyUnlocked(), 5);
    p.unlockLevel(1, 4);
    // A lower level does not take back a higher one, so the 4 stays.
    p.unlockLevel(1, 2);
    EXPECT_EQ(p.unlocked[1], 4);
    p.unlockLevel(6, 9);  // no such tier: ignored
    p.unlockLevel(-1, 9);
    for (int& u : p.unlocked) u = -1;
    // With no tier open the answer is 0, not -1, so it can still be used as a tier index.
    EXPECT_EQ(p.highestDifficultyUnlocked(), 0);
    // The mark for a tier without a saved run is -1, because 0 is a real level index.
    for (const MainGameSave& s : PlayerProfile().saves) EXPECT_EQ(s.levelIndex, -1);
}

TEST(ProfileManager, StartsWithTheDefaultProfileOnly) {
    ProfileManager m;
    EXPECT_TRUE(m.profiles.empty());
    EXPECT_EQ(m.defaultProfile.name, "Default");
    EXPECT_EQ(m.defaultProfile.GUID, guidOf("Default", 0));
    EXPECT_EQ(m.getCurrentProfile().name, "Default");  // never an empty list
    // The call to getCurrentProfile has put the default profile into the list, so asking for the
    // current profile can change the manager.
    EXPECT_EQ(m.profiles.size(), 1u);
}

TEST(ProfileManager, CaseInsensitiveLookupsAndLogin) {
    ProfileManager m;
    m.profiles = {makeProfile("Default", 0), makeProfile("alice", 0)};
    // These three values show further down whether the entry was kept or replaced by a new one.
    m.profiles[1].unlocked[2] = 7;
    m.profiles[1].saves[2].levelIndex = 3;
    m.profiles[1].authToken.digest[0] = 0xAB;

    EXPECT_TRUE(m.profileExists(guidOf("alice", 0)));
    EXPECT_FALSE(m.profileExists(guidOf("ALICE", 0)));
    EXPECT_TRUE(m.profileExistsCaseInsensitive(guidOf("ALICE", 0)));
    // Letter case is ignored in the name, but the online flag has to match.
    EXPECT_FALSE(m.profileExistsCaseInsensitive(guidOf("ALICE", 1)));
    EXPECT_FALSE(m.profileExistsCaseInsensitive(guidOf("alicia", 0)));

    // An online identity with the same name is another player.
    m.checkAddProfileCaseInsensitive(guidOf("ALICE", 1));
    ASSERT_EQ(m.profiles.size(), 3u);
    EXPECT_EQ(m.currentProfile, 2);
    EXPECT_EQ(m.profiles[2].online, 1);
    EXPECT_EQ(m.profiles[2].unlocked[4], -1);

    // The same local player with the server's letter case keeps everything.
    m.checkAddProfileCaseInsensitive(guidOf("Alice", 0));
    ASSERT_EQ(m.profiles.size(), 3u);
    EXPECT_EQ(m.currentProfile, 1);
    // The stored name and GUID take over the new spelling, while the values set at the start have
    // to survive.
    EXPECT_EQ(m.profiles[1].name, "Alice");
    EXPECT_EQ(m.profiles[1].GUID, guidOf("Alice", 0));
    EXPECT_EQ(m.profiles[1].unlocked[2], 7);
    EXPECT_EQ(m.profiles[1].saves[2].levelIndex, 3);
    EXPECT_EQ(m.profiles[1].authToken.digest[0], 0xAB);
}

TEST(ProfileManager, DeleteKeepsTheSelection) {
    struct Case {
        int current;
        const char* erase;
        const char* selectedAfter;
    } cases[] = {
        {2, "b", "c"},        // an earlier profile goes: the index drops by one
        {1, "b", "a"},        // the current one goes: profile 0
        {0, "c", "a"},        // a later one goes
        {1, "nobody", "b"},   // nothing matches
    };
    for (const Case& c : cases) {
        ProfileManager m;
        m.profiles = {makeProfile("a", 0), makeProfile("b", 0), makeProfile("c", 0)};
        m.currentProfile = c.current;
        m.deleteProfile(guidOf(c.erase, 0));
        EXPECT_EQ(m.getCurrentProfile().name, c.selectedAfter) << "erase " << c.erase;
    }
    ProfileManager last;
    last.profiles = {makeProfile("solo", 1)};
    last.deleteProfile(guidOf("solo", 1));
    // The size is read before getCurrentProfile is called, so it is deleteProfile itself that puts
    // the default profile into the emptied list.
    ASSERT_EQ(last.profiles.size(), 1u);
    EXPECT_EQ(last.getCurrentProfile().name, "Default");
}

// A profile file with one profile, field by field.
const std::vector<unsigned char> oneProfileFile = [] {
    // These 72 bytes are the 16-byte header, the GUID, the token and the six unlocked values;
    // numbers are 32 bits wide, low byte first. Written out by hand, they do not depend on the
    // writer under test.
    std::vector<unsigned char> f = {
        'Q', 'V', 'P', 'R',      // magic
        0x04, 0x00, 0x00, 0x00,  // version 4
        0x00, 0x00, 0x00, 0x00,  // current profile 0
        0x01, 0x00, 0x00, 0x00,  // one profile
        // GUID: "Jo", zero padding, online flag 1
        'J', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01,
        // authToken
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
        // unlocked, tiers 0 to 5: 100, 0, 2, 0, -1, -1
        0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    // saved runs, tiers 0 to 5: tier 1 at level 3, 1 continue, 65 s, 2 lives;
    // the others none (-1, 0, 0, 0)
    for (int tier = 0; tier < 6; ++tier) {
        // One run is four 32-bit values, 16 bytes. In tier 1 the bytes E8 FD 00 00 are 0xFDE8 =
        // 65000 milliseconds.
        std::vector<unsigned char> run = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (tier == 1)
            run = {0x03, 0, 0, 0, 0x01, 0, 0, 0, 0xE8, 0xFD, 0x00, 0x00, 0x02, 0, 0, 0};
        f.insert(f.end(), run.begin(), run.end());
    }
    return f;
}();

// The same profile as in the bytes above. What is not set here comes from the defaults of a new
// profile, so changing a default breaks the golden test.
PlayerProfile joProfile() {
    PlayerProfile p = makeProfile("Jo", 1);
    for (int i = 0; i < 16; ++i) p.authToken.digest[i] = static_cast<unsigned char>(0xA0 + i);
    p.unlocked[2] = 2;
    p.saves[1] = {3, 1, 65000, 2};
    return p;
}

// Writer and reader are each held against fixed bytes. A round trip alone would still pass if both
// changed the format in the same way, and existing files would become unreadable.
TEST(ProfileFile, GoldenBytes) {
    ProfileManager m;
    m.profiles = {joProfile()};
    std::vector<char> bytes = m.buildFile();
    // A profile takes 16 + 16 + 24 + 96 = 152 bytes: GUID, token, unlocked tiers and saved runs.
    ASSERT_EQ(bytes.size(), 16u + 152u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), recordstest::bytesToString(oneProfileFile));

    ProfileManager back;
    EXPECT_TRUE(back.loadFromMemory(reinterpret_cast<const char*>(oneProfileFile.data()),
                                    static_cast<int>(oneProfileFile.size())));
    ASSERT_EQ(back.profiles.size(), 1u);
    const PlayerProfile& p = back.profiles[0];
    EXPECT_EQ(p.name, "Jo");
    EXPECT_EQ(p.online, 1);
    EXPECT_EQ(p.authToken, joProfile().authToken);
    EXPECT_EQ(p.saves[1].timeUsed, 65000);
    EXPECT_EQ(p.saves[1].lives, 2);
}

// The tests run inside a temporary directory, so "profiles.dat" and path("profiles.dat") name the
// same file.
class ProfilesOnDisk : public InTempDirTest {};

TEST_F(ProfilesOnDisk, RoundTripWithModeOwnerOnly) {
    ProfileManager m;
    m.profiles = {makeProfile("Default", 0), joProfile(), makeProfile("Kim", 0)};
    m.profiles[2].unlockLevel(3, 9);
    m.profiles[2].saves[5] = {0, 4, 123, 1};
    m.currentProfile = 2;
    ASSERT_TRUE(m.save("profiles.dat"));
    struct stat st;
    ASSERT_EQ(stat("profiles.dat", &st), 0);
    // The file holds login tokens, so nobody but its owner may read it. The mask drops the file
    // type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ProfileManager back;
    back.load("profiles.dat");
    EXPECT_TRUE(back.profilesReadWhole());
    ASSERT_EQ(back.profiles.size(), 3u);
    EXPECT_EQ(back.currentProfile, 2);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.profiles[i].name, m.profiles[i].name);
        EXPECT_EQ(back.profiles[i].online, m.profiles[i].online);
        EXPECT_EQ(back.profiles[i].GUID, m.profiles[i].GUID);
        EXPECT_EQ(back.profiles[i].authToken, m.profiles[i].authToken);
        EXPECT_EQ(0, memcmp(back.profiles[i].unlocked, m.profiles[i].unlocked, sizeof m.profiles[i].unlocked));
        for (int t = 0; t < 6; ++t) {
            EXPECT_EQ(back.profiles[i].saves[t].levelIndex, m.profiles[i].saves[t].levelIndex);
            EXPECT_EQ(back.profiles[i].saves[t].timeUsed, m.profiles[i].saves[t].timeUsed);
        }
    }
    EXPECT_FALSE(fileExists("profiles.dat.damaged"));
}

TEST_F(ProfilesOnDisk, FilesThatAreFineButEmptyGiveTheDefaultProfile) {
    ProfileManager none;
    none.load("profiles.dat");  // no file: a first run
    // A missing file is not damage: there was nothing to lose, so the read counts as whole.
    EXPECT_TRUE(none.profilesReadWhole());
    ASSERT_EQ(none.profiles.size(), 1u);
    EXPECT_EQ(none.profiles[0].name, "Default");

    // Right version, wrong magic, no profiles, current index out of range.
    std::string f("XXXX\x04\0\0\0\x07\0\0\0\0\0\0\0", 16);
    ASSERT_TRUE(writeFile(path("profiles.dat"), f));
    ProfileManager empty;
    empty.load("profiles.dat");
    // Neither the wrong magic nor the index 7 into an empty list counts as damage; the index is
    // put back to 0.
    EXPECT_TRUE(empty.profilesReadWhole());
    ASSERT_EQ(empty.profiles.size(), 1u);
    EXPECT_EQ(empty.currentProfile, 0);
    EXPECT_FALSE(fileExists("profiles.dat.damaged"));
}

struct DamagedProfilesCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;  // the profiles the load keeps
};

// The result is 16 + 2 * 152 = 320 bytes with Ann first; the cuts and patched offsets in the tests
// below rely on this size and order.
std::string twoProfiles() {
    ProfileManager m;
    m.profiles = {makeProfile("Ann", 0), makeProfile("Ben", 1)};
    m.currentProfile = 1;
    std::vector<char> b = m.buildFile();
    return std::string(b.begin(), b.end());
}

TEST_F(ProfilesOnDisk, DamagedFilesAreKeptAsideAndTheirWholeRecordsUsed) {
    std::string good = twoProfiles();
    std::string version3 = good;
    version3[4] = 3;
    std::string negative = good;
    // Bytes 12 to 15 hold the number of profiles; four times 0xFF reads as -1.
    memset(&negative[12], 0xFF, 4);
    // Records that end before the cut are kept: 16 + 152 + 151 = 319 bytes, one short, loses Ben
    // and keeps Ann. Where no record is whole, the list gets the default profile.
    std::vector<DamagedProfilesCase> cases = {
        {"empty file", "", {"Default"}},
        {"cut in the header", good.substr(0, 10), {"Default"}},
        {"version 3", version3, {"Default"}},
        {"negative count", negative, {"Default"}},
        {"cut in the first record", good.substr(0, 16 + 100), {"Default"}},
        {"cut in the second record", good.substr(0, 16 + 152 + 151), {"Ann"}},
    };
    for (const DamagedProfilesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path("profiles.dat"), c.bytes));
        // Otherwise the copy from the previous case would still be there, and the new one would be
        // given another name.
        remove("profiles.dat.damaged");
        ProfileManager m;
        m.load("profiles.dat");
        EXPECT_FALSE(m.profilesReadWhole());
        std::vector<std::string> names;
        for (const PlayerProfile& p : m.profiles) names.push_back(p.name);
        EXPECT_EQ(names, c.names);
        // twoProfiles selects Ben at index 1. None of these loads keeps him, so the selection
        // falls back to 0.
        EXPECT_EQ(m.currentProfile, 0);
        EXPECT_EQ(readFile(path("profiles.dat.damaged")), c.bytes);
    }
}

TEST_F(ProfilesOnDisk, UnreadableFileSurvivesARun) {
    std::string original = twoProfiles().substr(0, 16 + 152 + 20);
    ASSERT_TRUE(writeFile(path("profiles.dat"), original));
    ProfileManager m;
    m.load("profiles.dat");
    // The run goes on: a new player, then the save at exit.
    m.checkAddProfileCaseInsensitive(guidOf("Newcomer", 0));
    // Replacing the file is allowed because the load has put a copy of it aside.
    ASSERT_TRUE(m.save("profiles.dat"));
    EXPECT_EQ(readFile(path("profiles.dat.damaged")), original);

    ProfileManager next;
    next.load("profiles.dat");
    EXPECT_TRUE(next.profilesReadWhole());
    // Ann, whose record was whole, and the newcomer. The 20 bytes left of Ben exist in the copy
    // alone.
    ASSERT_EQ(next.profiles.size(), 2u);
    EXPECT_EQ(next.profiles[1].name, "Newcomer");
}

TEST_F(ProfilesOnDisk, FailedSaveLeavesTheOldFile) {
    ProfileManager m;
    m.profiles = {joProfile()};
    ASSERT_TRUE(m.save("profiles.dat"));
    std::string before = readFile(path("profiles.dat"));
    // Eleven profiles need 16 + 11 * 152 = 1688 bytes, far over the limit of 200 set below, while
    // the old file has 168.
    for (int i = 0; i < 10; ++i) m.profiles.push_back(makeProfile("p" + std::to_string(i), 0));
    {
        FileSizeLimit limit(200);
        EXPECT_FALSE(m.save("profiles.dat"));
    }
    // Opening the old file for writing would already have emptied it, so this fails if the save
    // does not first write its data elsewhere.
    EXPECT_EQ(readFile(path("profiles.dat")), before);
}

// The writer keeps to the bound the reader holds to: a list of more profiles
// than a file may hold is not written (the reader would move that file aside,
// and every player with it); one at the bound is written and read back whole.
TEST_F(ProfilesOnDisk, NoMoreProfilesAreWrittenThanTheReaderTakes) {
    ProfileManager m;
    m.profiles = {joProfile()};
    ASSERT_TRUE(m.save("profiles.dat"));
    const std::string before = readFile(path("profiles.dat"));
    m.profiles.assign(static_cast<size_t>(ProfileLimits::MAX_PROFILES) + 1, makeProfile("Many", 0));
    EXPECT_FALSE(m.save("profiles.dat"));
    EXPECT_TRUE(readFile(path("profiles.dat")) == before);  // not printed: megabytes when it fails

    m.profiles.pop_back();
    ASSERT_TRUE(m.save("profiles.dat"));
    ProfileManager back;
    back.load("profiles.dat");
    EXPECT_TRUE(back.profilesReadWhole());
    EXPECT_EQ(back.profiles.size(), static_cast<size_t>(ProfileLimits::MAX_PROFILES));
    EXPECT_EQ(back.keptAside, "");
}

TEST_F(ProfilesOnDisk, AFileThatCannotBeReadIsMovedAsideOrNeverReplaced) {
    // Something that exists but cannot be read as a file at all.
    ASSERT_EQ(mkdir("profiles.dat", 0700), 0);
    ASSERT_TRUE(writeFile(path("profiles.dat/inside"), "keep me"));
    {
        ProfileManager m;
        m.load("profiles.dat");
        EXPECT_FALSE(m.profilesReadWhole());
        EXPECT_EQ(m.getCurrentProfile().name, "Default");
        // It could not be copied, so it was moved aside whole.
        EXPECT_EQ(m.keptAside, "profiles.dat.damaged");
        EXPECT_EQ(readFile(path("profiles.dat.damaged/inside")), "keep me");
        EXPECT_TRUE(m.save("profiles.dat"));
    }

    // A later damage goes beside the earlier copy, never over it.
    remove("profiles.dat");
    ASSERT_EQ(mkdir("profiles.dat", 0700), 0);
    ASSERT_TRUE(writeFile(path("profiles.dat/inside"), "keep me too"));
    {
        ProfileManager m;
        m.load("profiles.dat");
        // The directory kept by the block above still has the plain name, so a number is added.
        EXPECT_EQ(m.keptAside, "profiles.dat.damaged.1");
        EXPECT_EQ(readFile(path("profiles.dat.damaged.1/inside")), "keep me too");
        EXPECT_EQ(readFile(path("profiles.dat.damaged/inside")), "keep me");
    }

    // Nowhere to keep it (the folder cannot be written): then this run never
    // replaces it.
    ASSERT_EQ(mkdir("profiles.dat", 0700), 0);
    ASSERT_TRUE(writeFile(path("profiles.dat/inside"), "keep me three"));
    ASSERT_EQ(mkdir("elsewhere", 0777), 0);
    // The umask takes bits away from the mode given to mkdir but not from chmod's, and an ordinary
    // user has to be able to write here.
    ASSERT_EQ(chmod("elsewhere", 0777), 0);
    // Without write permission on the folder, nothing in it can be renamed and no copy can be
    // created there.
    ASSERT_EQ(chmod(tempDir().c_str(), 0500), 0);
    // Root ignores permission bits, so the part that depends on them runs as an ordinary user.
    vwtest::asUnprivilegedUser(tempDir(), [] {
        ProfileManager m;
        m.load("profiles.dat");
        EXPECT_FALSE(m.profilesReadWhole());
        EXPECT_TRUE(m.keptAside.empty());
        // Refused for this path because the original, which could not be read, is still in place.
        EXPECT_FALSE(m.save("profiles.dat"));
        EXPECT_TRUE(m.save("elsewhere/other.dat"));  // other files are written as usual
    });
    ASSERT_EQ(chmod(tempDir().c_str(), 0700), 0);
    EXPECT_EQ(readFile(path("profiles.dat/inside")), "keep me three");
    EXPECT_TRUE(fileExists("elsewhere/other.dat"));
}

TEST_F(ProfilesOnDisk, AFileWithoutReadPermissionIsKeptAside) {
    std::string original = twoProfiles();
    ASSERT_TRUE(writeFile(path("profiles.dat"), original));
    // Mode 0 blocks reading and therefore copying. Renaming depends on the permissions of the
    // folder, not of the file, so the file can still be moved aside.
    ASSERT_EQ(chmod("profiles.dat", 0), 0);
    vwtest::asUnprivilegedUser(tempDir(), [] {
        ProfileManager m;
        m.load("profiles.dat");
        EXPECT_FALSE(m.profilesReadWhole());
        EXPECT_EQ(m.keptAside, "profiles.dat.damaged");
        ASSERT_TRUE(m.save("profiles.dat"));
    });
    // The moved file still has mode 0 and has to be opened up before its bytes can be compared.
    ASSERT_EQ(chmod("profiles.dat.damaged", 0600), 0);
    EXPECT_EQ(readFile(path("profiles.dat.damaged")), original);
}
