// Who is let in and who gives way, as rules: connections, bytes of bodies
// and of replies, held-back connections and refusals waiting their pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admission.h"
#include "arrivalrate.h"

namespace {

using Clock = Admission::Clock;
using Stage = Admission::Stage;
using Verdict = Admission::Verdict;
using std::chrono::milliseconds;

const size_t MiB = 1u << 20;
const size_t LINE = Admission::PLAYER_LINE_BYTES_PER_SECOND;

Admission::Limits smallLimits() {
    Admission::Limits l;
    l.connections = 16;
    l.connectionsPerAddress = 2;
    l.heldBackPerAddress = 2;
    l.heldBackMost = 3;
    l.bodies = 8 * MiB;
    l.bodiesPerAddress = 4 * MiB;
    l.replies = 8 * MiB;
    l.repliesPerAddress = 4 * MiB;
    l.largestReply = 4 * MiB;
    l.proxyKey = "10.0.0.9";
    return l;
}

TEST(ArrivalRate, APaceIsJudgedOnTheLastTwoSeconds) {
    const Clock::time_point t0 = Clock::now();
    struct Arrival {
        int atMs;
        size_t bytes;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        int askedAtMs;
        bool keepsPace;
    } cases[] = {
        {"nothing yet, just started", {}, 0, true},
        {"nothing for half a second: its first bytes may be on their way", {}, 500, true},
        {"nothing for a second and a half", {}, 1500, false},
        {"a burst, then held past two seconds", {{10, 2 * MiB}}, 2100, false},
        {"a burst, still within its window", {{10, 2 * MiB}}, 1500, true},
        {"steady at ten times the line", {{500, 5 * LINE}, {1500, 10 * LINE}, {2500, 10 * LINE}, {3500, 10 * LINE}},
         3600, true},
        {"steady at half the line", {{500, LINE / 2}, {1500, LINE / 2}, {2500, LINE / 2}, {3500, LINE / 2}}, 3600,
         false},
        {"a trickle of a byte every 100 ms", {{3100, 1}, {3200, 1}, {3300, 1}, {3400, 1}}, 3450, false},
    };
    for (const Case& c : cases) {
        ArrivalRate rate(t0);
        for (const Arrival& a : c.arrivals) rate.arrived(a.bytes, t0 + milliseconds(a.atMs));
        EXPECT_EQ(rate.keepsPace(LINE, t0 + milliseconds(c.askedAtMs)), c.keepsPace) << c.what;
    }
}

// Where a body's pace ends if no more bytes come: the first instant at which
// keepsPace() is false. The admission looks for a body that may give way
// only among those past it: an instant too late would keep a slow body from
// giving way; one too early only costs a look.
TEST(ArrivalRate, ThePaceEndsWhereKeepsPaceFirstTurnsFalse) {
    const Clock::time_point t0 = Clock::now();
    struct Arrival {
        int atMs;
        size_t bytes;
    };
    const std::vector<std::vector<Arrival>> patterns = {
        {},
        {{10, 2 * MiB}},
        {{500, LINE / 2}},
        {{500, 5 * LINE}, {1500, LINE}},
        // Below the pace at 1.5 s, back at it at 2 s for a millisecond.
        {{100, LINE / 2}, {1100, LINE}},
        {{2300, LINE}, {3300, 3 * LINE / 2}, {3400, 7}},
    };
    for (size_t p = 0; p < patterns.size(); ++p) {
        ArrivalRate rate(t0);
        int last = 0;
        for (const Arrival& a : patterns[p]) {
            rate.arrived(a.bytes, t0 + milliseconds(a.atMs));
            last = a.atMs;
        }
        for (int after : {0, 300, 999, 1000, 1700, 2500, 4000}) {
            const Clock::time_point asked = t0 + milliseconds(last + after);
            const Clock::time_point end = rate.paceEndsAt(LINE, asked);
            ASSERT_GE(end, asked);
            ASSERT_LE(end, asked + std::chrono::seconds(3)) << p << " " << after;
            EXPECT_FALSE(rate.keepsPace(LINE, end)) << p << " " << after;
            for (Clock::time_point t = asked; t < end; t += milliseconds(1))
                ASSERT_TRUE(rate.keepsPace(LINE, t)) << "pattern " << p << ", asked " << after << " ms after";
        }
    }
    EXPECT_EQ(ArrivalRate(t0).paceEndsAt(0, t0), Clock::time_point::max()) << "no pace asked: it never ends";
}

// Each connection of a table is opened in order (ids 1, 2, ...), from its
// address, and brought to its stage; then a newcomer asks.
struct Held {
    const char* key;
    Stage stage;
    size_t body;        // bytes of body that arrived at the start
    size_t reply;       // bytes of a reply being written
};

class AdmissionTest : public ::testing::Test {
protected:
    void open(Admission& a, const std::vector<Held>& table) {
        Admission::Id id = 0;
        for (const Held& h : table) {
            ++id;
            ASSERT_EQ(a.connect(id, h.key, false, t0).verdict, Verdict::Yes) << id;
            a.stage(id, h.stage == Stage::Writing ? Stage::Arriving : h.stage, t0);
            if (h.body > 0) ASSERT_EQ(a.body(id, h.body, true, t0).verdict, Verdict::Yes) << id;
            if (h.stage == Stage::Writing) {
                a.stage(id, Stage::Working, t0);
                a.bodyDone(id);
                ASSERT_EQ(a.replyMade(id, h.reply, t0).verdict, Verdict::Yes) << id;
                a.stage(id, Stage::Writing, t0);
            }
        }
    }
    const Clock::time_point t0 = Clock::now();
    // Three seconds on: what arrived at the start is held, not arriving.
    const Clock::time_point later = t0 + std::chrono::seconds(3);
};

// A newcomer's connection when all four places are taken: the oldest
// connection of the address holding the most that is idle (no request yet,
// its reply written, a body slower than a player's line) gives way; a
// request being worked on, a body at a player's pace and a trusted proxy
// never do, and an address holding as much as anyone takes no one's place.
TEST_F(AdmissionTest, OnlyWhatIsIdleOrSlowGivesWayItsConnection) {
    struct Case {
        const char* what;
        std::vector<Held> table;
        const char* newcomer;
        Verdict verdict;
        Admission::Id yields;
    } cases[] = {
        {"the oldest idle one of the largest holder",
         {{"a", Stage::Working, 0, 0}, {"b", Stage::Waiting, 0, 0}, {"a", Stage::Waiting, 0, 0},
          {"a", Stage::Lingering, 0, 0}},
         "c", Verdict::GiveWay, 3},
        {"the largest holder is all at work: the next one gives way",
         {{"a", Stage::Working, 0, 0}, {"a", Stage::Working, 0, 0}, {"b", Stage::Waiting, 0, 0},
          {"b", Stage::Waiting, 0, 0}},
         "c", Verdict::GiveWay, 3},
        {"a body at a player's pace keeps its place",
         {{"a", Stage::Arriving, 0, 0}, {"a", Stage::Working, 0, 0}, {"b", Stage::Working, 0, 0},
          {"c", Stage::Working, 0, 0}},
         "d", Verdict::TotalFull, 0},
        {"a newcomer from the largest holder itself",
         {{"a", Stage::Waiting, 0, 0}, {"b", Stage::Waiting, 0, 0}, {"c", Stage::Waiting, 0, 0},
          {"d", Stage::Waiting, 0, 0}},
         "a", Verdict::TotalFull, 0},
        {"the trusted proxy's connections stay",
         {{"10.0.0.9", Stage::Waiting, 0, 0}, {"10.0.0.9", Stage::Waiting, 0, 0}, {"b", Stage::Working, 0, 0},
          {"c", Stage::Working, 0, 0}},
         "d", Verdict::TotalFull, 0},
    };
    for (const Case& c : cases) {
        Admission::Limits limits = smallLimits();
        limits.connections = 4;
        limits.connectionsPerAddress = 3;
        Admission a(limits);
        // The proxy's are let past the bound per address.
        Admission::Id id = 0;
        for (const Held& h : c.table) {
            ++id;
            ASSERT_EQ(a.connect(id, h.key, std::string(h.key) == "10.0.0.9", t0).verdict, Verdict::Yes) << c.what;
            a.stage(id, h.stage, t0);
        }
        const Admission::Decision d = a.connect(100, c.newcomer, false, t0 + milliseconds(10));
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        EXPECT_EQ(d.yields, c.yields) << c.what;
        if (d.verdict == Verdict::GiveWay)
            EXPECT_EQ(a.connect(100, c.newcomer, false, t0).verdict, Verdict::Yes) << c.what << ": its place is free";
    }
}

// Bytes of bodies when the total is full: a held body of the address
// holding the most gives way; a body arriving at a player's pace never does,
// and itself takes the place of a held one whatever that one's size.
TEST_F(AdmissionTest, ABodyArrivingAtAPlayersPaceNeverGivesWay) {
    Admission::Limits limits = smallLimits();
    limits.bodies = 10 * MiB;
    limits.bodiesPerAddress = 8 * MiB;
    Admission a(limits);
    // Three hosts each holding 2 MiB, sent at once and then held; a player
    // uploading 1 MiB a second.
    open(a, {{"h1", Stage::Arriving, 2 * MiB, 0}, {"h2", Stage::Arriving, 2 * MiB, 0},
             {"h3", Stage::Arriving, 2 * MiB, 0}});
    const Admission::Id player = 10;
    ASSERT_EQ(a.connect(player, "p", false, t0).verdict, Verdict::Yes);
    a.stage(player, Stage::Arriving, t0);
    for (int s = 0; s <= 3; ++s)
        ASSERT_EQ(a.body(player, MiB, true, t0 + std::chrono::seconds(s)).verdict, Verdict::Yes) << s;
    ASSERT_EQ(a.held(Admission::Budget::Body), 10 * MiB);
    // A host's next bytes find the player the largest holder: it keeps its
    // place (it gave way here, and a player's upload beside a few dozen
    // such hosts never ended).
    EXPECT_EQ(a.body(1, 64 * 1024, true, later + milliseconds(100)).verdict, Verdict::TotalFull);
    // The player's next bytes: a held body gives way, though it holds less.
    const Admission::Decision next = a.body(player, 64 * 1024, true, later + milliseconds(200));
    EXPECT_EQ(next.verdict, Verdict::GiveWay);
    EXPECT_TRUE(next.yields >= 1 && next.yields <= 3) << next.yields;
    EXPECT_EQ(a.body(player, 64 * 1024, true, later + milliseconds(200)).verdict, Verdict::Yes);
    // Once the player's bytes stop, its body is held like any other.
    const Admission::Id host = next.yields == 1 ? 2 : 1;
    const Admission::Decision stalled = a.body(host, 2 * MiB, true, later + std::chrono::seconds(3));
    EXPECT_EQ(stalled.verdict, Verdict::GiveWay);
    EXPECT_EQ(stalled.yields, player);
}

// Which body gives way when the total is full: of the addresses that may
// give one (holding more than the asker would, or any other when the asker
// keeps a player's pace), the one holding the most, its oldest body below
// the pace; an address whose bodies all keep the pace is passed over,
// however much it holds.
TEST_F(AdmissionTest, TheBodyThatGivesWayIsTheLargestSlowHoldersOldest) {
    Admission::Limits limits = smallLimits();
    limits.bodies = 8 * MiB;
    limits.bodiesPerAddress = 4 * MiB;
    limits.connectionsPerAddress = 4;
    Admission a(limits);
    open(a, {{"a", Stage::Arriving, 2 * MiB, 0},
             {"a", Stage::Arriving, MiB, 0},
             {"b", Stage::Arriving, 2 * MiB, 0},
             {"c", Stage::Arriving, MiB, 0},
             {"n", Stage::Arriving, 64 * 1024, 0}});
    // Address a's bodies are still arriving; the rest were sent and held.
    for (Admission::Id id : {1, 2}) ASSERT_EQ(a.body(id, MiB / 2, true, later - milliseconds(100)).verdict, Verdict::Yes);
    const Admission::Decision slowAsker = a.body(5, MiB, true, later);
    EXPECT_EQ(slowAsker.verdict, Verdict::GiveWay);
    EXPECT_EQ(slowAsker.yields, 3u) << "a holds the most but keeps the pace; c holds less than the asker would";
    ASSERT_EQ(a.body(5, MiB, true, later).verdict, Verdict::Yes);
    // A player's body, at its pace from its first bytes: n's just took a
    // MiB and keeps the pace too, so c's, the one slow body left, gives way
    // though c holds the least.
    ASSERT_EQ(a.connect(6, "p", false, later).verdict, Verdict::Yes);
    a.stage(6, Stage::Arriving, later);
    const Admission::Decision player = a.body(6, 2 * MiB, true, later + milliseconds(200));
    EXPECT_EQ(player.verdict, Verdict::GiveWay);
    EXPECT_EQ(player.yields, 4u);
}

// A body whose pace ended and which, with no more bytes, is back at it (its
// last two seconds span less than when it fell below) keeps its place; it
// gives way once its pace ends again. 1.9 lines of bytes at 1.1 s, after a
// first second with none: below the pace from 1.9 s, back at it from 2 s
// (the bytes of one second over one second) until 2.9 s.
TEST_F(AdmissionTest, ABodyBackAtAPlayersPaceKeepsItsPlace) {
    Admission::Limits limits = smallLimits();
    limits.bodies = 2 * LINE;
    limits.bodiesPerAddress = 2 * LINE;
    Admission a(limits);
    ASSERT_EQ(a.connect(1, "b", false, t0).verdict, Verdict::Yes);
    a.stage(1, Stage::Arriving, t0);
    ASSERT_EQ(a.body(1, 19 * LINE / 10, true, t0 + milliseconds(1100)).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(2, "c", false, t0).verdict, Verdict::Yes);
    a.stage(2, Stage::Arriving, t0 + milliseconds(2400));
    EXPECT_EQ(a.body(2, LINE / 5, true, t0 + milliseconds(2500)).verdict, Verdict::TotalFull)
        << "the body back at its pace gave way";
    const Admission::Decision ended = a.body(2, LINE / 5, true, t0 + milliseconds(2950));
    EXPECT_EQ(ended.verdict, Verdict::GiveWay);
    EXPECT_EQ(ended.yields, 1u);
}

// A body at a player's pace takes the place of another address's slow body,
// never of its own address's: of two held bodies, the other address's gives
// way though it holds less.
TEST_F(AdmissionTest, ABodyAtAPlayersPaceTakesNoPlaceOfItsOwnAddress) {
    Admission::Limits limits = smallLimits();
    limits.bodies = 4 * MiB;
    limits.bodiesPerAddress = 8 * MiB;
    limits.connectionsPerAddress = 4;
    Admission a(limits);
    open(a, {{"q", Stage::Arriving, MiB, 0}, {"p", Stage::Arriving, 2 * MiB, 0}});
    ASSERT_EQ(a.connect(3, "p", false, later).verdict, Verdict::Yes);
    a.stage(3, Stage::Arriving, later);
    const Admission::Decision d = a.body(3, 2 * MiB, true, later + milliseconds(200));
    EXPECT_EQ(d.verdict, Verdict::GiveWay);
    EXPECT_EQ(d.yields, 1u) << "its own address's slow body gave way";
    EXPECT_EQ(a.body(3, 2 * MiB, true, later + milliseconds(200)).verdict, Verdict::Yes);
}

// A connection past its address's bound is held back: taken in as soon as
// its address is below its bound, closed only when its hold ends. Holds are
// bounded per address and in all; a refusal waiting its pause is one of
// them, and gives its place back.
TEST_F(AdmissionTest, HeldConnectionsAreTakenInOnceTheirAddressHasRoom) {
    Admission a(smallLimits());
    const Clock::time_point until = t0 + std::chrono::seconds(2);
    ASSERT_EQ(a.connect(1, "a", false, t0).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(2, "a", false, t0).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(3, "a", false, t0).verdict, Verdict::AddressFull);
    ASSERT_TRUE(a.holdBack(3, "a", until));
    ASSERT_TRUE(a.holdBack(4, "a", until));
    EXPECT_FALSE(a.holdBack(5, "a", until)) << "past the holds of one address";
    EXPECT_EQ(a.heldToTakeIn(), 0u) << "nothing freed yet";
    EXPECT_EQ(a.heldBackEnded(until - milliseconds(1)), std::vector<Admission::Id>());

    // One of its connections ends: the oldest held one comes in.
    a.close(1);
    EXPECT_EQ(a.heldToTakeIn(), 3u);
    EXPECT_EQ(a.connect(3, "a", false, t0).verdict, Verdict::Yes);
    EXPECT_EQ(a.heldToTakeIn(), 0u) << "the address is at its bound again";

    // A refusal waiting its pause counts as held back: its place comes free.
    a.stage(2, Stage::Working, t0);
    EXPECT_TRUE(a.pause(2));
    EXPECT_EQ(a.heldBackBy("a"), 2u);
    EXPECT_EQ(a.heldToTakeIn(), 4u);
    EXPECT_EQ(a.connect(4, "a", false, t0).verdict, Verdict::Yes);
    EXPECT_EQ(a.heldBackBy("a"), 1u);
    // Its end gives back its hold, not a place it no longer has.
    a.close(2);
    EXPECT_EQ(a.heldBackBy("a"), 0u);
    EXPECT_EQ(a.heldBy(Admission::Budget::Connection, "a"), 2u);

    // Held to the end of the hold when no place comes free; bounded in all.
    ASSERT_TRUE(a.holdBack(6, "a", until));
    ASSERT_TRUE(a.holdBack(7, "a", until + milliseconds(5)));
    ASSERT_EQ(a.connect(8, "b", false, t0).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(9, "b", false, t0).verdict, Verdict::Yes);
    ASSERT_TRUE(a.holdBack(10, "b", until + milliseconds(5)));
    EXPECT_FALSE(a.holdBack(11, "b", until)) << "past the holds in all";
    EXPECT_EQ(a.nextHoldEnd(), until);
    EXPECT_EQ(a.heldBackEnded(until), std::vector<Admission::Id>({6}));
    ASSERT_TRUE(a.holdBack(11, "b", until + milliseconds(5)));
    a.stage(8, Stage::Working, t0);
    EXPECT_FALSE(a.pause(8)) << "no hold left for it: it keeps its place";
    EXPECT_EQ(a.heldBy(Admission::Budget::Connection, "b"), 2u);
    EXPECT_EQ(a.allHeldBack(), std::vector<Admission::Id>({7, 10, 11}));
    EXPECT_EQ(a.nextHoldEnd(), Clock::time_point::max());
}

// Every total of reply bytes the settings accept leaves the largest reply
// its room, taken before its work, while the other replies keep a share.
// (At 4 or 5 MiB, a quarter kept for them left no room for the largest: every
// GetReplays of a few long replays was busy, for every player, for good.)
TEST(Admission, EveryAcceptedReplyTotalHoldsTheLargestReply) {
    const Clock::time_point t0 = Clock::now();
    for (size_t total : {4 * MiB, 5 * MiB, 6 * MiB, 16 * MiB, 64 * MiB, 1024 * MiB}) {
        Admission::Limits l = smallLimits();
        l.replies = total;
        l.repliesPerAddress = 4 * MiB;
        l.smallReplyReserve = 16 * MiB;
        Admission a(l);
        ASSERT_EQ(a.connect(1, "a", false, t0).verdict, Verdict::Yes);
        a.stage(1, Stage::Working, t0);
        EXPECT_EQ(a.replyBeforeWork(1, 4 * MiB, true, t0).verdict, Verdict::Yes) << total;
        EXPECT_LE(a.replyReserve(), total / 4) << total;
        EXPECT_LE(a.replyReserve(), 16 * MiB) << total;
        if (total >= 8 * MiB) EXPECT_GT(a.replyReserve(), 0u) << total;
    }
}

// Before the work of any other operation, the reply it may make is only
// asked whether it could find room: refused at once when its address has
// none, or when all is taken and no one holds more; nothing is taken.
TEST_F(AdmissionTest, OtherRepliesAreAskedForRoomBeforeTheirWork) {
    Admission::Limits limits = smallLimits();
    limits.repliesPerAddress = 6 * MiB;
    Admission a(limits);
    open(a, {{"a", Stage::Writing, 0, 3 * MiB}, {"b", Stage::Writing, 0, 4 * MiB}});
    ASSERT_EQ(a.connect(3, "a", false, t0).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(4, "c", false, t0).verdict, Verdict::Yes);
    struct Case {
        const char* what;
        Admission::Id asker;
        size_t bound;
        Verdict verdict;
    } cases[] = {
        {"past its address's bound", 3, 4 * MiB, Verdict::AddressFull},
        {"all taken, and no one would hold more than it", 3, 2 * MiB, Verdict::TotalFull},
        {"room for it", 3, MiB, Verdict::Yes},
        {"an address holding none is always worked for", 4, 2 * MiB, Verdict::Yes},
    };
    for (const Case& c : cases) EXPECT_EQ(a.replyBeforeWork(c.asker, c.bound, false, t0).verdict, c.verdict) << c.what;
    EXPECT_EQ(a.held(Admission::Budget::Reply), 7 * MiB) << "nothing taken";
    // The reply made finds its room: the oldest reply of the largest holder gives way.
    const Admission::Decision d = a.replyMade(4, 2 * MiB, t0);
    EXPECT_EQ(d.verdict, Verdict::GiveWay);
    EXPECT_EQ(d.yields, 2u);
    EXPECT_EQ(a.replyMade(4, 2 * MiB, t0).verdict, Verdict::Yes);
}

}  // namespace
