#include "admission.h"

#include <algorithm>

#include "fairshares.h"

Admission::Admission(const Limits& l)
    : limits(l),
      connections(l.connections, l.connectionsPerAddress),
      bodies(l.bodies, l.bodiesPerAddress),
      replies(l.replies, l.repliesPerAddress),
      holdPlaces(l.heldBackMost, l.heldBackPerAddress) {}

size_t Admission::replyReserve() const {
    // A quarter at most, and never what would leave the largest reply no room:
    // with 4 or 5 MiB in all, a quarter left every GetReplays of a few long
    // replays refused, for every player, for good.
    const size_t room = limits.replies > limits.largestReply ? limits.replies - limits.largestReply : 0;
    return std::min({limits.smallReplyReserve, limits.replies / 4, room});
}

size_t Admission::addressReplyReserve() const {
    // Four GetReplays of a few kilobytes in the making held all of an
    // address's 16 MiB, and the players' other replies behind it were
    // answered busy after their work.
    const size_t room =
        limits.repliesPerAddress > limits.largestReply ? limits.repliesPerAddress - limits.largestReply : 0;
    return std::min(limits.repliesPerAddress / 4, room);
}

bool Admission::roomFreesWithWork(const std::string& key, size_t n) const {
    auto mine = inTheMaking.find(key);
    if (mine == inTheMaking.end()) return false;
    const size_t made = replies.heldBy(key) - mine->second;
    return n <= limits.repliesPerAddress && made <= limits.repliesPerAddress - n;
}

void Admission::madeOrGone(Holder& h) {
    if (!h.replyInTheMaking) return;
    h.replyInTheMaking = false;
    auto mine = inTheMaking.find(h.key);
    if (mine == inTheMaking.end()) return;
    mine->second -= std::min(mine->second, h.reply);
    if (mine->second == 0) inTheMaking.erase(mine);
}

AddressBudget& Admission::budgetOf(Budget b) {
    return const_cast<AddressBudget&>(static_cast<const Admission*>(this)->budgetOf(b));
}
const AddressBudget& Admission::budgetOf(Budget b) const {
    switch (b) {
        case Budget::Connection:
            return connections;
        case Budget::Body:
            return bodies;
        case Budget::Reply:
            return replies;
        case Budget::Hold:
            break;
    }
    return holdPlaces;
}

size_t& Admission::shareOf(Holder& h, Budget b) { return b == Budget::Reply ? h.reply : h.body; }

size_t Admission::held(Budget b) const { return budgetOf(b).held(); }
size_t Admission::heldBy(Budget b, const std::string& key) const { return budgetOf(b).heldBy(key); }

void Admission::giveBack(Holder& h, Budget b) {
    if (b == Budget::Connection) {
        if (!h.connection) return;
        h.connection = false;
        connections.give(h.peerKey, 1);
        freed.push_back(h.peerKey);
        return;
    }
    // Bytes of bodies or replies, counted by the request's key.
    if (b == Budget::Reply) madeOrGone(h);
    size_t& share = shareOf(h, b);
    budgetOf(b).give(h.key, share);
    share = 0;
}

void Admission::list(Id id, const std::string& key) { byKey[key].insert(id); }
void Admission::unlist(Id id, const std::string& key) {
    auto it = byKey.find(key);
    if (it == byKey.end()) return;
    it->second.erase(id);
    if (it->second.empty()) byKey.erase(it);
}

bool Admission::mayGiveWay(const Holder& h, Budget b) const {
    switch (b) {
        case Budget::Connection:
            return h.connection && h.stage != Stage::Working;
        case Budget::Body:
            return (h.stage == Stage::Arriving || h.stage == Stage::Queued) && h.body > 0;
        case Budget::Reply:
            return (h.stage == Stage::Writing || h.stage == Stage::Queued) && h.reply > 0;
        case Budget::Hold:
            break;
    }
    return false;
}

Admission::Id Admission::yielderOf(const std::string& key, Budget b) const {
    if (b == Budget::Hold) {
        // Its newest held connection (its oldest has waited longest); a
        // refusal pausing is not listed here, and never gives way.
        auto held = heldByKey.find(key);
        return held == heldByKey.end() ? 0 : *held->second.rbegin();
    }
    // A trusted proxy speaks for many clients: its connections never give way.
    if (b == Budget::Connection && !limits.proxyKey.empty() && key == limits.proxyKey) return 0;
    auto list = byKey.find(key);
    if (list == byKey.end()) return 0;
    const auto fits = [&](Id id) {
        const Holder& h = holders.at(id);
        // Listed by the request's key; the connection counts by its peer's.
        return (b != Budget::Connection || h.peerKey == key) && mayGiveWay(h, b);
    };
    // A reply read the longest is the slowest reader's; of connections and
    // bodies, the newest has the least done that would be lost. A connection
    // behind a proxy is listed by its client's key, but holds its place by
    // the proxy's: never asked for here.
    const auto first = FairShares::firstToGiveWay(
        list->second, b == Budget::Reply ? FairShares::First::Oldest : FairShares::First::Newest, fits);
    return first == list->second.end() ? 0 : *first;
}

Admission::Decision Admission::admit(Budget b, const std::string& key, size_t n, size_t keep,
                                     bool anyAmount) {
    AddressBudget& budget = budgetOf(b);
    const AddressBudget::Room room = budget.room(key, n, keep, anyAmount);
    Decision d;
    if (room == AddressBudget::Room::Yes) {
        budget.take(key, n, keep, anyAmount);
        return d;
    }
    d.verdict = room == AddressBudget::Room::AddressFull ? Verdict::AddressFull : Verdict::TotalFull;
    if (room == AddressBudget::Room::AddressFull) return d;
    Id yielder = 0;
    budget.overShare(key, n, keep,
                     [&](const std::string& over) { return (yielder = yielderOf(over, b)) != 0; });
    if (!yielder) return d;
    yieldShare(yielder, b);
    d.verdict = Verdict::GiveWay;
    d.yields = yielder;
    return d;
}

Admission::Decision Admission::connect(Id id, const std::string& key, bool fromProxy) {
    const Decision d = admit(Budget::Connection, key, 1, 0, fromProxy);
    if (d.verdict != Verdict::Yes) return d;
    auto made = holders.emplace(id, Holder(id)).first;
    made->second.peerKey = key;
    made->second.key = key;
    made->second.connection = true;
    list(id, key);
    return d;
}

void Admission::yieldShare(Id yielder, Budget b) {
    if (b == Budget::Hold)
        unhold(yielder);
    else
        giveBack(holders.at(yielder), b);
}

size_t Admission::heldBackBy(const std::string& key) const { return holdPlaces.heldBy(key); }

size_t Admission::holdsListed() const { return holds.size() + heldByKey.size() + holdEnds.size(); }

Admission::Decision Admission::holdBack(Id id, const std::string& key, Clock::time_point until) {
    const Decision d = admit(Budget::Hold, key, 1, 0, false);
    if (d.verdict != Verdict::Yes) return d;
    holds.emplace(id, Hold{key, until});
    heldByKey[key].insert(id);
    holdEnds.emplace(until, id);
    return d;
}

void Admission::unhold(Id id) {
    auto it = holds.find(id);
    if (it == holds.end()) return;
    const Hold& h = it->second;
    holdEnds.erase({h.until, id});
    auto mine = heldByKey.find(h.key);
    if (mine != heldByKey.end()) {
        mine->second.erase(id);
        if (mine->second.empty()) heldByKey.erase(mine);
    }
    holdPlaces.give(h.key, 1);
    holds.erase(it);
}

Admission::Id Admission::heldToTakeIn() {
    while (!freed.empty()) {
        const std::string key = freed.back();
        auto waiting = heldByKey.find(key);
        if (waiting == heldByKey.end() || connections.room(key, 1) != AddressBudget::Room::Yes) {
            freed.pop_back();
            continue;
        }
        // One at a time, its oldest: the next is looked at once this one
        // holds its place.
        const Id id = *waiting->second.begin();
        unhold(id);
        return id;
    }
    return 0;
}

std::vector<Admission::Id> Admission::heldBackEnded(Clock::time_point now) {
    std::vector<Id> ended;
    while (!holdEnds.empty() && holdEnds.begin()->first <= now) {
        const Id id = holdEnds.begin()->second;
        unhold(id);
        ended.push_back(id);
    }
    return ended;
}

std::vector<Admission::Id> Admission::allHeldBack() { return heldBackEnded(Clock::time_point::max()); }

Admission::Clock::time_point Admission::nextHoldEnd() const {
    return holdEnds.empty() ? Clock::time_point::max() : holdEnds.begin()->first;
}

void Admission::stage(Id id, Stage s) {
    auto it = holders.find(id);
    if (it != holders.end()) it->second.stage = s;
}

void Admission::rekey(Id id, const std::string& key) {
    auto it = holders.find(id);
    if (it == holders.end() || it->second.key == key) return;
    Holder& h = it->second;
    giveBack(h, Budget::Body);
    giveBack(h, Budget::Reply);
    unlist(id, h.key);
    h.key = key;
    list(id, key);
}

bool Admission::pause(Id id) {
    auto it = holders.find(id);
    if (it == holders.end()) return false;
    Holder& h = it->second;
    h.stage = Stage::Pausing;
    // Within the holds' bounds only: it takes no hold's place (it keeps its
    // connection's place instead).
    if (!h.connection || !holdPlaces.take(h.peerKey, 1)) return false;
    giveBack(h, Budget::Connection);
    h.pausing = true;
    return true;
}

Admission::Decision Admission::body(Id id, size_t n, bool upload) {
    auto it = holders.find(id);
    if (it == holders.end()) return {Verdict::TotalFull, 0};
    const Decision d = admit(Budget::Body, it->second.key, n, upload ? limits.smallBodyReserve : 0, false);
    if (d.verdict == Verdict::Yes) it->second.body += n;
    return d;
}

void Admission::bodyDone(Id id) {
    auto it = holders.find(id);
    if (it != holders.end()) giveBack(it->second, Budget::Body);
}

Admission::Decision Admission::replyBeforeWork(Id id, size_t bound, bool takeRoom) {
    auto it = holders.find(id);
    if (it == holders.end()) return {Verdict::TotalFull, 0};
    Holder& h = it->second;
    if (takeRoom) {
        const size_t mine = bound + addressReplyReserve();
        if (mine > limits.repliesPerAddress || replies.heldBy(h.key) > limits.repliesPerAddress - mine)
            return {roomFreesWithWork(h.key, mine) ? Verdict::WaitForRoom : Verdict::AddressFull, 0};
        const Decision d = admit(Budget::Reply, h.key, bound, replyReserve(), false);
        if (d.verdict == Verdict::Yes) {
            h.reply += bound;
            h.replyInTheMaking = true;
            inTheMaking[h.key] += bound;
        }
        return d;
    }
    // Only whether it could find room once made: slow readers asking again
    // and again would otherwise keep the workers and the store making
    // replies that are then refused. An address holding none is always
    // worked for: its reply takes the place of one past its share.
    const AddressBudget::Room room = replies.room(h.key, bound);
    if (room == AddressBudget::Room::AddressFull)
        return {roomFreesWithWork(h.key, bound) ? Verdict::WaitForRoom : Verdict::AddressFull, 0};
    if (room == AddressBudget::Room::TotalFull && replies.heldBy(h.key) > 0 &&
        !replies.overShare(h.key, bound, 0, [](const std::string&) { return true; }))
        return {Verdict::TotalFull, 0};
    return {};
}

Admission::Decision Admission::replyMade(Id id, size_t bytes) {
    auto it = holders.find(id);
    if (it == holders.end()) return {Verdict::TotalFull, 0};
    Holder& h = it->second;
    if (h.reply > 0 && bytes <= h.reply) {
        // Room taken before the work: what the reply does not use goes back.
        madeOrGone(h);
        replies.give(h.key, h.reply - bytes);
        h.reply = bytes;
        return {};
    }
    giveBack(h, Budget::Reply);
    const Decision d = admit(Budget::Reply, h.key, bytes, 0, false);
    if (d.verdict == Verdict::Yes) h.reply = bytes;
    return d;
}

void Admission::replyTaken(Id id) {
    auto it = holders.find(id);
    if (it != holders.end()) giveBack(it->second, Budget::Reply);
}

void Admission::close(Id id) {
    auto it = holders.find(id);
    if (it == holders.end()) return;
    Holder& h = it->second;
    giveBack(h, Budget::Body);
    giveBack(h, Budget::Reply);
    giveBack(h, Budget::Connection);
    if (h.pausing) holdPlaces.give(h.peerKey, 1);
    unlist(id, h.key);
    holders.erase(it);
}
