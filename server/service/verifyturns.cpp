#include "verifyturns.h"

#include <exception>

VerifyTurns::VerifyTurns(Make m, int64_t ticks, std::function<void()> r)
    : make(std::move(m)), ticksATurn(ticks < 1 ? 1 : ticks), release(std::move(r)), turns(release != nullptr) {}

VerifyTurns::~VerifyTurns() { end(); }

void VerifyTurns::end() {
    verification.reset();
    make = nullptr;
    if (release) release();
    release = nullptr;
}

bool VerifyTurns::playATurn() {
    if (done) return true;
    // Our code throws nothing, but the standard library can (bad_alloc on a
    // hostile replay, or when memory is short): that replay is not verified,
    // and the server goes on.
    bool failed = false;
    std::string failure;
    try {
        if (!verification) {
            verification = make();
            make = nullptr;
        }
        if (!verification->play(ticksATurn)) return false;
        verdict = verification->result();
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    } catch (...) {
        failed = true;
        failure = "an unknown exception";
    }
    if (failed) {
        verdict = VerifyResult();
        verdict.outcome = VerifyOutcome::Failed;
        verdict.reason = failure;
    }
    // What it held, and its place, go now, not when the upload ends.
    end();
    done = true;
    return true;
}
