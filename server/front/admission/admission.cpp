#include "admission.h"

#include <algorithm>

#include "fairshares.h"

Admission::Admission(const Limits& l)
    : limits(l),
      connections(l.connections, l.connectionsPerAddress),
      bodies(l.bodies, l.bodiesPerAddress),
      replies(l.replies, l.repliesPerAddress) {}

size_t Admission::replyReserve() const {
    // A quarter at most, and never what would leave the largest reply no room:
    // with 4 or 5 MiB in all, a quarter left every GetReplays of a few long
    // replays refused, for every player, for good.
    const size_t room = limits.replies > limits.largestReply ? limits.replies - limits.largestReply : 0;
    return std::min({limits.smallReplyReserve, limits.replies / 4, room});
}

AddressBudget& Admission::budgetOf(Budget b) {
    return b == Budget::Connection ? connections : b == Budget::Body ? bodies : replies;
}
const AddressBudget& Admission::budgetOf(Budget b) const {
    return b == Budget::Connection ? connections : b == Budget::Body ? bodies : replies;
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
    }
    return false;
}

Admission::Id Admission::yielderOf(const std::string& key, Budget b) const {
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
    giveBack(holders.at(yielder), b);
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

bool Admission::holdRoom(const std::string& key) const {
    auto it = holdCount.find(key);
    const size_t mine = it == holdCount.end() ? 0 : it->second;
    return mine < limits.heldBackPerAddress && holdsInAll < limits.heldBackMost;
}

void Admission::countHold(const std::string& key, int by) {
    size_t& mine = holdCount[key];
    if (by > 0) {
        ++mine;
        ++holdsInAll;
    } else if (mine > 0) {
        --mine;
        --holdsInAll;
    }
    if (mine == 0) holdCount.erase(key);
}

size_t Admission::heldBackBy(const std::string& key) const {
    auto it = holdCount.find(key);
    return it == holdCount.end() ? 0 : it->second;
}

bool Admission::holdBack(Id id, const std::string& key, Clock::time_point until) {
    if (!holdRoom(key)) return false;
    countHold(key, 1);
    heldByKey[key].push_back(id);
    holds.push_back({until, id, key});
    heldKey.emplace(id, key);
    return true;
}

Admission::Id Admission::heldToTakeIn() {
    while (!freed.empty()) {
        const std::string key = freed.back();
        auto waiting = heldByKey.find(key);
        if (waiting == heldByKey.end() || connections.room(key, 1) != AddressBudget::Room::Yes) {
            freed.pop_back();
            continue;
        }
        // One at a time: the next is looked at once this one holds its place.
        const Id id = waiting->second.front();
        waiting->second.pop_front();
        if (waiting->second.empty()) heldByKey.erase(waiting);
        heldKey.erase(id);
        countHold(key, -1);
        return id;
    }
    return 0;
}

std::vector<Admission::Id> Admission::heldBackEnded(Clock::time_point now) {
    std::vector<Id> ended;
    while (!holds.empty() && holds.front().until <= now) {
        const Hold h = holds.front();
        holds.pop_front();
        // Taken in before its hold ended: nothing left to close.
        if (heldKey.erase(h.id) == 0) continue;
        auto waiting = heldByKey.find(h.key);
        if (waiting != heldByKey.end()) {
            // The oldest of its address: it was held first.
            auto at = std::find(waiting->second.begin(), waiting->second.end(), h.id);
            if (at != waiting->second.end()) waiting->second.erase(at);
            if (waiting->second.empty()) heldByKey.erase(waiting);
        }
        countHold(h.key, -1);
        ended.push_back(h.id);
    }
    return ended;
}

std::vector<Admission::Id> Admission::allHeldBack() {
    std::vector<Id> all;
    for (const Hold& h : holds)
        if (heldKey.count(h.id)) all.push_back(h.id);
    heldBackEnded(Clock::time_point::max());
    return all;
}

Admission::Clock::time_point Admission::nextHoldEnd() const {
    for (const Hold& h : holds)
        if (heldKey.count(h.id)) return h.until;
    return Clock::time_point::max();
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
    if (!h.connection || !holdRoom(h.peerKey)) return false;
    giveBack(h, Budget::Connection);
    h.pausing = true;
    countHold(h.peerKey, 1);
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
        const Decision d = admit(Budget::Reply, h.key, bound, replyReserve(), false);
        if (d.verdict == Verdict::Yes) h.reply += bound;
        return d;
    }
    // Only whether it could find room once made: slow readers asking again
    // and again would otherwise keep the workers and the store making
    // replies that are then refused. An address holding none is always
    // worked for: its reply takes the place of one past its share.
    const AddressBudget::Room room = replies.room(h.key, bound);
    if (room == AddressBudget::Room::AddressFull) return {Verdict::AddressFull, 0};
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
    if (h.pausing) countHold(h.peerKey, -1);
    unlist(id, h.key);
    holders.erase(it);
}
