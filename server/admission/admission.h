#pragma once
// Who is let in, and who gives way: the connections, the bytes of bodies
// being received and the bytes of replies not yet taken, each bounded per
// client address and in all, and the connections held back past their
// address's bound. The front's sessions ask it at every step and do as
// told; it decides from what each connection holds and what it is doing,
// never touching a socket, so its rules are tested on their own.
//
// When a shared bound is full, what gives way is chosen by share: the bound
// over the addresses that want room (those holding some of it, and the
// asker). An address holding more than its share gives way first (the
// largest first), with its newest connection or body that may give way, or
// its oldest reply still being read, whatever its pace: a pace a player's
// line keeps is one an attacker keeps too, and bodies at that pace from a
// few addresses held every byte uploads may use. An address within its
// share never gives way, and an asker that would hold more than its own
// share takes no one's place. What may give way: a connection that sent no
// request yet, a body arriving, a request waiting for a thread (its work
// not begun), a reply written or being read; never a request being worked
// on.
//
// A connection past its address's bound is held back, unread: taken in as
// soon as its address is below its bound, and closed when its hold ends.
// The held places are bounded per address and in all, and shared as the
// other totals are: when all are taken, an address past its share gives way
// with its newest hold (closed then) to an address within its own, so hosts
// keeping hundreds of idle connections leave the players behind one address
// their holds. A refusal waiting out its pause counts as held back too (it
// holds no place a player could take) but never gives way: it is answered
// at its pause's end. Each hold is listed by its deadline and by its
// address, and unlisted as it ends, however it ends: the work per hold is
// logarithmic, and nothing stays listed after it. Event-loop thread only:
// no lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "addressbudget.h"

class Admission {
public:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;

    // Hold: the places of connections held back (and of refusals pausing).
    enum class Budget { Connection, Body, Reply, Hold };
    // What a connection is doing, as far as giving way goes: Queued is a
    // request whose body is whole, waiting for a thread; Working, one on a
    // thread.
    enum class Stage { Waiting, Arriving, Queued, Working, Pausing, Writing, Lingering };

    struct Limits {
        size_t connections = 1;
        size_t connectionsPerAddress = 1;
        // Connections held back (and refusals waiting their pause), from
        // one address and in all.
        size_t heldBackPerAddress = 1;
        size_t heldBackMost = 1;
        size_t bodies = 0;
        size_t bodiesPerAddress = 0;
        // Of the bodies' total, kept for the small requests: uploads never fill it.
        size_t smallBodyReserve = 0;
        size_t replies = 0;
        size_t repliesPerAddress = 0;
        // Of the replies' total, left by the replies whose room is taken
        // before their work (at most a quarter, and never so much that the
        // largest reply finds no room).
        size_t smallReplyReserve = 0;
        size_t largestReply = 0;
        // A trusted proxy's key: its connections are bounded only by the
        // total, and never give way.
        std::string proxyKey;
    };

    // WaitForRoom: its address's room is held by its own replies still in
    // the making (rooms taken before their work), which free it as their
    // work ends; the replies its clients are still reading leave room for
    // this one. Ask again shortly rather than refuse.
    enum class Verdict { Yes, AddressFull, TotalFull, GiveWay, WaitForRoom };
    struct Decision {
        Verdict verdict = Verdict::Yes;
        Id yields = 0;  // GiveWay: the connection that gives way (its share already given back)
    };

    explicit Admission(const Limits& limits);

    // A connection accepted, counted by `key`: Yes (it holds a place now),
    // a refusal, or GiveWay (ask again once it has).
    Decision connect(Id id, const std::string& key, bool fromProxy);
    // A connection past its address's bound held back until `until`: Yes,
    // held; AddressFull (its address holds as many as it may) or TotalFull
    // (all are taken, and its address would hold more than its share): close
    // it at once; GiveWay: the newest hold of the address past its share
    // the most is no longer held (close it, and ask again).
    Decision holdBack(Id id, const std::string& key, Clock::time_point until);
    // A held connection whose address is below its bound now, taken out of
    // the holds (connect() it next); 0 when there is none.
    Id heldToTakeIn();
    // The held connections whose hold has ended at `now` (close them).
    std::vector<Id> heldBackEnded(Clock::time_point now);
    // Every held connection (a stop closes them all).
    std::vector<Id> allHeldBack();
    // The earliest end of a hold; max() when none is held.
    Clock::time_point nextHoldEnd() const;
    // Its held connections and refusals pausing.
    size_t heldBackBy(const std::string& key) const;
    // The entries of the holds' lists, together (none when none is held):
    // what a test counts to see that holds ended leave nothing behind.
    size_t holdsListed() const;

    void stage(Id id, Stage stage);
    // The client behind a trusted proxy is known once its headers are: its
    // body and reply are counted by its own key from then on.
    void rekey(Id id, const std::string& key);
    // A refusal waits out its pause: its place goes back, and it counts as
    // held back; false (it keeps its place) when the holds are full.
    bool pause(Id id);

    // `n` more bytes of body arrived (an upload's keep out of the share
    // kept for the small requests).
    Decision body(Id id, size_t n, bool upload);
    void bodyDone(Id id);

    // Before the work of a request whose reply may take up to `bound`
    // bytes. `takeRoom`: the room is taken now (a reply as large as the
    // largest, whose work would be lost if refused at its end), leaving
    // addressReplyReserve() of its address's bound to its other replies.
    // Otherwise only whether a reply that large could find room: a refusal
    // when the address has none, or when all is taken and no one holds more
    // than it. Past its address's bound, WaitForRoom when the rooms of its
    // replies still in the making are what fill it.
    Decision replyBeforeWork(Id id, size_t bound, bool takeRoom);
    // The reply is made, `bytes` of it: its room (what was taken before the
    // work, or found now).
    Decision replyMade(Id id, size_t bytes);
    void replyTaken(Id id);

    // Everything the connection holds goes back.
    void close(Id id);

    size_t held(Budget budget) const;
    size_t heldBy(Budget budget, const std::string& key) const;
    size_t replyReserve() const;
    // Of an address's bound of reply bytes, what the rooms taken before the
    // work leave to its other replies: a quarter at most, never so much
    // that the largest reply finds no room.
    size_t addressReplyReserve() const;

private:
    struct Holder {
        Id id;
        std::string peerKey;  // its connection's
        std::string key;      // its request's
        Stage stage = Stage::Waiting;
        bool connection = false;
        bool pausing = false;  // counted as held back
        size_t body = 0;
        size_t reply = 0;
        bool replyInTheMaking = false;  // `reply` is a room taken before the work
        explicit Holder(Id i) : id(i) {}
    };
    struct Hold {
        std::string key;
        Clock::time_point until;
    };

    Decision admit(Budget budget, const std::string& key, size_t n, size_t keep, bool anyAmount);
    // The connection of `key` that gives way in `budget`: its newest that
    // may (the one least far on), or in the replies its oldest (the
    // slowest reader); 0: none.
    Id yielderOf(const std::string& key, Budget budget) const;
    bool mayGiveWay(const Holder& h, Budget budget) const;
    AddressBudget& budgetOf(Budget budget);
    const AddressBudget& budgetOf(Budget budget) const;
    // Its bytes of bodies or of replies (not its connection place).
    static size_t& shareOf(Holder& h, Budget budget);
    // Gives back `h`'s share of `budget`.
    void giveBack(Holder& h, Budget budget);
    // The connection `yielder` gives way in `budget`: its share goes back.
    void yieldShare(Id yielder, Budget budget);
    // Whether `key`'s replies in the making hold some of its room, and its
    // replies made leave `n` bytes of its bound.
    bool roomFreesWithWork(const std::string& key, size_t n) const;
    // Its room taken before the work is no longer in the making: the reply
    // is made, or the room given back.
    void madeOrGone(Holder& h);
    void list(Id id, const std::string& key);
    void unlist(Id id, const std::string& key);
    // A held connection no longer held: taken in, ended, or given way.
    void unhold(Id id);

    const Limits limits;
    AddressBudget connections;
    AddressBudget bodies;
    AddressBudget replies;
    // Held connections and refusals pausing, per address and in all.
    AddressBudget holdPlaces;
    std::unordered_map<Id, Holder> holders;
    // Each key's connections, oldest first (ids grow with time).
    std::map<std::string, std::set<Id>> byKey;
    // Each key's bytes of rooms taken before the work whose reply is not
    // made yet (none listed when it has none).
    std::unordered_map<std::string, size_t> inTheMaking;
    // Held connections: each one's, each address's oldest first (the first
    // taken in; its newest gives way), and all by the end of their hold.
    std::unordered_map<Id, Hold> holds;
    std::unordered_map<std::string, std::set<Id>> heldByKey;
    std::set<std::pair<Clock::time_point, Id>> holdEnds;
    // Addresses that gave back a connection place since heldToTakeIn() last looked.
    std::vector<std::string> freed;
};
