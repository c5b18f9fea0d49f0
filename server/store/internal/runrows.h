#pragma once
// The rows a run is kept as, each written inside a write transaction: a
// verified run (with the best score it makes), a refused identity. Those
// that place a run among its level's take the level's turn as a parameter:
// they cannot be written outside it.
#include <cstdint>
#include <string>
#include <vector>

#include "levelturn.h"
#include "runstore.h"
#include "writetransaction.h"

// replays.fingerprints_state of a run whose path and key changes were filled
// in: 0 it has no prints (too few key changes to have any), 1 it has some.
// The prints themselves are not kept: nothing reads them.
int64_t fingerprintsState(const std::vector<uint64_t>& fingerprints);

// A verified replay at the turn's place and second, judged at second
// `judgedAt` (the turn's, or a held upload's release): its row (nothing more
// when the identity is held, unless the turn judges a held upload and it is
// held off the list; `inserted` says which), and the best score with its
// bytes when it beats the uploader's; when it does not, its identity only,
// for RunStore::UNLISTED_KEPT_SECONDS from `judgedAt`. A best it supersedes loses its
// bytes, and the uploader's superseded bests on the level past
// RunStore::SUPERSEDED_KEPT go (the level's turn notes them altered). Without
// `withFingerprints` its path and key changes are left for the fill.
StoreStatus insertVerified(const LevelTurn& turn, const VerifiedReplay& rep, bool withFingerprints,
                           int64_t judgedAt, bool& becameBest, bool& inserted);

// A refused replay's identity and reason, never its bytes, kept for
// `keptSeconds` (RunStore's *_KEPT_SECONDS) as address `keptBy`'s (a held
// upload's as the address it was held for); a copy's with the run it was
// made from (`copies`), for the operator. With `judgingHeld`, the upload is
// one held off the list until now.
StoreStatus insertRefused(WriteTransaction& tx, const MD5Hash& replayHash, const std::string& nameKey,
                          const std::string& keptBy, const std::string& reason, int64_t now, int64_t keptSeconds,
                          bool judgingHeld = false, const RunHolder* copies = nullptr);

// The rows kept for a while (RunStore's *_KEPT_SECONDS) are counted by the
// address that caused them, and in all. Every write that adds one calls
// removeExpired before (it takes the count of all first, then removes a few
// rows past their time) and countKept once the row is kept:
// - removeExpired: the rows past their time before `now`, at most
//   RunStore::EXPIRED_ROWS_PER_WRITE, taken off the counts;
// - countKept: replay `replayHash`, now kept for a while, counted as its
//   row's address's; past the bound in all (RunStore::boundKeptRows), the
//   address holding the most gives its oldest such row.
bool removeExpired(WriteTransaction& db, int64_t now);
bool countKept(WriteTransaction& db, const MD5Hash& replayHash);

// The run a copy was made from, as two parameters more: its replay and its
// account (two nulls for no copy).
SqlParams& withSource(SqlParams& p, const RunHolder* copies);
