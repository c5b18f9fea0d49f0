// The level browser's pieces that need no browser: entry names and order, the
// wheel's curve and fading, and the information panel's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bitmapfont.h"
#include "fronta_fixture.h"
#include "playerprofile.h"
#include "profilemanager.h"
#include "replay.h"
#include "selectioninfo.h"
#include "selectionwheel.h"
#include "selectitem.h"

namespace {

// Calls the browser's helpers directly and compares their results with fixed values, so a changed
// constant or format shows up here. The small builders make the input: entries whose names are
// computed from path, order and flags, player identities hashed from a name and an online flag,
// and scores that carry such an identity. The panel tests then join these: an identity is
// registered as a profile, put into a score, and must come back as a coloured line of text. Those
// that touch files or profiles run on the front-end fixture, the others on nothing but their
// arguments.
SelectItem item(const std::string& path, int order, int flags) {
    SelectItem i;
    i.path = path;
    i.order = order;
    i.flags = flags;
    i.computeName();
    return i;
}

// The identity depends on both name and online flag, so they must be set before buildGUID() runs.
// Calling this twice with the same arguments is how the tests link a score to a registered
// profile.
MD5Hash player(const std::string& name, bool online) {
    PlayerProfile p;
    p.name = name;
    p.online = online ? 1 : 0;
    p.buildGUID();
    return p.GUID;
}

// replayByte tells apart scores that are otherwise equal: the last test inserts five that differ
// in nothing else, and its count of 12 needs them all. The time is in milliseconds.
LevelScore score(int time, bool completed, const MD5Hash& who, int replayByte) {
    LevelScore s;
    s.time = time;
    s.flags = completed ? LevelScore::COMPLETED : 0;
    s.playerGUID = who;
    s.replayHash.digest[0] = (unsigned char)replayByte;
    return s;
}

// The panel puts the colour into the text itself, as a prefix before the player's name, so
// expected lines must contain it too.
const std::string LOCAL = Qor::BitmapFont::colorString(Qor::Vector3(0.95f, 0.95f, 0.87f));
const std::string ONLINE = Qor::BitmapFont::colorString(Qor::Vector3(1.0f, 0.9f, 0.2f));

}  // namespace

TEST(SelectItemTest, DisplayNames) {
    // 99999 stands for "no order" and gives no prefix, while 99998 is still printed as a number.
    // Numbers are padded to two digits but not cut, so 3 gives (03) and 105 gives (105). Either
    // slash ends the folder part, and only the last extension goes: a.b.quib becomes a.b.
    struct Case {
        const char* path;
        int order;
        int flags;
        const char* name;
    } cases[] = {
        {"lev/Noob/intro.quib", 3, 0, "(03) intro"},
        {"lev/Noob/intro.quib", 99999, 0, "intro"},
        {"lev/Gosu", 3, 1, "Gosu"},
        {"lev\\Noob\\a.b.quib", 12, 0, "(12) a.b"},
        {"lev/Noob/plain", 99999, 0, "plain"},
        {"x.quib", 105, 0, "(105) x"},
        {"x.quib", 99998, 0, "(99998) x"},
        {"x.quib", 0, 0, "(00) x"},
        {"lev/Noob/locked.quib", 7, 17, "(07) locked"},  // only exactly 1 drops the prefix
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, item(c.path, c.order, c.flags).name) << c.path;
}

TEST(SelectItemTest, ListsSortIntoDescendingEntryOrder) {
    // The expected list is itemcompare's order backwards: that puts the folder first, then orders
    // 1, 2 and 99999, so here the folder comes last and the unnumbered file first.
    std::vector<SelectItem> list = {item("lev/Zeta", 99999, 1), item("lev/b.quib", 2, 0),
                                    item("lev/a.quib", 1, 0), item("lev/alpha.quib", 99999, 0)};
    std::sort(list.begin(), list.end(), itemcompare2);
    std::vector<std::string> names;
    for (const auto& i : list) names.push_back(i.name);
    EXPECT_EQ((std::vector<std::string>{"alpha", "(02) b", "(01) a", "Zeta"}), names);

    // Folders before files whatever their order; equal orders by name bytes.
    EXPECT_TRUE(itemcompare(item("lev/Zeta", 99999, 1), item("lev/a.quib", 1, 0)));
    EXPECT_FALSE(itemcompare(item("lev/a.quib", 1, 0), item("lev/Zeta", 99999, 1)));
    // Byte order, not alphabetical: 'B' is 66 and 'a' is 97, so the capital sorts first.
    EXPECT_TRUE(itemcompare(item("lev/B.quib", 99999, 0), item("lev/a.quib", 99999, 0)));
    EXPECT_TRUE(itemcompare(item("lev/ab.quib", 99999, 0), item("lev/abc.quib", 99999, 0)));
    // As an unsigned byte \xe9 is 233 and comes after 'z' at 122. Where char is signed, a plain
    // comparison would see -23 and turn the order round.
    EXPECT_TRUE(
        itemcompare(item("lev/z.quib", 99999, 0), item("lev/\xe9.quib", 99999, 0)));  // unsigned bytes
    // Both names come out as "x" with equal orders, so neither may sort before the other.
    // std::sort needs this: a comparison that said true both ways would break its ordering rule.
    const SelectItem x1 = item("lev/x.quib", 99999, 0), x2 = item("lev/x.rep", 99999, 0);
    EXPECT_FALSE(itemcompare(x1, x2));
    EXPECT_FALSE(itemcompare(x2, x1));
    std::vector<SelectItem> empty;
    std::sort(empty.begin(), empty.end(), itemcompare2);
    EXPECT_TRUE(empty.empty());
}

TEST(SelectionWheelTest, CurvePoints) {
    // The values fit an arc of 212 - 40 * (d / 300)^2, with d the distance from 384, plus a bulge
    // that adds 35 at the centre and is gone at d = 40. For d = 60 the arc gives 212 - 1.6 =
    // 210.4, the value expected at 324.
    EXPECT_FLOAT_EQ(247, getPosition(384).x);
    EXPECT_FLOAT_EQ(384, getPosition(384).y);
    EXPECT_NEAR(229.1444f, getPosition(364).x, 1e-3);
    EXPECT_NEAR(229.1444f, getPosition(404).x, 1e-3);
    EXPECT_NEAR(211.2889f, getPosition(344).x, 1e-3);
    EXPECT_NEAR(211.2889f, getPosition(424).x, 1e-3);
    EXPECT_NEAR(210.4f, getPosition(324).x, 1e-3);
    EXPECT_FLOAT_EQ(212, getBaseCurvePosition(384).x);
    EXPECT_FLOAT_EQ(172, getBaseCurvePosition(84).x);
    EXPECT_FLOAT_EQ(172, getBaseCurvePosition(684).x);
    // Continuous where the bulge meets the arc.
    EXPECT_NEAR(getBaseCurvePosition(423.999f).x, getPosition(423.999f).x, 1e-3);
    // Text positions at rest: the selected entry and its neighbours.
    EXPECT_NEAR(87, getPosition(384).x - 160, 1e-4);
    // 50 away from the centre is already past the bulge: 212 - 40 / 36 = 210.889, less the 160 by
    // which the text starts further left.
    EXPECT_NEAR(50.889f, getPosition(434).x - 160, 1e-3);
    EXPECT_NEAR(12, getPosition(84).x - 160, 1e-4);
}

TEST(SelectionWheelTest, LineOpacity) {
    const float low = 1.3f / 2.3f, lower = 0.3f / 2.3f;
    struct Case {
        int n;
        float offset;
        int i;
        float alpha;
    } cases[] = {
        {20, 0, 0, 1},     {20, 0, 4, 1},      {20, 0, -4, 1}, {20, 0, 5, low}, {20, 0, -5, low},
        {20, 0, 6, lower}, {20, 0, -6, lower}, {20, 0, 7, 0},  {20, 0, -7, 0},  {20, 0.5f, 4, 1.8f / 2.3f},
        {20, 0.5f, -4, 1}, {1, 0, 0, 1},       {1, 0, 1, low}, {1, 0, -1, low}, {1, 0, 2, lower},
        {1, 0, -2, lower}, {1, 0, 3, 0},       {2, 0, 0, 1},   {2, 0, -1, 1},   {2, 0, 1, low},
        {20, 0, 9, 0},     {0, 0, 4, 1},       {0, 0, -4, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.alpha, wheelLineAlpha(c.i, c.n, c.offset), 1e-6) << "n " << c.n << " i " << c.i;
}

TEST(SelectionWheelTest, IndexWrap) {
    // C++ keeps the sign in a remainder: -12 % 5 is -2, so a negative result has to be moved up by
    // the count to give 3.
    EXPECT_EQ(4, wrapIndex(-1, 5));
    EXPECT_EQ(0, wrapIndex(5, 5));
    EXPECT_EQ(3, wrapIndex(-12, 5));
    EXPECT_EQ(0, wrapIndex(3, 0));  // no entries: no crash
}

TEST(InfoPanelTest, FolderCounts) {
    // Names starting with a dot do not count as subfolders, which leaves "Sub" alone, and
    // notes.txt belongs to no group. A group with a count of zero gets no line, so an empty folder
    // yields an empty list.
    std::set<Qor::FileInfo> listing = {
        {".", true},       {"..", true},      {"a.quib", false}, {"b.quib", false},    {"c.quib", false},
        {"r1.rep", false}, {"r2.rep", false}, {"Sub", true},     {"notes.txt", false}, {".hidden", true}};
    EXPECT_EQ((std::vector<std::string>{"Levels: 3", "Replays: 2", "Subfolders: 1"}),
              folderInfoLines(listing));
    EXPECT_TRUE(folderInfoLines({}).empty());
    EXPECT_EQ((std::vector<std::string>{"Replays: 1"}), folderInfoLines({{"x.rep", false}}));
}

TEST(InfoPanelTest, ReplayLines) {
    Replay r;
    r.loadStatus = Replay::LOADED;
    r.playerName = "Ann";
    r.playerGUID = player("Ann", true);
    r.completed = true;
    // 75250 ms reads as 1 minute, 15 seconds and 25 hundredths.
    r.time = 75250;
    EXPECT_EQ((std::vector<std::string>{"Player: " + ONLINE + "Ann", "Completed", "Time: 1:15:25"}),
              replayInfoLines(r, 0));
    r.completed = false;
    // The name stays "Ann"; the changed identity alone switches the colour from online to local.
    r.playerGUID = player("Ann", false);
    EXPECT_EQ("Player: " + LOCAL + "Ann", replayInfoLines(r, 0)[0]);
    EXPECT_EQ("Not Completed", replayInfoLines(r, 0)[1]);
    r.loadStatus = Replay::WRONG_VERSION;
    // The second argument is the version number shown in this message.
    EXPECT_EQ((std::vector<std::string>{"Version 9 not supported."}), replayInfoLines(r, 9));
    r.loadStatus = Replay::UNREADABLE;
    EXPECT_TRUE(replayInfoLines(r, 0).empty());
}

class InfoPanelFiles : public fronta::FrontTest {};

TEST_F(InfoPanelFiles, ReplayVersionIsReadFromTheFileHead) {
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end. After the four letters come the bytes 09 00 00 00, read as 9 with the lowest byte
    // first.
    ASSERT_TRUE(writeFile(path("v9.rep"), std::string("MAGI\x09\x00\x00\x00rest", 12)));
    // This file ends inside the version number, which must read as 0, just like a missing file.
    ASSERT_TRUE(writeFile(path("short.rep"), std::string("MAGI\x09", 5)));
    EXPECT_EQ(9, replayFileVersion(path("v9.rep")));
    EXPECT_EQ(0, replayFileVersion(path("short.rep")));
    EXPECT_EQ(0, replayFileVersion(path("missing.rep")));
}

TEST_F(InfoPanelFiles, LevelLinesListEachLocalPlayerOnceBestFirst) {
    ProfileManager& profiles = globalResources()->profileManager;
    const char* names[] = {"p1", "p2", "p3", "p4", "p5", "p6"};
    for (const char* n : names) profiles.checkAddProfileCaseInsensitive(player(n, false));
    profiles.checkAddProfileCaseInsensitive(player("Web", true));

    LevelData record;
    // The heading appears even without scores.
    EXPECT_EQ((std::vector<std::string>{"Scores: 0  (Local)"}), levelInfoLines(record, profiles));

    record.scores.insert(score(9000, true, player("p1", false), 1));
    record.scores.insert(score(7000, true, player("p1", false), 6));   // p1's better time
    record.scores.insert(score(5000, true, player("P1", false), 2));   // another identity, same profile
    record.scores.insert(score(4000, false, player("p2", false), 3));  // not completed
    record.scores.insert(score(3000, true, player("stranger", false), 4));
    record.scores.insert(score(6000, true, player("web", true), 5));
    std::vector<std::string> lines = levelInfoLines(record, profiles);
    // The heading counts all six scores, but three are listed. Left out are p1's slower 9000, p2's
    // unfinished run and the stranger without a profile. "P1" and "p1" both stay, because repeats
    // are dropped by identity while profiles match regardless of case. Names keep the score's
    // spelling: "web", though the profile is "Web".
    EXPECT_EQ((std::vector<std::string>{"Scores: 6  (Local)", "0:05:00 " + LOCAL + "P1",
                                        "0:06:00 " + ONLINE + "web", "0:07:00 " + LOCAL + "p1"}),
              lines);

    // Twelve scores, seven completed by six local players: five lines.
    record.scores.clear();
    int id = 0;
    for (int k = 0; k < 6; ++k)
        record.scores.insert(score(1000 * (k + 1), true, player(names[k], false), ++id));
    // Lifts p6 from last place, with 6000, to first.
    record.scores.insert(score(500, true, player("p6", false), ++id));
    // At 100 ms these would lead the list if unfinished runs were not skipped.
    for (int k = 0; k < 5; ++k) record.scores.insert(score(100, false, player("p1", false), ++id));
    lines = levelInfoLines(record, profiles);
    // Stops here on a wrong size, since lines[5] is read below. The heading is followed by p6, p1,
    // p2, p3 and p4; p5 with 5000 falls off the end.
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("Scores: 12  (Local)", lines[0]);
    EXPECT_EQ("0:00:50 " + LOCAL + "p6", lines[1]);
    EXPECT_EQ("0:04:00 " + LOCAL + "p4", lines[5]);
}
