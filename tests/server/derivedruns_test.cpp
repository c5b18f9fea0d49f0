// The service with the real verifier, on SQLite and PostgreSQL: a run made
// from another player's run by changing a few of its presses and recording it
// again is that player's, never the copier's; a run of too few presses to tell
// is each player's own; and runs stored before fingerprints were kept get
// theirs filled in.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <map>

#include "copieredit.h"
#include "copyjudge.h"
#include "copyodds.h"
#include "fingerprintbackfill.h"
#include "keychanges.h"
#include "levelcatalog.h"
#include "levelrates.h"
#include "levelrun.h"
#include "moved_changes.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "runfingerprint.h"
#include "service_fixture.h"
#include "player.h"
#include "shiprun.h"
#include "playername.h"
#include "verifiedrun.h"

using namespace vwtest;

namespace {

const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/../levels/winning_runs.txt";
// A long shipped run (159 changes as its ship acts on them): a copy of it is
// told from play.
const char* const kOwnersLevel = "Gosu/Abyss Walk";
// The shipped run of the fewest changes as its ship acts on them (52) of those
// whose copies are refused, and the only one of them a copier's search edits
// into a win: a copy edited everywhere still shares with it far more than the
// level's independent players share.
const char* const kFewChangesLevel = "Medium/Spike Gallery";
// A run of 30 changes as acted whose plan's honest players, a tick or so apart
// on every change, agree nearly as much as an exact copy does: nobody's.
const char* const kPlanAgreesLevel = "Gosu/Narrow Way";
// A run of 129 changes as acted (its exact copy some 282 nats): a copy along
// its path, its reading padded, was listed all the same.
const char* const kTwinChambers = "Medium/Twin Chambers";
// Shipped runs of six and seven key changes: independent players of the
// obvious plan share their presses, so even their exact copy tells nothing.
const char* const kShortRunLevels[] = {"Tutorials/Swing Jump", "Tutorials/Long Shot"};

// Pairs of honest players of one level's plan, timed as bench/copyodds_bench
// times them (a delay of their own and a spread of a tick around it, 0-2
// ticks late, an opening shared to the tick, mashers), each the pair of its
// timing that agreed the most of a set the rates were not measured on
// (`--write-close-pairs`). One pair a line: level, timing, the evidence
// measured, then each player's keys up to his win ("keys:ticks" a run of
// ticks held alike), tab apart.
const std::string kPlanPairsFile = std::string(VW_TEST_DATA_DIR) + "/plan_player_pairs.txt";
struct PlanPair {
    std::string level, timing;
    std::vector<uint8_t> keys[2];
};
std::vector<PlanPair> planPairs() {
    std::vector<PlanPair> out;
    std::ifstream in(kPlanPairsFile);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream f(line);
        PlanPair p;
        std::string evidence, keys[2];
        if (!std::getline(f, p.level, '\t') || !std::getline(f, p.timing, '\t') || !std::getline(f, evidence, '\t') ||
            !std::getline(f, keys[0], '\t') || !std::getline(f, keys[1]))
            continue;
        for (int k = 0; k < 2; ++k) {
            std::stringstream runs(keys[k]);
            std::string run;
            while (runs >> run)
                p.keys[k].insert(p.keys[k].end(), static_cast<size_t>(std::atoi(run.c_str() + run.find(':') + 1)),
                                 static_cast<uint8_t>(std::atoi(run.c_str())));
        }
        out.push_back(std::move(p));
    }
    return out;
}

class DerivedRunsTest : public ServiceTest, public ::testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        std::string error;
        ASSERT_TRUE(database.create(GetParam(), tempDir(), error)) << error;
        std::vector<std::string> errors;
        for (levelrun::Source& s : levelrun::loadLevels(kLevelRoot, errors))
            if (s.id() == kOwnersLevel || s.id() == kFewChangesLevel || s.id() == kPlanAgreesLevel ||
                s.id() == kTwinChambers ||
                s.id() == "Tutorials/1st Attempt" ||
                std::count(std::begin(kShortRunLevels), std::end(kShortRunLevels), s.id()) ||
                std::any_of(pairs.begin(), pairs.end(), [&](const PlanPair& p) { return p.level == s.id(); }))
                levels[s.id()] = s.level;
        for (const std::string& e : errors) ADD_FAILURE() << e;
        runs = levelrun::parseRuns(levelrun::readText(kRunsFile));
        ASSERT_EQ(mkdir(path("levels").c_str(), 0700), 0);
        int n = 0;
        for (auto& l : levels)
            ASSERT_EQ(l.second.save(path("levels/" + std::to_string(n++) + ".quib")), QuibLevel::SAVE_OK);
        ASSERT_EQ(catalog.load("", path("levels")), LevelCatalog::LOADED) << catalog.problem();
        start(
            ServiceSettings(), LevelTiers(),
            [this](const std::vector<uint8_t>& b) { return verifyReplay(b, catalog); }, &database);
    }

    std::vector<uint8_t> shippedKeys(const std::string& id) { return levelrun::runKeys(runs.at(id)); }
    // The keys recorded as `player` saves them; empty when they do not win.
    std::vector<uint8_t> recorded(const std::string& id, const std::vector<uint8_t>& keys,
                                  const std::string& player, int seed = 7) {
        const RecordedAttempt a = recordAttempt(levels.at(id), keys, player, playerGUID(player), seed);
        return a.won ? std::vector<uint8_t>(a.file.begin(), a.file.end()) : std::vector<uint8_t>();
    }
    VerifyResult verified(const std::vector<uint8_t>& file) { return verifyReplay(file, catalog); }
    // A verified run's changes as its ship acted on them (what the rule reads).
    static int actedChanges(const VerifyResult& v) {
        KeyChanges k;
        return KeyChanges::decode(v.keyChanges, k) ? k.size() : -1;
    }
    // `name`'s verified run, stored as a server older than fingerprints
    // stored it: no path, no prints, a best with its bytes.
    void storeBeforeTheUpgrade(const std::string& name, const std::vector<uint8_t>& file) {
        const VerifyResult v = verified(file);
        ASSERT_EQ(v.outcome, VerifyOutcome::Verified) << name;
        account(name);
        VerifiedReplay before = verifiedRunOf(v, nameKey(name), file);
        before.pathDigest = MD5Hash();
        before.fingerprints.clear();
        bool best = false;
        ASSERT_EQ(server->store.runs().addVerifiedReplay(before, 1, best), StoreStatus::Ok);
        ASSERT_TRUE(best);
    }
    // One pass of the fill on the server's store; its log lines to `lines`.
    FingerprintBackfill::Outcome fill(std::vector<std::string>& lines) {
        FingerprintBackfill backfill(
            server->store.runs(), server->store.throttles(),
            [this](const std::vector<uint8_t>& b) { return verified(b); },
            [this] { return server->now.load(); }, [&](const std::string& l) { lines.push_back(l); });
        std::atomic<bool> stop{false};
        return backfill.run(stop);
    }
    // The log's lines of Cop's uploads refused as copies of Ada's run.
    long copiesRefusedToCop() {
        const std::vector<std::string> log = server->log();
        return std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.find("of Cop refused: a copy of a run another player holds (ADA") != std::string::npos;
        });
    }

    // The keys of a shipped run up to its win.
    std::vector<uint8_t> ownersKeys(const std::string& id = kOwnersLevel) {
        std::vector<uint8_t> keys = shippedKeys(id);
        keys.resize(static_cast<size_t>(levelrun::playKeys(levels.at(id), keys).ticks));
        return keys;
    }

    // What a copier makes of the owner's run: each edit of a kind that still
    // wins, the first found where he tries them one after another.
    std::map<std::string, std::vector<uint8_t>> copiersEdits(const std::vector<uint8_t>& own,
                                                             const VerifyResult& owners) {
        std::map<std::string, std::vector<uint8_t>> out;
        // A file that wins along another path than the owner's: what the
        // path alone lets through today.
        auto take = [&](const char* what, const std::vector<uint8_t>& keys) {
            if (out.count(what)) return;
            std::vector<uint8_t> file = recorded(kOwnersLevel, keys, "Cop", 1234);
            if (file.empty()) return;
            const VerifyResult v = verified(file);
            if (v.outcome == VerifyOutcome::Verified && v.pathDigest != owners.pathDigest) out[what] = file;
        };
        for (size_t t = own.size() - 119; t < own.size() && !out.count("a key flipped near the end"); ++t) {
            std::vector<uint8_t> k = own;
            k[t] ^= PlayerState::KEY_BIT_RIGHT;
            take("a key flipped near the end", k);
        }
        size_t firstPress = 0;
        while (!own[firstPress]) ++firstPress;
        for (size_t t = firstPress;
             t + 10 <= own.size() / 2 && !out.count("10 idle ticks cut near the start"); ++t)
            if (std::all_of(own.begin() + static_cast<std::ptrdiff_t>(t),
                            own.begin() + static_cast<std::ptrdiff_t>(t + 10),
                            [](uint8_t k) { return k == 0; })) {
                std::vector<uint8_t> k = own;
                k.erase(k.begin() + static_cast<std::ptrdiff_t>(t),
                        k.begin() + static_cast<std::ptrdiff_t>(t + 10));
                take("10 idle ticks cut near the start", k);
                while (t < own.size() && own[t] == 0) ++t;
            }
        for (size_t later = 1; later <= 2; ++later) {
            std::vector<uint8_t> k(later, 0);
            k.insert(k.end(), own.begin(), own.end());
            take(later == 1 ? "every press a tick later" : "every press two ticks later", k);
        }
        size_t released = firstPress;
        while (own[released] == own[firstPress]) ++released;
        std::vector<uint8_t> k = own;
        k.insert(k.begin() + static_cast<std::ptrdiff_t>(released), own[firstPress]);
        take("the first keys held a tick longer", k);
        return out;
    }

    TestDatabase database;
    const std::vector<PlanPair> pairs = planPairs();
    std::map<std::string, QuibLevel> levels;
    std::map<std::string, std::string> runs;
    LevelCatalog catalog;
};

// Every shipped level is weighed by its own independent players' rates: a
// level changed since they were measured would fall back to the highest
// rates of any level, and its copies would go unrefused unnoticed.
TEST(LevelRatesTest, EveryShippedLevelHasItsOwnMeasuredRates) {
    std::vector<std::string> errors;
    const std::vector<levelrun::Source> all = levelrun::loadLevels(kLevelRoot, errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    ASSERT_GE(all.size(), 50u);
    for (const levelrun::Source& s : all) EXPECT_EQ(LevelRates::ofLevel(s.level).name(), s.id());
    EXPECT_TRUE(LevelRates::everyLevel().name().empty());
}

INSTANTIATE_TEST_SUITE_P(BothStores, DerivedRunsTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), storeKindName);

TEST_P(DerivedRunsTest, ARunMadeFromAHeldRunIsTheHoldersNeverTheCopiers) {
    const std::vector<uint8_t> own = ownersKeys();
    const std::vector<uint8_t> adas = recorded(kOwnersLevel, own, "Ada");
    ASSERT_FALSE(adas.empty());
    const VerifyResult owners = verified(adas);
    ASSERT_EQ(owners.outcome, VerifyOutcome::Verified);
    const std::map<std::string, std::vector<uint8_t>> edits = copiersEdits(own, owners);
    ASSERT_GE(edits.size(), 1u) << "the kinds of edit that win on this level";
    ASSERT_EQ(submit(account("Ada"), {adas}).result, "1 replays: 1 verified, 0 refused");
    const MD5Hash cop = account("Cop");
    const MD5Hash level = levels.at(kOwnersLevel).hash;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.first);
        // Answered as any copy is: a success, and refused in the log.
        ASSERT_EQ(submit(cop, {e.second}).result, "1 replays: 0 verified, 1 refused");
        const std::vector<StoredScore> s = listed(level);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].playerGUID, playerGUID("Ada"));
        EXPECT_TRUE(held(replayIdentity(e.second))) << "never asked for again";
        std::vector<uint8_t> bytes;
        EXPECT_EQ(server->store.runs().replayBytes(replayIdentity(e.second), bytes), StoreStatus::NotFound)
            << "never served";
    }
    std::vector<MD5Hash> won;
    ASSERT_EQ(server->store.runs().levelsWon("COP", won), StoreStatus::Ok);
    EXPECT_TRUE(won.empty()) << "counted for no unlocking";
    EXPECT_EQ(copiesRefusedToCop(), static_cast<long>(edits.size()));
}

// The owner's run with presses that move nothing added: Left and Right
// tapped together for one tick (the turns and swings cancel) wherever
// neither is held, two in every interval with room and 40 in the first ones,
// every change of the owner's kept to the tick. It wins at the owner's tick
// along the owner's path; it is refused as a copy.
TEST_P(DerivedRunsTest, ACopyKeepingItsOwnersChangesWithTapsAddedBetweenThemIsRefused) {
    using namespace levelrun::keybits;
    const MD5Hash ada = account("Ada"), cop = account("Cop");
    for (const char* id : {kOwnersLevel, kFewChangesLevel}) {
        SCOPED_TRACE(id);
        const std::vector<uint8_t> own = ownersKeys(id);
        std::vector<uint8_t> copy = own;
        int leading = 40;
        for (size_t t = 0; t < own.size();) {
            size_t end = t;
            while (end < own.size() && own[end] == own[t]) ++end;
            const bool free = (own[t] & (L | R)) == 0;
            int taps = free ? std::min(static_cast<int>(end - t - 1) / 2, 2 + leading) : 0;
            leading -= std::max(0, taps - 2);
            for (int k = 0; k < taps; ++k) copy[t + 1 + 2 * static_cast<size_t>(k)] |= L | R;
            t = end;
        }
        ASSERT_EQ(leading, 0) << "room for every tap at the start";
        const levelrun::RunResult ownRun = levelrun::playKeys(levels.at(id), own),
                                  copyRun = levelrun::playKeys(levels.at(id), copy);
        ASSERT_EQ(copyRun.playState, Player::WON);
        ASSERT_EQ(copyRun.ticks, ownRun.ticks) << "the owner's time";
        const std::vector<uint8_t> adas = recorded(id, own, "Ada"), cops = recorded(id, copy, "Cop", 1234);
        ASSERT_FALSE(cops.empty());
        EXPECT_EQ(verified(cops).pathDigest, verified(adas).pathDigest) << "nothing the ship did changed";
        ASSERT_EQ(submit(ada, {adas}).result, "1 replays: 1 verified, 0 refused");
        server->now += 60;
        EXPECT_EQ(submit(cop, {cops}).result, "1 replays: 0 verified, 1 refused");
        const std::vector<StoredScore> s = listed(levels.at(id).hash);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].playerGUID, playerGUID("Ada"));
    }
    EXPECT_EQ(copiesRefusedToCop(), 2);
}

// Presses a copier adds to an owner's run where its ship does not act on
// them, each kind alone and all together.
enum IgnoredPresses : int {
    FIRE_HELD_ON = 1,     // each shot's Fire held down until just before the next
    DOWN_UNHELD = 2,      // two one-tick taps of Down an interval, no beam holding
    UP_UNPOWERED = 4,     // two of Up, no beam holding and no Thruster
    LEFT_WITH_RIGHT = 8,  // two of Left and Right at once, neither held
    ALL_IGNORED = 15,     // each interval's taps of two kinds, one a tick before
                          // the first press too
};

// The owner's keys with presses of `kinds` added where the game's own tick
// ignores them: the ship's every state, its win and its time stay the owner's.
std::vector<uint8_t> withIgnoredPresses(const QuibLevel& level, const std::vector<uint8_t>& own, int kinds) {
    using B = PlayerState;
    // Whether the beam holds after each tick, and whether the Thruster is held.
    std::vector<bool> holds, thruster;
    {
        ShipRun run(level);
        Replay record;
        for (uint8_t k : own) {
            run.step(k, &record);
            holds.push_back(run.ship().grappleState == Player::GRAPPLE_ATTACHED);
            thruster.push_back(run.ship().powerupMan.hasPowerup(PowerupMan::THRUSTER));
        }
    }
    std::vector<uint8_t> keys = own;
    const size_t end = own.size();
    if (kinds & FIRE_HELD_ON)
        for (size_t t = 1; t < end; ++t) {
            if (!(own[t] & B::KEY_BIT_FIRE) || (own[t - 1] & B::KEY_BIT_FIRE)) continue;
            size_t next = t + 1;  // the next shot; Fire must be seen up the tick before
            while (next < end && !((own[next] & B::KEY_BIT_FIRE) && !(own[next - 1] & B::KEY_BIT_FIRE))) ++next;
            for (size_t h = t; h + 1 < next; ++h) keys[h] |= B::KEY_BIT_FIRE;
        }
    // A one-tick tap of `bits` at t, where the ship ignores it.
    auto ignores = [&](size_t t, uint8_t bits) {
        if (t == 0 || t + 1 >= end || own[t] != own[t - 1] || own[t + 1] != own[t]) return false;
        if (bits == (B::KEY_BIT_LEFT | B::KEY_BIT_RIGHT)) return !(own[t] & bits);
        if (own[t] & bits || holds[t - 1] || holds[t]) return false;
        return bits == B::KEY_BIT_DOWN || !thruster[t];
    };
    std::vector<uint8_t> tapKinds;
    if (kinds & DOWN_UNHELD) tapKinds.push_back(B::KEY_BIT_DOWN);
    if (kinds & UP_UNPOWERED) tapKinds.push_back(B::KEY_BIT_UP);
    if (kinds & LEFT_WITH_RIGHT) tapKinds.push_back(B::KEY_BIT_LEFT | B::KEY_BIT_RIGHT);
    if (tapKinds.empty()) return keys;
    // Two taps in each interval between the owner's changes (four changes
    // added, each tap let go before the next), of the kinds in turn.
    size_t kind = 0;
    for (size_t from = 0; from < end;) {
        size_t to = from + 1;
        while (to < end && own[to] == own[from]) ++to;
        int taps = 0;
        for (size_t t = from + 1; t + 1 < to && taps < 2; ++t) {
            const uint8_t bits = tapKinds[kind % tapKinds.size()];
            if (!ignores(t, bits)) continue;
            keys[t] |= bits;
            ++taps;
            ++kind;
            ++t;
        }
        from = to;
    }
    // Before the first press, a tap on every tick (each of another kind than
    // the one before).
    size_t firstPress = 0;
    while (firstPress < end && !own[firstPress]) ++firstPress;
    if (kinds == ALL_IGNORED)
        for (size_t t = 1; t + 1 < firstPress; ++t)
            keys[t] = t % 2 ? B::KEY_BIT_DOWN : B::KEY_BIT_LEFT | B::KEY_BIT_RIGHT;
    return keys;
}

// Copies of an owner's exact run padded with presses the ship ignores, each
// kind alone and all together, on runs of 52 and 159 changes as the ship acts
// on them: each keeps its owner's every state and time, and each is refused.
TEST_P(DerivedRunsTest, ACopyPaddedWithPressesTheShipIgnoresIsRefused) {
    const struct {
        const char* what;
        int kinds;
    } copies[] = {{"Fire held on after each shot", FIRE_HELD_ON},
                  {"Down tapped with no beam holding", DOWN_UNHELD},
                  {"Up tapped without the Thruster", UP_UNPOWERED},
                  {"Left and Right tapped together", LEFT_WITH_RIGHT},
                  {"all of them", ALL_IGNORED}};
    const MD5Hash ada = account("Ada"), cop = account("Cop");
    for (const char* id : {kFewChangesLevel, kOwnersLevel}) {
        SCOPED_TRACE(id);
        const std::vector<uint8_t> own = ownersKeys(id);
        const std::vector<uint8_t> adas = recorded(id, own, "Ada");
        const VerifyResult owners = verified(adas);
        ASSERT_EQ(owners.outcome, VerifyOutcome::Verified);
        ASSERT_EQ(submit(ada, {adas}).result, "1 replays: 1 verified, 0 refused");
        ASSERT_GE(actedChanges(owners), 38);
        RunFingerprint ownersPresses;
        for (size_t t = 0; t < own.size(); ++t) ownersPresses.addTick(static_cast<int>(t), own[t]);
        for (const auto& c : copies) {
            SCOPED_TRACE(c.what);
            const std::vector<uint8_t> keys = withIgnoredPresses(levels.at(id), own, c.kinds);
            RunFingerprint presses;
            for (size_t t = 0; t < keys.size(); ++t) presses.addTick(static_cast<int>(t), keys[t]);
            EXPECT_GE(presses.changes(), ownersPresses.changes() + (c.kinds == FIRE_HELD_ON ? 0 : 38))
                << "presses added in most intervals";
            const std::vector<uint8_t> file = recorded(id, keys, "Cop", 1234);
            ASSERT_FALSE(file.empty());
            const VerifyResult v = verified(file);
            ASSERT_EQ(v.outcome, VerifyOutcome::Verified);
            EXPECT_EQ(v.pathDigest, owners.pathDigest) << "every state the owner's";
            EXPECT_EQ(v.timeMs, owners.timeMs);
            EXPECT_EQ(submit(cop, {file}).result, "1 replays: 0 verified, 1 refused");
        }
        const std::vector<StoredScore> s = listed(levels.at(id).hash);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].playerGUID, playerGUID("Ada"));
    }
    EXPECT_EQ(copiesRefusedToCop(), 10);
}

// The price of listing honest players of one plan: on a run of 30 changes as
// its ship acts on them whose plan's players a tick or so apart agree nearly
// as much as an exact copy does (its level's rates are measured with them),
// the owner's exact run, recorded by another, and padded with presses the ship
// ignores, is nobody's: listed beside the owner's, as the runs of a tutorial
// are. (bench/README.md: the exact copy of this run reaches some 16 nats of
// the 41.73 needed.)
TEST_P(DerivedRunsTest, ACopyOfARunWhosePlansPlayersAgreeAsMuchIsNobodys) {
    const std::vector<uint8_t> own = ownersKeys(kPlanAgreesLevel);
    const std::vector<uint8_t> adas = recorded(kPlanAgreesLevel, own, "Ada");
    const VerifyResult owners = verified(adas);
    ASSERT_EQ(owners.outcome, VerifyOutcome::Verified);
    ASSERT_LT(actedChanges(owners), 38);
    KeyChanges read;
    ASSERT_TRUE(KeyChanges::decode(owners.keyChanges, read));
    const LevelRates& rates = LevelRates::ofLevel(levels.at(kPlanAgreesLevel));
    ASSERT_EQ(rates.name(), kPlanAgreesLevel);
    EXPECT_LT(CopyOdds::judge(read, read, rates).evidence, CopyOdds::needed(1)) << "nobody's even copied exactly";
    const std::vector<uint8_t> cops = recorded(kPlanAgreesLevel, withIgnoredPresses(levels.at(kPlanAgreesLevel), own, ALL_IGNORED),
                                               "Cop", 1234);
    ASSERT_FALSE(cops.empty());
    EXPECT_EQ(verified(cops).pathDigest, owners.pathDigest);
    EXPECT_EQ(verified(cops).keyChanges, owners.keyChanges) << "read as the owner's run";
    ASSERT_EQ(submit(account("Ada"), {adas}).result, "1 replays: 1 verified, 0 refused");
    server->now += 60;
    EXPECT_EQ(submit(account("Cop"), {cops}).result, "1 replays: 1 verified, 0 refused");
    const std::vector<StoredScore> s = listed(levels.at(kPlanAgreesLevel).hash);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].playerGUID, playerGUID("Ada")) << "the earlier first on a tie";
    EXPECT_EQ(s[1].playerGUID, playerGUID("Cop"));
    EXPECT_EQ(copiesRefusedToCop(), 0);
}

// The same path is the same run: a file along its owner's path whose key
// reading has every second change a tick later, which alone is short of
// what a copy needs, shown to the store with the real judge and the level's
// own rates, is refused as the owner's copy; on a level whose run is nobody's
// even copied exactly, it is listed.
TEST_P(DerivedRunsTest, AnUploadAlongAHeldRunsPathIsItsCopyWhateverItsKeyReading) {
    const MD5Hash ada = account("Ada");
    account("Cop");
    const struct {
        const char* level;
        bool refused;
    } cases[] = {{kFewChangesLevel, true}, {kTwinChambers, true}, {kPlanAgreesLevel, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const std::vector<uint8_t> own = ownersKeys(c.level);
        const std::vector<uint8_t> adas = recorded(c.level, own, "Ada"), cops = recorded(c.level, own, "Cop", 1234);
        ASSERT_EQ(submit(ada, {adas}).result, "1 replays: 1 verified, 0 refused");
        const VerifyResult v = verified(cops);
        ASSERT_EQ(v.outcome, VerifyOutcome::Verified);
        ASSERT_EQ(v.pathDigest, verified(adas).pathDigest);
        VerifiedReplay copy = verifiedRunOf(v, nameKey("Cop"), cops);
        copy.keyChanges = movedOnEverySecondChange(v.keyChanges);
        KeyChanges owners, padded;
        ASSERT_TRUE(KeyChanges::decode(v.keyChanges, owners));
        ASSERT_TRUE(KeyChanges::decode(copy.keyChanges, padded));
        const LevelRates& rates = LevelRates::ofLevel(levels.at(c.level));
        ASSERT_EQ(rates.name(), c.level);
        EXPECT_LT(CopyOdds::judge(owners, padded, rates).evidence, CopyOdds::needed(1))
            << "its reading alone is not the owner's copy";
        bool best = false, copied = false;
        RunHolder holder;
        ASSERT_EQ(server->store.runs().addVerifiedUnlessCopied(copy, server->now + 60, COPY_REASON,
                                                               CopyJudgeOfUpload(copy.keyChanges, rates),
                                                               best, copied, holder),
                  StoreStatus::Ok);
        EXPECT_EQ(copied, c.refused);
        EXPECT_EQ(best, !c.refused);
        if (c.refused) EXPECT_EQ(holder.nameKey, nameKey("Ada"));
        EXPECT_EQ(listed(levels.at(c.level).hash).size(), c.refused ? 1u : 2u);
    }
}

// A copier's search on the run of the fewest changes whose exact copy is
// refused: a press moved 1 to 3 ticks in every five changes, with the ending
// kept and changed, the first recording of each kind that still wins, as
// bench/copyodds_bench.cpp's search draws them. Its exact copy is refused;
// but four presses in five kept to the tick on a run of 52 changes is what a
// player whose presses vary by a tick around a delay of his own may show
// against a run pressed at the plan's ticks (the timing floor: no rate below
// TimingFloor's), so these copies are nobody's: each is listed, as its
// uploader's own. (bench/README.md: the floor's price.)
TEST_P(DerivedRunsTest, ACopiersSearchOnARunOfFewChangesIsNobodysAtTheTimingFloor) {
    const QuibLevel& level = levels.at(kFewChangesLevel);
    ASSERT_EQ(LevelRates::ofLevel(level).name(), kFewChangesLevel) << "the level's measured rates";
    const std::vector<uint8_t> own = ownersKeys(kFewChangesLevel);
    const std::vector<uint8_t> adas = recorded(kFewChangesLevel, own, "Ada");
    ASSERT_FALSE(adas.empty());
    ASSERT_EQ(submit(account("Ada"), {adas}).result, "1 replays: 1 verified, 0 refused");
    const MD5Hash cop = account("Cop");
    EXPECT_EQ(submit(cop, {recorded(kFewChangesLevel, own, "Cop", 1234)}).result,
              "1 replays: 0 verified, 1 refused")
        << "the exact copy";
    const struct {
        const char* what;
        bool endChanged;
    } kinds[] = {{"a press moved in every 5 changes", false}, {"the same, the ending changed", true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        levelrun::CopierEdit edit;
        edit.every = 5;
        edit.endChanged = k.endChanged;
        std::mt19937 search(static_cast<unsigned>(100 * edit.every + k.endChanged));
        std::vector<uint8_t> file;
        for (int tries = 0; tries < 300 && file.empty(); ++tries) {
            std::vector<uint8_t> keys = levelrun::copierEdited(own, edit, search);
            const levelrun::RunResult r = levelrun::playKeys(level, keys);
            if (r.playState != Player::WON) continue;
            keys.resize(static_cast<size_t>(r.ticks));
            file = recorded(kFewChangesLevel, keys, "Cop", 1234);
        }
        ASSERT_FALSE(file.empty()) << "no recording of this kind won";
        EXPECT_NE(verified(file).pathDigest, verified(adas).pathDigest) << "the ship's path is not the owner's";
        EXPECT_EQ(submit(cop, {file}).result, "1 replays: 1 verified, 0 refused");
    }
    const std::vector<StoredScore> s = listed(level.hash);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(copiesRefusedToCop(), 1);
}

// A run of six or seven key changes leaves independent players of its plan
// few ways to differ: two pressing at the very same ticks, or along the very
// same path, is no proof of a copy, so each is listed.
TEST_P(DerivedRunsTest, ShortRunsOfTheSamePressesAreEachPlayersOwn) {
    const MD5Hash ada = account("Ada"), cop = account("Cop");
    for (const char* id : kShortRunLevels) {
        SCOPED_TRACE(id);
        const std::vector<uint8_t> own = ownersKeys(id);
        RunFingerprint presses;
        for (size_t t = 0; t < own.size(); ++t) presses.addTick(static_cast<int>(t), own[t]);
        ASSERT_GE(presses.changes(), 6);
        ASSERT_LE(presses.changes(), 7);
        const std::vector<uint8_t> adas = recorded(id, own, "Ada");
        const std::vector<uint8_t> cops = recorded(id, own, "Cop", 1234);
        ASSERT_FALSE(adas.empty());
        ASSERT_FALSE(cops.empty());
        EXPECT_EQ(verified(adas).pathDigest, verified(cops).pathDigest);
        ASSERT_EQ(submit(ada, {adas}).result, "1 replays: 1 verified, 0 refused");
        server->now += 60;
        ASSERT_EQ(submit(cop, {cops}).result, "1 replays: 1 verified, 0 refused");
        const std::vector<StoredScore> s = listed(levels.at(id).hash);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].playerGUID, playerGUID("Ada")) << "the earlier first on a tie";
        EXPECT_EQ(s[1].playerGUID, playerGUID("Cop"));
    }
    EXPECT_EQ(copiesRefusedToCop(), 0);
}

// Honest players of one plan a tick apart on every change, each uploading as
// an account of his own, the closest pair of each timing: each is listed.
TEST_P(DerivedRunsTest, PlayersOfOnePlanATickApartAreEachTheirOwn) {
    ASSERT_GE(pairs.size(), 3u) << kPlanPairsFile;
    std::map<std::string, size_t> listedOn;
    int n = 0;
    for (const PlanPair& p : pairs) {
        SCOPED_TRACE(p.level + ", " + p.timing);
        for (const std::vector<uint8_t>& keys : p.keys) {
            const std::string name = "Pilot" + std::to_string(n++);
            const std::vector<uint8_t> file = recorded(p.level, keys, name, n);
            ASSERT_FALSE(file.empty()) << "the player's keys win";
            EXPECT_EQ(submit(account(name), {file}).result, "1 replays: 1 verified, 0 refused") << name;
            server->now += 60;
            EXPECT_EQ(listed(levels.at(p.level).hash).size(), ++listedOn[p.level]) << name;
        }
    }
    EXPECT_FALSE(server->logHas("copy"));
}

// Held Up from the first tick, as the level's own description says: every
// player who does so plays the very same run, and each is listed.
TEST_P(DerivedRunsTest, IdenticalRunsOfTooFewPressesToTellAreEachPlayersOwn) {
    const std::string id = "Tutorials/1st Attempt";
    const std::vector<uint8_t> up(3000, PlayerState::KEY_BIT_UP);
    const char* const players[] = {"Ann", "Bob", "Cyd"};
    for (const char* p : players) {
        const std::vector<uint8_t> file = recorded(id, up, p);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(verified(file).fingerprints.empty()) << "one change: too few to tell";
        ASSERT_EQ(submit(account(p), {file}).result, "1 replays: 1 verified, 0 refused") << p;
        server->now += 60;
    }
    const std::vector<StoredScore> s = listed(levels.at(id).hash);
    ASSERT_EQ(s.size(), 3u);
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].playerGUID, playerGUID(players[i])) << "the earlier first";
    EXPECT_EQ(s[0].timeMs, s[2].timeMs);
    EXPECT_FALSE(server->logHas("copy"));
}

// A run stored before fingerprints were kept has none until the backfill
// plays it again: then what is made of it is refused like any copy.
TEST_P(DerivedRunsTest, CopiesOfARunStoredBeforeTheUpgradeAreRefusedOnceItIsFilledIn) {
    const std::vector<uint8_t> own = ownersKeys();
    const std::vector<uint8_t> adas = recorded(kOwnersLevel, own, "Ada");
    const VerifyResult owners = verified(adas);
    ASSERT_NO_FATAL_FAILURE(storeBeforeTheUpgrade("Ada", adas));

    std::vector<std::string> lines;
    const FingerprintBackfill::Outcome o = fill(lines);
    EXPECT_EQ(o.filled, 1);
    EXPECT_EQ(o.storeFailures, 0);
    EXPECT_EQ(fill(lines).filled, 0) << "done once";

    const std::map<std::string, std::vector<uint8_t>> edits = copiersEdits(own, owners);
    ASSERT_TRUE(edits.count("a key flipped near the end"));
    EXPECT_EQ(submit(account("Cop"),
                     {edits.at("a key flipped near the end"), recorded(kOwnersLevel, own, "Cop", 5)})
                  .result,
              "2 replays: 0 verified, 2 refused");
    const std::vector<StoredScore> s = listed(levels.at(kOwnersLevel).hash);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].playerGUID, playerGUID("Ada"));
}

// While the fill has yet to reach a level's runs, an upload on that level is
// verified but held off the list: a copy made of a run not yet filled in is
// refused once the fill reaches its source, and an honest upload is then
// listed in the place it was taken.
TEST_P(DerivedRunsTest, AnUploadOnALevelNotYetFilledInIsHeldOffTheListUntilTheFillJudgesIt) {
    const std::vector<uint8_t> own = ownersKeys();
    const std::vector<uint8_t> adas = recorded(kOwnersLevel, own, "Ada");
    const std::vector<uint8_t> short1 = ownersKeys("Tutorials/1st Attempt");
    const std::vector<uint8_t> beas = recorded("Tutorials/1st Attempt", short1, "Bea");
    ASSERT_NO_FATAL_FAILURE(storeBeforeTheUpgrade("Ada", adas));
    ASSERT_NO_FATAL_FAILURE(storeBeforeTheUpgrade("Bea", beas));
    const VerifyResult owners = verified(adas);
    const std::map<std::string, std::vector<uint8_t>> edits = copiersEdits(own, owners);
    ASSERT_TRUE(edits.count("a key flipped near the end"));
    const std::vector<uint8_t>& copy = edits.at("a key flipped near the end");
    ASSERT_LE(verified(copy).timeMs, owners.timeMs) << "the copy would be listed with its owner";
    // Cy plays Bea's run of too few key changes, as anyone may: the same time.
    const std::vector<uint8_t> cys = recorded("Tutorials/1st Attempt", short1, "Cy");
    ASSERT_EQ(submit(account("Cop"), {copy}).result, "1 replays: 1 verified, 0 refused");
    ASSERT_EQ(submit(account("Cy"), {cys}).result, "1 replays: 1 verified, 0 refused");
    EXPECT_EQ(listed(levels.at(kOwnersLevel).hash).size(), 1u) << "the copy is held off the list";
    EXPECT_EQ(listed(levels.at("Tutorials/1st Attempt").hash).size(), 1u) << "Cy's run is held off the list";
    EXPECT_TRUE(held(verified(copy).replayHash)) << "and never asked for again";

    std::vector<std::string> lines;
    const FingerprintBackfill::Outcome o = fill(lines);
    EXPECT_EQ(o.filled, 2);
    EXPECT_EQ(o.storeFailures, 0);
    const std::vector<StoredScore> owner = listed(levels.at(kOwnersLevel).hash);
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(owner[0].playerGUID, playerGUID("Ada")) << "the copy is refused once its source is filled in";
    const std::vector<StoredScore> tie = listed(levels.at("Tutorials/1st Attempt").hash);
    ASSERT_EQ(tie.size(), 2u);
    EXPECT_EQ(tie[0].playerGUID, playerGUID("Bea"));
    EXPECT_EQ(tie[1].playerGUID, playerGUID("Cy")) << "listed once judged, in the place it was taken";
    EXPECT_EQ(tie[0].timeMs, tie[1].timeMs);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("of COP refused: a copy of a run another player holds (ADA") !=
                                      std::string::npos;
                           }),
              lines.end());
}

}  // namespace
