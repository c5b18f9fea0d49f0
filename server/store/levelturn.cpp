/*
 * Runs the single statements behind a level's turn and maps each outcome to a status. The header's
 * templates go on to build the turn and call the body only after Ok.
 */
#include "levelturn.h"

#include "storestatements.h"

using S = StoreStatements;

StoreStatus LevelTurn::lockForPlace(WriteTransaction& tx, const std::string& levelHex, int64_t now,
                                    int64_t& place) {
    SqlRows r;
    // Exactly one row must come back, since the upload's place is read from it; otherwise `place`
    // is left untouched.
    if (!tx.run(S::LEVEL_LOCK, SqlParams().text(levelHex).integer(now), &r) || r.size() != 1)
        return StoreStatus::Failed;
    place = r.integer(0, 0);
    return StoreStatus::Ok;
}

StoreStatus LevelTurn::waitOn(WriteTransaction& tx, const std::string& levelHex) {
    return tx.run(S::LEVEL_WAIT, SqlParams().text(levelHex)) ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus LevelTurn::heldPlace(WriteTransaction& tx, const MD5Hash& replayHash, int64_t& takenAt,
                                 int64_t& place) {
    SqlRows r;
    // ofHeldUpload() waits on the level's row first, so this row is read inside the turn.
    if (!tx.run(S::HELD_TAKE, SqlParams().hash(replayHash), &r)) return StoreStatus::Failed;
    if (r.empty()) return StoreStatus::NotFound;
    takenAt = r.integer(0, 0);
    place = r.integer(0, 1);
    return StoreStatus::Ok;
}

StoreStatus LevelTurn::altered() const {
    return tx.run(S::LEVEL_ALTERED, SqlParams().text(levelHex)) ? StoreStatus::Ok : StoreStatus::Failed;
}
