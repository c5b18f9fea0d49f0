#pragma once
// A level's turn, held inside a write transaction until its commit: uploads
// of one level (and the fill's changes to its runs) take turns on the level's
// row, so of two uploads racing, the second is judged against the first's
// run. A LevelTurn exists only inside the calls below, after they took the
// turn, and every step that must run in the turn (judging an upload, storing
// or holding it, filling in a run) takes it as a parameter.
#include <cstdint>
#include <string>

#include "md5hash.h"
#include "storestatus.h"
#include "writetransaction.h"

class LevelTurn {
public:
    // A new upload's turn: the level's turn taken, the upload given the next
    // place in the order the level's uploads were taken, at `now`; then
    // `body(LevelTurn&)`.
    template <class Body>
    static StoreStatus take(WriteTransaction& tx, const MD5Hash& levelHash, int64_t now, Body body);
    // A held upload's turn, to judge it: the level's turn waited for, and the
    // place and second the upload was held with; then `body(LevelTurn&)`.
    // NotFound when it is held no longer.
    template <class Body>
    static StoreStatus ofHeldUpload(WriteTransaction& tx, const MD5Hash& levelHash, const MD5Hash& replayHash,
                                    Body body);
    // The turn waited for without a place, to alter a run of the level
    // (`levelHex` as the store keeps it); then `body(LevelTurn&)`.
    template <class Body>
    static StoreStatus waitFor(WriteTransaction& tx, const std::string& levelHex, Body body);

    LevelTurn(const LevelTurn&) = delete;
    LevelTurn& operator=(const LevelTurn&) = delete;

    WriteTransaction& write() const { return tx; }
    // The upload's place in the level's order and the second it was taken
    // (both 0 in a turn waited for).
    int64_t place() const { return place_; }
    int64_t takenAt() const { return takenAt_; }
    // Whether the upload is one held off the list until now.
    bool judgingHeld() const { return held; }

    // Notes that a run of the level became one its uploads are judged
    // against other than by being taken: an upload that read the runs before
    // its write reads them again.
    StoreStatus altered() const;

private:
    LevelTurn(WriteTransaction& t, std::string hex, int64_t place, int64_t takenAt, bool judgingHeld)
        : tx(t), levelHex(std::move(hex)), place_(place), takenAt_(takenAt), held(judgingHeld) {}
    // The statements that take or wait for the turn.
    static StoreStatus lockForPlace(WriteTransaction& tx, const std::string& levelHex, int64_t now,
                                    int64_t& place);
    static StoreStatus waitOn(WriteTransaction& tx, const std::string& levelHex);
    static StoreStatus heldPlace(WriteTransaction& tx, const MD5Hash& replayHash, int64_t& takenAt,
                                 int64_t& place);

    WriteTransaction& tx;
    const std::string levelHex;
    const int64_t place_;
    const int64_t takenAt_;
    const bool held;
};

template <class Body>
StoreStatus LevelTurn::take(WriteTransaction& tx, const MD5Hash& levelHash, int64_t now, Body body) {
    int64_t place = 0;
    const std::string hex = levelHash.getString();
    if (lockForPlace(tx, hex, now, place) != StoreStatus::Ok) return StoreStatus::Failed;
    LevelTurn turn(tx, hex, place, now, false);
    return body(turn);
}

template <class Body>
StoreStatus LevelTurn::ofHeldUpload(WriteTransaction& tx, const MD5Hash& levelHash, const MD5Hash& replayHash,
                                    Body body) {
    const std::string hex = levelHash.getString();
    if (waitOn(tx, hex) != StoreStatus::Ok) return StoreStatus::Failed;
    int64_t takenAt = 0, place = 0;
    const StoreStatus found = heldPlace(tx, replayHash, takenAt, place);
    if (found != StoreStatus::Ok) return found;
    LevelTurn turn(tx, hex, place, takenAt, true);
    return body(turn);
}

template <class Body>
StoreStatus LevelTurn::waitFor(WriteTransaction& tx, const std::string& levelHex, Body body) {
    if (waitOn(tx, levelHex) != StoreStatus::Ok) return StoreStatus::Failed;
    LevelTurn turn(tx, levelHex, 0, 0, false);
    return body(turn);
}
