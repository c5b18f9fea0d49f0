// Who is let in and who gives way, as rules: connections, bytes of bodies
// and of replies, held-back connections and refusals waiting their pause.
#include "admission.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = Admission::Clock;
using Stage = Admission::Stage;
using Verdict = Admission::Verdict;
using std::chrono::milliseconds;

const size_t MiB = 1u << 20;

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

// One connection an address, and `perAddress` held from one, `most` in all.
Admission::Limits holdLimits(size_t perAddress, size_t most) {
    Admission::Limits l = smallLimits();
    l.connectionsPerAddress = 1;
    l.heldBackPerAddress = perAddress;
    l.heldBackMost = most;
    return l;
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
            ASSERT_EQ(a.connect(id, h.key, false).verdict, Verdict::Yes) << id;
            a.stage(id, h.stage == Stage::Writing ? Stage::Arriving : h.stage);
            if (h.body > 0) ASSERT_EQ(a.body(id, h.body, true).verdict, Verdict::Yes) << id;
            if (h.stage == Stage::Writing) {
                a.stage(id, Stage::Working);
                a.bodyDone(id);
                ASSERT_EQ(a.replyMade(id, h.reply).verdict, Verdict::Yes) << id;
                a.stage(id, Stage::Writing);
            }
        }
    }
};

// A newcomer's connection when all four places are taken: with it, the
// addresses wanting places share them; of those holding more than their
// share, the largest gives way its newest connection that is not being
// worked on (no request yet, a body arriving, a request waiting for a
// thread, a reply written), whatever its pace. An address within its share
// never gives way, however idle; a trusted proxy never does; a newcomer past
// its own share takes no one's place.
TEST_F(AdmissionTest, ConnectionsGiveWayByShare) {
    struct Case {
        const char* what;
        std::vector<Held> table;
        const char* newcomer;
        Verdict verdict;
        Admission::Id yields;
    } cases[] = {
        {"the newest of the address past its share",
         {{"a", Stage::Working, 0, 0},
          {"b", Stage::Waiting, 0, 0},
          {"a", Stage::Waiting, 0, 0},
          {"a", Stage::Lingering, 0, 0}},
         "c",
         Verdict::GiveWay,
         4},
        {"a request waiting for a thread, and a body arriving at any pace",
         {{"a", Stage::Queued, 0, 0},
          {"a", Stage::Arriving, 0, 0},
          {"b", Stage::Working, 0, 0},
          {"c", Stage::Working, 0, 0}},
         "d",
         Verdict::GiveWay,
         2},
        {"the address past its share is all at work: the next one past it",
         {{"a", Stage::Working, 0, 0},
          {"a", Stage::Working, 0, 0},
          {"b", Stage::Waiting, 0, 0},
          {"b", Stage::Queued, 0, 0}},
         "c",
         Verdict::GiveWay,
         4},
        {"addresses within their share keep even idle connections",
         {{"a", Stage::Waiting, 0, 0},
          {"b", Stage::Lingering, 0, 0},
          {"c", Stage::Working, 0, 0},
          {"c", Stage::Working, 0, 0}},
         "d",
         Verdict::TotalFull,
         0},
        {"a newcomer past its own share",
         {{"a", Stage::Waiting, 0, 0},
          {"b", Stage::Waiting, 0, 0},
          {"c", Stage::Waiting, 0, 0},
          {"d", Stage::Waiting, 0, 0}},
         "a",
         Verdict::TotalFull,
         0},
        {"the trusted proxy's connections stay",
         {{"10.0.0.9", Stage::Waiting, 0, 0},
          {"10.0.0.9", Stage::Waiting, 0, 0},
          {"b", Stage::Working, 0, 0},
          {"c", Stage::Working, 0, 0}},
         "d",
         Verdict::TotalFull,
         0},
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
            ASSERT_EQ(a.connect(id, h.key, std::string(h.key) == "10.0.0.9").verdict, Verdict::Yes) << c.what;
            a.stage(id, h.stage);
        }
        const Admission::Decision d = a.connect(100, c.newcomer, false);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        EXPECT_EQ(d.yields, c.yields) << c.what;
        if (d.verdict == Verdict::GiveWay)
            EXPECT_EQ(a.connect(100, c.newcomer, false).verdict, Verdict::Yes)
                << c.what << ": its place is free";
    }
}

// When the bodies' total is full, what gives way is chosen by share: the
// total over the addresses that want room (those holding some, and the
// asker). An address holding more than that gives way its newest body,
// arriving or waiting for a thread, whatever its pace (bodies at a player's
// pace from a few addresses held every byte: the pace that kept a player's
// upload kept theirs too, and a body in its first seconds never gave way);
// an asker past its own share takes no one's place; an address within its
// share never gives way, however slow its body, nor a body being worked on.
TEST_F(AdmissionTest, BodiesGiveWayByShare) {
    struct Case {
        const char* what;
        Stage newest;  // of a's two bodies
        const char* asker;
        Verdict verdict;
        Admission::Id yields;
    } cases[] = {
        {"the newest body of the address past its share", Stage::Arriving, "p", Verdict::GiveWay, 2},
        {"a body waiting for a thread", Stage::Queued, "p", Verdict::GiveWay, 2},
        {"its older one when the newest is worked on", Stage::Working, "p", Verdict::GiveWay, 1},
        {"for an asker within its share, though it holds some", Stage::Arriving, "c", Verdict::GiveWay, 2},
        {"never for an asker past its own share", Stage::Arriving, "a", Verdict::TotalFull, 0},
        {"for an asker holding some: three want room, 8/3 MiB each", Stage::Arriving, "b", Verdict::GiveWay,
         2},
    };
    for (const Case& c : cases) {
        Admission::Limits limits = smallLimits();
        limits.bodies = 8 * MiB;
        limits.bodiesPerAddress = 8 * MiB;
        limits.connectionsPerAddress = 4;
        Admission a(limits);
        // a: 5 MiB in two bodies; b: 2 MiB and c: 1 MiB. With a newcomer,
        // four addresses want room: 2 MiB each.
        open(a, {{"a", Stage::Arriving, 3 * MiB, 0},
                 {"a", c.newest, 2 * MiB, 0},
                 {"b", Stage::Arriving, 2 * MiB, 0},
                 {"c", Stage::Arriving, MiB, 0}});
        const std::string asker = c.asker;
        const Admission::Id id = asker == "a" ? 1 : asker == "b" ? 3 : asker == "c" ? 4 : 5;
        if (id == 5) {
            ASSERT_EQ(a.connect(id, asker, false).verdict, Verdict::Yes) << c.what;
            a.stage(id, Stage::Arriving);
        }
        const Admission::Decision d = a.body(id, 64 * 1024, true);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        EXPECT_EQ(d.yields, c.yields) << c.what;
        if (d.verdict == Verdict::GiveWay)
            EXPECT_EQ(a.body(id, 64 * 1024, true).verdict, Verdict::Yes) << c.what << ": its room is free";
    }
}

// A player's upload within its share never gives way, however slowly it
// comes: hosts asking for more again and again, each turned away starting
// a body afresh, never take its room, and it always finds room.
TEST_F(AdmissionTest, AnUploadWithinItsShareNeverGivesWay) {
    Admission::Limits limits = smallLimits();
    limits.bodies = 12 * MiB;
    limits.bodiesPerAddress = 8 * MiB;
    limits.connections = 64;
    Admission a(limits);
    // Three hosts fill 11 MiB; the player's body (id 4) came to 1 MiB. With
    // four addresses wanting room, each has 3 MiB.
    open(a, {{"h1", Stage::Arriving, 4 * MiB, 0},
             {"h2", Stage::Arriving, 4 * MiB, 0},
             {"h3", Stage::Arriving, 3 * MiB, 0},
             {"p", Stage::Arriving, MiB, 0}});
    std::map<Admission::Id, std::string> hosts = {{1, "h1"}, {2, "h2"}, {3, "h3"}};
    Admission::Id next = 5;
    // A host's body given way or refused ends; the host starts another.
    const auto again = [&](Admission::Id id) {
        const std::string host = hosts.at(id);
        hosts.erase(id);
        a.close(id);
        ASSERT_EQ(a.connect(next, host, false).verdict, Verdict::Yes);
        a.stage(next, Stage::Arriving);
        hosts.emplace(next++, host);
    };
    int gaveWay = 0;
    for (int round = 0; a.heldBy(Admission::Budget::Body, "p") < 5 * MiB / 2; ++round) {
        ASSERT_LT(round, 100);
        Admission::Decision d = a.body(4, 64 * 1024, true);
        if (d.verdict == Verdict::GiveWay) {
            ++gaveWay;
            again(d.yields);
            d = a.body(4, 64 * 1024, true);
        }
        ASSERT_EQ(d.verdict, Verdict::Yes) << round;
        const std::map<Admission::Id, std::string> asking = hosts;
        for (const auto& host : asking) {
            if (!hosts.count(host.first)) continue;  // it gave way meanwhile
            d = a.body(host.first, 256 * 1024, true);
            ASSERT_NE(d.yields, 4u) << "the player's body gave way to " << host.second;
            if (d.verdict == Verdict::GiveWay) again(d.yields);
            if (d.verdict == Verdict::TotalFull) again(host.first);
        }
    }
    EXPECT_GT(gaveWay, 0);
}

// A connection past its address's bound is held back: taken in as soon as
// its address is below its bound, closed only when its hold ends. Holds are
// bounded per address and in all; a refusal waiting its pause is one of
// them, and gives its place back.
TEST_F(AdmissionTest, HeldConnectionsAreTakenInOnceTheirAddressHasRoom) {
    Admission a(smallLimits());
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    ASSERT_EQ(a.connect(1, "a", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(2, "a", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(3, "a", false).verdict, Verdict::AddressFull);
    ASSERT_EQ(a.holdBack(3, "a", until).verdict, Verdict::Yes);
    ASSERT_EQ(a.holdBack(4, "a", until).verdict, Verdict::Yes);
    EXPECT_EQ(a.holdBack(5, "a", until).verdict, Verdict::AddressFull) << "past the holds of one address";
    EXPECT_EQ(a.heldToTakeIn(), 0u) << "nothing freed yet";
    EXPECT_EQ(a.heldBackEnded(until - milliseconds(1)), std::vector<Admission::Id>());

    // One of its connections ends: the oldest held one comes in.
    a.close(1);
    EXPECT_EQ(a.heldToTakeIn(), 3u);
    EXPECT_EQ(a.connect(3, "a", false).verdict, Verdict::Yes);
    EXPECT_EQ(a.heldToTakeIn(), 0u) << "the address is at its bound again";

    // A refusal waiting its pause counts as held back: its place comes free.
    a.stage(2, Stage::Working);
    EXPECT_TRUE(a.pause(2));
    EXPECT_EQ(a.heldBackBy("a"), 2u);
    EXPECT_EQ(a.heldToTakeIn(), 4u);
    EXPECT_EQ(a.connect(4, "a", false).verdict, Verdict::Yes);
    EXPECT_EQ(a.heldBackBy("a"), 1u);
    // Its end gives back its hold, not a place it no longer has.
    a.close(2);
    EXPECT_EQ(a.heldBackBy("a"), 0u);
    EXPECT_EQ(a.heldBy(Admission::Budget::Connection, "a"), 2u);

    // Held to the end of the hold when no place comes free; bounded in all.
    ASSERT_EQ(a.holdBack(6, "a", until).verdict, Verdict::Yes);
    ASSERT_EQ(a.holdBack(7, "a", until + milliseconds(5)).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(8, "b", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(9, "b", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.holdBack(10, "b", until + milliseconds(5)).verdict, Verdict::Yes);
    EXPECT_EQ(a.holdBack(11, "b", until).verdict, Verdict::TotalFull) << "past the holds in all, and its share";
    EXPECT_EQ(a.nextHoldEnd(), until);
    EXPECT_EQ(a.heldBackEnded(until), std::vector<Admission::Id>({6}));
    ASSERT_EQ(a.holdBack(11, "b", until + milliseconds(5)).verdict, Verdict::Yes);
    a.stage(8, Stage::Working);
    EXPECT_FALSE(a.pause(8)) << "no hold left for it: it keeps its place";
    EXPECT_EQ(a.heldBy(Admission::Budget::Connection, "b"), 2u);
    EXPECT_EQ(a.allHeldBack(), std::vector<Admission::Id>({7, 10, 11}));
    EXPECT_EQ(a.nextHoldEnd(), Clock::time_point::max());
}

// The held places are shared as the other totals are: when all are taken,
// each address holding some (and the asker) has a share, the places over
// their number. Past its share, an address's newest hold gives way to an
// asker within its own; an asker past its share is refused (closed at
// once); a refusal waiting its pause counts in its address's holds but
// never gives way (it is answered, not dropped).
TEST(AdmissionHolds, HeldPlacesGiveWayByShare) {
    const Admission::Limits limits = holdLimits(4, 6);
    Admission a(limits);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    for (Admission::Id id : {11, 12, 13, 14}) ASSERT_EQ(a.holdBack(id, "a", until).verdict, Verdict::Yes);
    for (Admission::Id id : {21, 22}) ASSERT_EQ(a.holdBack(id, "b", until).verdict, Verdict::Yes);
    struct Case {
        const char* what;
        Admission::Id id;
        const char* key;
        Verdict verdict;
        Admission::Id yields;
    } cases[] = {
        {"a newcomer within its share (2 of 6): the newest of the largest gives way", 31, "c", Verdict::GiveWay,
         14},
        {"... then holds its place", 31, "c", Verdict::Yes, 0},
        {"an address at its share asks more: refused", 23, "b", Verdict::TotalFull, 0},
        {"the newcomer's second, within its share", 32, "c", Verdict::GiveWay, 13},
        {"... held", 32, "c", Verdict::Yes, 0},
        {"at its share: refused", 33, "c", Verdict::TotalFull, 0},
        {"the first address, at its share again: refused", 15, "a", Verdict::TotalFull, 0},
    };
    for (const Case& c : cases) {
        const Admission::Decision d = a.holdBack(c.id, c.key, until);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        EXPECT_EQ(d.yields, c.yields) << c.what;
    }
    EXPECT_EQ(a.heldBackBy("a"), 2u);
    EXPECT_EQ(a.heldBackBy("b"), 2u);
    EXPECT_EQ(a.heldBackBy("c"), 2u);
    // What gave way is no longer held: neither taken in nor closed at its end.
    EXPECT_EQ(a.allHeldBack(), std::vector<Admission::Id>({11, 12, 21, 22, 31, 32}));

    // A refusal pausing counts in its address's holds, but only its held
    // connections give way: "d" pauses two and holds two more, past its
    // share of 2 (6 over 3 addresses), and an asker within its share takes
    // the places of its holds, not of its pauses.
    Admission p(limits);
    for (Admission::Id id : {11, 12}) ASSERT_EQ(p.holdBack(id, "a", until).verdict, Verdict::Yes);
    for (Admission::Id id : {41, 42}) {
        ASSERT_EQ(p.connect(id, "d", true).verdict, Verdict::Yes);
        p.stage(id, Stage::Working);
        ASSERT_TRUE(p.pause(id));
    }
    ASSERT_EQ(p.holdBack(43, "d", until).verdict, Verdict::Yes);
    ASSERT_EQ(p.holdBack(44, "d", until).verdict, Verdict::Yes);
    const Admission::Decision d = p.holdBack(51, "e", until);
    EXPECT_EQ(d.verdict, Verdict::GiveWay);
    EXPECT_EQ(d.yields, 44u) << "the newest held connection of the largest";
    EXPECT_EQ(p.holdBack(51, "e", until).verdict, Verdict::Yes);
    EXPECT_EQ(p.holdBack(52, "e", until).verdict, Verdict::GiveWay) << "d still holds 3 of its 2";
    EXPECT_EQ(p.holdBack(52, "e", until).verdict, Verdict::Yes);
    EXPECT_EQ(p.heldBackBy("d"), 2u) << "its pauses are kept";
    EXPECT_EQ(p.holdBack(53, "e", until).verdict, Verdict::TotalFull);
}

// Whatever the order the hosts' holds came in, and however they go on
// asking, an address asking for no more than its share is held every
// time, and none of its holds gives way; the holds never pass the total.
TEST(AdmissionHolds, AnAddressWithinItsShareIsAlwaysHeld) {
    const Admission::Limits limits = holdLimits(16, 40);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        Admission a(limits);
        std::map<Admission::Id, std::string> held;
        Admission::Id next = 1;
        const auto ask = [&](const std::string& key) {
            const Admission::Id id = next++;
            for (;;) {
                const Admission::Decision d = a.holdBack(id, key, until);
                if (d.verdict == Verdict::GiveWay) {
                    held.erase(d.yields);
                    continue;
                }
                if (d.verdict == Verdict::Yes) held.emplace(id, key);
                return d.verdict;
            }
        };
        const int hosts = 2 + static_cast<int>(random() % 5);
        // Everyone's share with the player counted: 40 over hosts + 1.
        const size_t share = 40 / static_cast<size_t>(hosts + 1);
        for (int i = 0; i < 200; ++i) ask("host" + std::to_string(random() % hosts));
        size_t mine = 0;
        for (int i = 0; i < 400; ++i) {
            if (mine < share && random() % 4 == 0) {
                ASSERT_EQ(ask("player"), Verdict::Yes) << "seed " << seed << ", its hold " << mine + 1;
                ++mine;
            } else {
                ask("host" + std::to_string(random() % hosts));
            }
            size_t players = 0;
            for (const auto& h : held) players += h.second == "player";
            ASSERT_EQ(players, mine) << "seed " << seed << ": a hold of the player gave way";
            ASSERT_LE(held.size(), 40u);
        }
        EXPECT_EQ(mine, share) << "seed " << seed;
    }
}

// Holds taken in or ended leave nothing listed: a client cycling a held
// connection (its newest held, then taken in as its oldest ends) left every
// hold listed until its deadline, and each new hold walked them all.
TEST(AdmissionHolds, HoldsThatEndLeaveNothingListed) {
    const Admission::Limits limits = holdLimits(16, 32);
    Admission a(limits);
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(a.connect(1, "a", false).verdict, Verdict::Yes);
    // Another address's hold stays throughout: its deadline is the next.
    ASSERT_EQ(a.connect(2, "b", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.holdBack(3, "b", start + std::chrono::seconds(60)).verdict, Verdict::Yes);
    const size_t oneHeld = a.holdsListed();
    Admission::Id open = 1;
    for (Admission::Id id = 4; id < 1004; ++id) {
        ASSERT_EQ(a.connect(id, "a", false).verdict, Verdict::AddressFull);
        ASSERT_EQ(a.holdBack(id, "a", start + std::chrono::seconds(60) + milliseconds(id)).verdict, Verdict::Yes);
        a.close(open);
        ASSERT_EQ(a.heldToTakeIn(), id);
        ASSERT_EQ(a.connect(id, "a", false).verdict, Verdict::Yes);
        open = id;
    }
    EXPECT_EQ(a.holdsListed(), oneHeld);
    EXPECT_EQ(a.nextHoldEnd(), start + std::chrono::seconds(60));
    // Holds ended at their deadline are unlisted too.
    for (Admission::Id id = 20000; id < 20010; ++id)
        ASSERT_EQ(a.holdBack(id, "a", start + milliseconds(id)).verdict, Verdict::Yes);
    EXPECT_EQ(a.heldBackEnded(start + std::chrono::seconds(30)).size(), 10u);
    EXPECT_EQ(a.holdsListed(), oneHeld);
    EXPECT_EQ(a.allHeldBack(), std::vector<Admission::Id>({3}));
    EXPECT_EQ(a.holdsListed(), 0u);
}

// Every total of reply bytes the settings accept leaves the largest reply
// its room, taken before its work, while the other replies keep a share.
// (At 4 or 5 MiB, a quarter kept for them left no room for the largest: every
// GetReplays of a few long replays was busy, for every player, for good.)
TEST(Admission, EveryAcceptedReplyTotalHoldsTheLargestReply) {
    for (size_t total : {4 * MiB, 5 * MiB, 6 * MiB, 16 * MiB, 64 * MiB, 1024 * MiB}) {
        Admission::Limits l = smallLimits();
        l.replies = total;
        l.repliesPerAddress = 4 * MiB;
        l.smallReplyReserve = 16 * MiB;
        Admission a(l);
        ASSERT_EQ(a.connect(1, "a", false).verdict, Verdict::Yes);
        a.stage(1, Stage::Working);
        EXPECT_EQ(a.replyBeforeWork(1, 4 * MiB, true).verdict, Verdict::Yes) << total;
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
    ASSERT_EQ(a.connect(3, "a", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.connect(4, "c", false).verdict, Verdict::Yes);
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
    for (const Case& c : cases)
        EXPECT_EQ(a.replyBeforeWork(c.asker, c.bound, false).verdict, c.verdict) << c.what;
    EXPECT_EQ(a.held(Admission::Budget::Reply), 7 * MiB) << "nothing taken";
    // The reply made finds its room: the oldest reply of the largest holder gives way.
    const Admission::Decision d = a.replyMade(4, 2 * MiB);
    EXPECT_EQ(d.verdict, Verdict::GiveWay);
    EXPECT_EQ(d.yields, 2u);
    EXPECT_EQ(a.replyMade(4, 2 * MiB).verdict, Verdict::Yes);
}

// The rooms taken before the work (GetReplays) of one address leave a
// quarter of its bound to its other replies; past its bound, a reply whose
// room is held by its address's replies still in the making waits for them
// (players behind one address asking together, each reply a few kilobytes
// in a room of 4 MiB), one whose room is held by replies being read is
// refused (a slow reader).
TEST_F(AdmissionTest, RepliesInTheMakingOfAnAddressAreWaitedForRepliesBeingReadAreNot) {
    Admission::Limits limits = smallLimits();
    limits.replies = 64 * MiB;
    limits.repliesPerAddress = 8 * MiB;
    limits.connectionsPerAddress = 4;
    Admission a(limits);
    EXPECT_EQ(a.addressReplyReserve(), 2 * MiB);
    // "a": players, a GetReplays in its work; "b": a slow reader.
    open(a, {{"a", Stage::Working, 0, 0}, {"b", Stage::Writing, 0, 5 * MiB}});
    for (Admission::Id id = 3; id <= 6; ++id)
        ASSERT_EQ(a.connect(id, id <= 5 ? "a" : "b", false).verdict, Verdict::Yes);
    ASSERT_EQ(a.replyBeforeWork(1, 4 * MiB, true).verdict, Verdict::Yes);
    struct Case {
        const char* what;
        Admission::Id asker;
        size_t bound;
        bool takeRoom;
        Verdict verdict;
    } cases[] = {
        {"a second room of the largest reply, past the quarter left", 3, 4 * MiB, true, Verdict::WaitForRoom},
        {"a room within the three quarters", 3, 2 * MiB, true, Verdict::Yes},
        {"another reply, in the quarter left", 4, MiB, false, Verdict::Yes},
        {"another reply, past the bound", 4, 3 * MiB, false, Verdict::WaitForRoom},
        {"the slow reader's room", 6, 4 * MiB, true, Verdict::AddressFull},
        {"the slow reader's other reply", 6, 4 * MiB, false, Verdict::AddressFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.replyBeforeWork(c.asker, c.bound, c.takeRoom).verdict, c.verdict) << c.what;
    // The first two made, a few kilobytes each: the largest room is found.
    a.stage(1, Stage::Writing);
    ASSERT_EQ(a.replyMade(1, 8000).verdict, Verdict::Yes);
    a.stage(3, Stage::Writing);
    ASSERT_EQ(a.replyMade(3, 8000).verdict, Verdict::Yes);
    EXPECT_EQ(a.replyBeforeWork(5, 4 * MiB, true).verdict, Verdict::Yes);
    // Replies being read past the bound once made: nothing to wait for.
    a.stage(5, Stage::Writing);
    ASSERT_EQ(a.replyMade(5, 4 * MiB).verdict, Verdict::Yes);
    a.replyTaken(1);
    a.stage(1, Stage::Queued);
    EXPECT_EQ(a.replyBeforeWork(1, 4 * MiB, true).verdict, Verdict::AddressFull);
}

}  // namespace
