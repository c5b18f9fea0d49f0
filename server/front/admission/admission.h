#pragma once
// Who is let in, and who gives way: the connections, the bytes of bodies
// being received and the bytes of replies not yet taken, each bounded per
// client address and in all, and the connections held back past their
// address's bound. The front's sessions ask it at every step and do as
// told; it decides from what each connection holds and what it is doing,
// never touching a socket, so its rules are tested on their own.
//
// When a shared bound is full, a newcomer from an address holding less than
// the address holding the most takes the place of that address's oldest
// connection that may give way. Only what is idle or slower than a player's
// line gives way: a connection that sent no request yet, one whose reply is
// written or refused, a body trickling or held; never a body arriving at a
// player's pace, nor a request being worked on. A body arriving at that pace
// itself makes idle and slow bodies give way, whatever their size: an upload
// at a player's pace was refused (or gave way) beside a few dozen hosts each
// holding a part of the total still.
//
// A connection past its address's bound is held back, unread: taken in as
// soon as its address is below its bound, and closed only when its hold
// ends. A refusal waiting out its pause counts as held back too: it holds
// no place a player could take. Event-loop thread only: no lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "addressbudget.h"
#include "arrivalrate.h"

class Admission {
public:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;

    enum class Budget { Connection, Body, Reply };
    // What a connection is doing, as far as giving way goes.
    enum class Stage { Waiting, Arriving, Working, Pausing, Writing, Lingering };

    // A player's line, as a body's pace: a slow home upstream. A body
    // slower than this gives way when the bytes are short; one at it never.
    static const size_t PLAYER_LINE_BYTES_PER_SECOND = 32 * 1024;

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

    enum class Verdict { Yes, AddressFull, TotalFull, GiveWay };
    struct Decision {
        Verdict verdict = Verdict::Yes;
        Id yields = 0;  // GiveWay: the connection that gives way (its share already given back)
    };

    explicit Admission(const Limits& limits);

    // A connection accepted, counted by `key`: Yes (it holds a place now),
    // a refusal, or GiveWay (ask again once it has).
    Decision connect(Id id, const std::string& key, bool fromProxy, Clock::time_point now);
    // A connection past its address's bound held back until `until`; false
    // when the holds of its address or in all are full (close it at once).
    bool holdBack(Id id, const std::string& key, Clock::time_point until);
    // A held connection whose address is below its bound now, taken out of
    // the holds (connect() it next); 0 when there is none.
    Id heldToTakeIn();
    // The held connections whose hold has ended at `now` (close them).
    std::vector<Id> heldBackEnded(Clock::time_point now);
    // Every held connection (a stop closes them all).
    std::vector<Id> allHeldBack();
    // The earliest end of a hold; max() when none is held.
    Clock::time_point nextHoldEnd() const;
    size_t heldBackBy(const std::string& key) const;

    void stage(Id id, Stage stage, Clock::time_point now);
    // The client behind a trusted proxy is known once its headers are: its
    // body and reply are counted by its own key from then on.
    void rekey(Id id, const std::string& key);
    // A refusal waits out its pause: its place goes back, and it counts as
    // held back; false (it keeps its place) when the holds are full.
    bool pause(Id id);

    // `n` more bytes of body arrived (an upload's keep out of the share
    // kept for the small requests).
    Decision body(Id id, size_t n, bool upload, Clock::time_point now);
    void bodyDone(Id id);

    // Before the work of a request whose reply may take up to `bound`
    // bytes. `takeRoom`: the room is taken now (a reply as large as the
    // largest, whose work would be lost if refused at its end). Otherwise
    // only whether a reply that large could find room: a refusal when the
    // address has none, or when all is taken and no one holds more than it.
    Decision replyBeforeWork(Id id, size_t bound, bool takeRoom, Clock::time_point now);
    // The reply is made, `bytes` of it: its room (what was taken before the
    // work, or found now).
    Decision replyMade(Id id, size_t bytes, Clock::time_point now);
    void replyTaken(Id id);

    // Everything the connection holds goes back.
    void close(Id id);

    size_t held(Budget budget) const;
    size_t heldBy(Budget budget, const std::string& key) const;
    size_t replyReserve() const;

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
        ArrivalRate arrivals;
        Clock::time_point stagedAt;
        // Listed in paceEnds at this instant: a body arriving with bytes held.
        bool listedByPace = false;
        Clock::time_point paceEnd;
        Holder(Id i, Clock::time_point now) : id(i), arrivals(now), stagedAt(now) {}
    };
    struct Hold {
        Clock::time_point until;
        Id id;
        std::string key;
    };

    Decision admit(Budget budget, Id asker, const std::string& key, size_t n, size_t keep, bool anyAmount,
                   Clock::time_point now);
    // The body that gives way to `asker`'s `n` more bytes of `key`: of the
    // address holding the most above what `key` would (or of any other when
    // the asker keeps a player's pace), the oldest; 0: none.
    Id bodyYielder(Id asker, const std::string& key, size_t n, Clock::time_point now);
    // Keeps `h` in paceEnds while it is a body arriving with bytes held.
    void listByPace(Holder& h, Clock::time_point now);
    void unlistByPace(Holder& h);
    // The oldest connection of `key` that may give way in `budget`; 0: none.
    Id yielderOf(const std::string& key, Budget budget, Clock::time_point now) const;
    bool mayGiveWay(const Holder& h, Budget budget, Clock::time_point now) const;
    bool keepsPace(const Holder& h, Clock::time_point now) const;
    AddressBudget& budgetOf(Budget budget);
    const AddressBudget& budgetOf(Budget budget) const;
    // Its bytes of bodies or of replies (not its connection place).
    static size_t& shareOf(Holder& h, Budget budget);
    // Gives back `h`'s share of `budget`.
    void giveBack(Holder& h, Budget budget);
    void list(Id id, const std::string& key);
    void unlist(Id id, const std::string& key);
    bool holdRoom(const std::string& key) const;
    void countHold(const std::string& key, int by);

    const Limits limits;
    AddressBudget connections;
    AddressBudget bodies;
    AddressBudget replies;
    std::unordered_map<Id, Holder> holders;
    // Each key's connections, oldest first (ids grow with time).
    std::map<std::string, std::set<Id>> byKey;
    // The bodies arriving with bytes held, by the instant each may fall below
    // a player's pace: only those at the front may give way in the bodies,
    // so a full total where every body keeps the pace is seen at once, not
    // by asking every holder on every piece read.
    std::set<std::pair<Clock::time_point, Id>> paceEnds;
    // Held connections: each address's in order, and all by the end of their hold.
    std::unordered_map<std::string, std::deque<Id>> heldByKey;
    std::deque<Hold> holds;
    std::unordered_map<Id, std::string> heldKey;
    // Holds and pauses per address, and in all.
    std::unordered_map<std::string, size_t> holdCount;
    size_t holdsInAll = 0;
    // Addresses that gave back a connection place since heldToTakeIn() last looked.
    std::vector<std::string> freed;
};
