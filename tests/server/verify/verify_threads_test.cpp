// Verification runs on several threads at once: each replay gets the same
// verdict, the same ticks and the same drift as it gets alone, whatever runs
// beside it, and the threads leave the game's per-thread state of the caller
// alone; taken in turns, handed from thread to thread between them, it gets
// the verdict and the path it gets in one go. (The ThreadSanitizer build runs
// this too.)
#include <memory>
#include <thread>

#include "replayverification.h"

#include "objectsoundsink.h"
#include "qrandom.h"
#include "tetherixsound.h"
#include "verify_fixture.h"

using namespace verifytest;

namespace {

bool sameResult(const VerifyResult& a, const VerifyResult& b) {
    return a.outcome == b.outcome && a.reason == b.reason && a.ticks == b.ticks && a.timeMs == b.timeMs &&
           a.fullStates == b.fullStates && a.drift.position == b.drift.position &&
           a.drift.velocity == b.drift.velocity && a.drift.rotation == b.drift.rotation &&
           a.drift.spin == b.drift.spin && a.pathDigest == b.pathDigest && a.fingerprints == b.fingerprints &&
           a.keyChanges == b.keyChanges && a.replayHash == b.replayHash && a.copyRates == b.copyRates;
}

class VerifyThreadsTest : public VerifyTest {
protected:
    // Levels with beams, wraps, hard hits and power-ups, each shipped run
    // with two forgeries beside it (a time a tick short, a full state moved).
    std::vector<std::vector<uint8_t>> genuineAndForged() {
        const char* ids[] = {"Noob/Echo Loop", "Medium/Spike Gallery", "Gosu/Bone Caverns", "Zesty/Flip Side",
                             "Psycho/Inverted Spire", "Tutorials/2 Coins"};
        std::vector<std::vector<uint8_t>> replays;
        for (const char* id : ids) {
            const QuibLevel level = addLevel(shippedLevel(id), std::to_string(replays.size()));
            const RecordedAttempt win = recordWin(level, id);
            replays.push_back(bytesOf(win.file));
            replays.push_back(forged(win.replay, [](Replay& r) { r.time -= 1; }));
            replays.push_back(forged(win.replay, [](Replay& r) {
                for (ReplayTick& t : r.keyTicks)
                    if (t.fullData) {
                        t.pos.x += 0.01f;
                        break;
                    }
            }));
        }
        loadCatalog();
        return replays;
    }
};

}  // namespace

TEST_F(VerifyThreadsTest, ConcurrentVerificationsGiveTheVerdictsOfSerialOnes) {
    const std::vector<std::vector<uint8_t>> replays = genuineAndForged();
    std::vector<VerifyResult> alone;
    for (const auto& r : replays) alone.push_back(verifyReplay(r, catalog));
    int verified = 0;
    for (const VerifyResult& r : alone) verified += r.outcome == VerifyOutcome::Verified;
    ASSERT_EQ(verified, 6);

    const int kThreads = 4;
    std::vector<std::vector<VerifyResult>> together(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread goes through the list from its own place, so different
            // replays (and levels) run side by side.
            together[t].resize(replays.size());
            for (size_t k = 0; k < replays.size(); ++k) {
                const size_t i = (k + t * replays.size() / kThreads) % replays.size();
                together[t][i] = verifyReplay(replays[i], catalog);
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < replays.size(); ++i)
            EXPECT_TRUE(sameResult(together[t][i], alone[i]))
                << "thread " << t << ", replay " << i << ": " << together[t][i].reason << " / " << alone[i].reason;
}

// Every replay begun at once and played a turn at a time, all of them in
// rounds: each round on a thread of its own (so a verification goes on on
// another thread than the one it stood on, after the others' turns there),
// two threads each taking every other replay's turn. Turns of a prime number
// of ticks (off every full state's and every check's beat) and of the
// server's: the verdicts, the paths, the
// prints and the key changes of verifications in one go.
TEST_F(VerifyThreadsTest, VerificationsInTurnsOnChangingThreadsGiveTheVerdictsOfWholeOnes) {
    const std::vector<std::vector<uint8_t>> replays = genuineAndForged();
    std::vector<VerifyResult> whole;
    for (const auto& r : replays) whole.push_back(verifyReplay(r, catalog));
    for (const int64_t ticks : {int64_t(61), int64_t(1024)}) {
        std::vector<std::unique_ptr<ReplayVerification>> inTurns;
        for (const auto& r : replays) inTurns.emplace_back(new ReplayVerification(r, catalog));
        size_t left = inTurns.size();
        int rounds = 0;
        while (left > 0 && rounds++ < 100000) {
            std::vector<std::thread> round;
            for (size_t half = 0; half < 2; ++half)
                round.emplace_back([&, half] {
                    for (size_t i = half; i < inTurns.size(); i += 2)
                        if (!inTurns[i]->done()) inTurns[i]->play(ticks);
                });
            for (std::thread& t : round) t.join();
            left = 0;
            for (const auto& v : inTurns) left += v->done() ? 0 : 1;
        }
        ASSERT_EQ(left, 0u) << ticks << " ticks a turn";
        for (size_t i = 0; i < replays.size(); ++i)
            EXPECT_TRUE(sameResult(inTurns[i]->result(), whole[i]))
                << ticks << " ticks a turn, replay " << i << ": " << inTurns[i]->result().reason << " / "
                << whole[i].reason;
    }
}

TEST_F(VerifyThreadsTest, VerificationLeavesTheCallersGameStateAlone) {
    const QuibLevel level = addLevel(shippedLevel("Medium/Spike Gallery"), "spikes");
    loadCatalog();
    const std::vector<uint8_t> replay = bytesOf(recordWin(level, "Medium/Spike Gallery").file);
    SilentSoundSink mine;
    setObjectSoundSink(&mine);
    TetherixParams before = shipTetherixParams();
    before.volume = 0.25f;
    shipTetherixParams() = before;
    Qor::qsrand(99);
    const int first = Qor::qrand();
    Qor::qsrand(99);

    std::thread other([&] { EXPECT_EQ(verifyReplay(replay, catalog).outcome, VerifyOutcome::Verified); });
    other.join();

    EXPECT_EQ(Qor::qrand(), first) << "the caller's random sequence moved";
    EXPECT_EQ(&objectSoundSink(), &mine);
    EXPECT_EQ(&shipTetherixParams(), &tetherixParams);
    EXPECT_EQ(shipTetherixParams().volume, 0.25f);
    setObjectSoundSink(nullptr);
    tetherixParams = TetherixParams();
}
