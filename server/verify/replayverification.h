#pragma once
// A replay's verification (verifyReplay) taken a number of ticks at a time:
// a long run holds a thread for one turn of ticks, and the thread serves
// others between its turns while the ship waits where it stood. Played in
// turns or in one, on one thread or several, the verdict and every figure of
// it are the same: the ship's world, the replay's cursor and what the run
// has gathered stay here, and what a tick keeps in its thread's own values
// goes along with the ship (ShipRun::setAside).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "keychanges.h"
#include "levelcatalog.h"
#include "replay.h"
#include "replayverifier.h"
#include "runfingerprint.h"
#include "verificationturns.h"

class RunPath;
class ShipRun;

class ReplayVerification : public VerificationTurns {
public:
    // Reads the file and checks what needs no tick played; `levels` must
    // outlive it. Done at once when the file is refused.
    ReplayVerification(const std::vector<uint8_t>& replayFileBytes, const LevelCatalog& levels,
                       const VerifyOptions& options = VerifyOptions());
    ~ReplayVerification();
    ReplayVerification(const ReplayVerification&) = delete;
    ReplayVerification& operator=(const ReplayVerification&) = delete;

    // Plays at most `ticks` more of the replay's ticks on the calling thread
    // (at least one): true once the verdict is in.
    bool play(int64_t ticks) override;
    bool done() const { return ended; }
    // The verdict, once done().
    const VerifyResult& result() const override { return r; }

private:
    // The verdict once the ticks are played.
    void finish();
    bool refuse(VerifyOutcome outcome, const std::string& reason);

    VerifyResult r;
    VerifyOptions options;
    Replay replay;
    std::unique_ptr<ShipRun> run;
    std::unique_ptr<RunPath> path;
    RunFingerprint presses;
    KeyChanges changes;
    int wonOn = -1;
    bool setAside = false;  // a turn ended before the verdict: the ship goes on from there
    bool ended = false;
};
