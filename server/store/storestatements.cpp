#include "storestatements.h"

// Two accounts may not share a name key or a GUID: either taken leaves the
// row out, and the one statement settles two stores creating a name at once.
const char* const StoreStatements::ACCOUNT_INSERT =
    "INSERT INTO accounts (name_key, player_guid, password_hash, unlocked0, unlocked1, unlocked2,"
    " unlocked3, unlocked4, unlocked5, created_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT DO NOTHING";

const char* const StoreStatements::ACCOUNT_FIND =
    "SELECT name_key, player_guid, password_hash, unlocked0, unlocked1, unlocked2, unlocked3, unlocked4, "
    "unlocked5"
    " FROM accounts WHERE name_key = ?1";

// One account's writes take turns from here to the commit.
const char* const StoreStatements::ACCOUNT_LOCK = "SELECT 1 FROM accounts WHERE name_key = ?1 FOR UPDATE";

const char* const StoreStatements::ACCOUNT_SET_PASSWORD =
    "UPDATE accounts SET password_hash = ?1 WHERE name_key = ?2";

// MAX of two values is spelt with CASE: the two-argument MAX is SQLite's own.
// The row is raised and read in one statement, under its own lock.
const char* const StoreStatements::ACCOUNT_RAISE_UNLOCKED =
    "UPDATE accounts SET"
    " unlocked0 = CASE WHEN unlocked0 < ?1 THEN ?1 ELSE unlocked0 END,"
    " unlocked1 = CASE WHEN unlocked1 < ?2 THEN ?2 ELSE unlocked1 END,"
    " unlocked2 = CASE WHEN unlocked2 < ?3 THEN ?3 ELSE unlocked2 END,"
    " unlocked3 = CASE WHEN unlocked3 < ?4 THEN ?4 ELSE unlocked3 END,"
    " unlocked4 = CASE WHEN unlocked4 < ?5 THEN ?5 ELSE unlocked4 END,"
    " unlocked5 = CASE WHEN unlocked5 < ?6 THEN ?6 ELSE unlocked5 END"
    " WHERE name_key = ?7"
    " RETURNING unlocked0, unlocked1, unlocked2, unlocked3, unlocked4, unlocked5";

// A token's place in the order of making is one past the account's newest
// (the caller holds the account's row, or has just made it).
const char* const StoreStatements::TOKEN_INSERT =
    "INSERT INTO tokens (token_digest, name_key, created_at, made_order) VALUES (?1, ?2, ?3,"
    " (SELECT COALESCE(MAX(made_order), 0) + 1 FROM tokens WHERE name_key = ?2))";

// The newest tokens stay (one per machine the player logs in from).
const char* const StoreStatements::TOKEN_TRIM =
    "DELETE FROM tokens WHERE name_key = ?1 AND token_digest NOT IN"
    " (SELECT token_digest FROM tokens WHERE name_key = ?1 ORDER BY made_order DESC LIMIT ?2)";

const char* const StoreStatements::TOKEN_ACCOUNT =
    "SELECT a.name_key, a.player_guid, a.password_hash, a.unlocked0, a.unlocked1, a.unlocked2,"
    " a.unlocked3, a.unlocked4, a.unlocked5 FROM tokens t"
    " JOIN accounts a ON a.name_key = t.name_key WHERE t.token_digest = ?1";

// The identities held of a list (one statement, so the answers agree).
const char* const StoreStatements::REPLAYS_HELD =
    "SELECT replay_hash FROM replays WHERE replay_hash IN (SELECT value FROM json_each(?1))";

const char* const StoreStatements::REPLAY_HELD = "SELECT 1 FROM replays WHERE replay_hash = ?1";

// Two stores storing the same replay: the second waits on the key for the
// first to commit and then inserts nothing, so it counts once. A held upload
// being judged (?9 = 1) has its row turned into the verified one in place:
// deleting a replay's row would have the database look for rows naming it in
// every table that does.
const char* const StoreStatements::REPLAY_INSERT_VERIFIED =
    "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason, uploaded_at, "
    "path_digest,"
    " fingerprints_state, taken_order, key_changes, kept_by) VALUES (?1, ?2, ?3, ?4, 1, NULL, ?5, ?6, ?7, ?8, ?10,"
    " ?11)"
    " ON CONFLICT (replay_hash) DO UPDATE SET state = 1, path_digest = excluded.path_digest,"
    " fingerprints_state = excluded.fingerprints_state, key_changes = excluded.key_changes"
    " WHERE replays.state = 3 AND ?9 = 1";

// A copy keeps the run it was made from (?6) and that run's account (?7).
// Kept until second ?8 (then removed: REPLAYS_EXPIRED_DELETE), counted as
// address ?9's (a held upload refused, as the address it was held for).
// A held upload refused (?5 = 1) takes the refusal's second ?4 in place of
// its upload's.
const char* const StoreStatements::REPLAY_INSERT_REFUSED =
    "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason, uploaded_at, copies_replay,"
    " copies_name_key, kept_until, kept_by) VALUES (?1, ?2, NULL, NULL, 2, ?3, ?4, ?6, ?7, ?8, ?9)"
    " ON CONFLICT (replay_hash)"
    " DO UPDATE SET state = 2, reason = excluded.reason, level_hash = NULL, time_ms = NULL,"
    " uploaded_at = excluded.uploaded_at, copies_replay = excluded.copies_replay,"
    " copies_name_key = excluded.copies_name_key, kept_until = excluded.kept_until"
    " WHERE replays.state = 3 AND ?5 = 1";

// A stored run judged again and found a copy, refused in its place as an
// upload is, with the run it copies (?3) and that run's account (?4).
const char* const StoreStatements::STORED_RUN_REFUSE =
    "UPDATE replays SET state = 2, reason = ?2, level_hash = NULL, time_ms = NULL, copies_replay = ?3,"
    " copies_name_key = ?4, kept_until = ?5, uploaded_at = ?6, kept_by = COALESCE(kept_by, '')"
    " WHERE replay_hash = ?1 AND state = 1";

const char* const StoreStatements::STORED_RUN_PLACE =
    "SELECT taken_order FROM replays WHERE replay_hash = ?1 AND state = 1";

const char* const StoreStatements::SCORE_OF_REPLAY_DELETE = "DELETE FROM scores WHERE replay_hash = ?1";

// The copies refused after replay ?2 of second ?1 (?2 empty: from second ?1
// on), the first refused first: what the operator reads of each (the log
// counts them by kind).
const char* const StoreStatements::REFUSED_COPIES =
    "SELECT uploaded_at, replay_hash, name_key, copies_replay, copies_name_key FROM replays"
    " WHERE state = 2 AND copies_replay IS NOT NULL AND (uploaded_at > ?1 OR (uploaded_at = ?1 AND replay_hash > ?2))"
    " ORDER BY uploaded_at, replay_hash LIMIT ?3";
// A verified run that did not beat its player's best: never listed or
// served, so nothing but its identity is kept, until second ?2. Its path and
// key changes go with the rest: no upload is judged a copy of it.
const char* const StoreStatements::REPLAY_UNLISTED =
    "UPDATE replays SET state = 4, level_hash = NULL, time_ms = NULL, path_digest = NULL,"
    " fingerprints_state = NULL, taken_order = NULL, key_changes = NULL, kept_until = ?2"
    " WHERE replay_hash = ?1 AND state = 1";

// A few of the rows kept for a while whose time ended before ?1, the earliest
// first, through their index: every write that adds such a row takes away
// more than the one it adds, so they never pile up, and none takes long.
// Only identities are kept so (uploads refused or never listed): no score or
// bytes name them; a stored run the fill refused has lost both.
const char* const StoreStatements::REPLAYS_EXPIRED_DELETE =
    "DELETE FROM replays WHERE replay_hash IN (SELECT replay_hash FROM replays"
    " WHERE kept_until < ?1 AND state IN (2, 4) ORDER BY kept_until LIMIT ?2) RETURNING kept_by";

// The rows kept for a while in all, read and locked first by every write
// that adds or removes one, so that such writes take the counts' rows in one
// order (all, then each address's).
const char* const StoreStatements::KEPT_TOTAL_LOCK = "SELECT row_count FROM kept_total WHERE id = 1 FOR UPDATE";
const char* const StoreStatements::KEPT_TOTAL_ADD = "UPDATE kept_total SET row_count = row_count + ?1 WHERE id = 1";
const char* const StoreStatements::KEPT_TOTAL_READ = "SELECT row_count, bound_rows FROM kept_total WHERE id = 1";
const char* const StoreStatements::KEPT_BOUND_SET = "UPDATE kept_total SET bound_rows = ?1 WHERE id = 1";
// Replay ?1, now kept for a while, counted as its address's.
const char* const StoreStatements::KEPT_ROW_COUNT =
    "INSERT INTO kept_rows (kept_by, row_count) SELECT COALESCE(kept_by, ''), 1 FROM replays WHERE replay_hash = ?1"
    " ON CONFLICT (kept_by) DO UPDATE SET row_count = kept_rows.row_count + 1";
const char* const StoreStatements::KEPT_ROWS_REMOVED =
    "UPDATE kept_rows SET row_count = row_count - ?2 WHERE kept_by = ?1";
const char* const StoreStatements::KEPT_ROWS_EMPTY_DELETE =
    "DELETE FROM kept_rows WHERE kept_by = ?1 AND row_count <= 0";
// The address holding the most rows kept for a while (of two alike, the one
// whose key sorts last: any fixed order would do), through its index.
const char* const StoreStatements::KEPT_LARGEST =
    "SELECT kept_by FROM kept_rows ORDER BY row_count DESC, kept_by DESC LIMIT 1";
// Address ?1's oldest row kept for a while, through its index.
const char* const StoreStatements::KEPT_OLDEST_DELETE =
    "DELETE FROM replays WHERE replay_hash IN (SELECT replay_hash FROM replays WHERE kept_by = ?1"
    " AND kept_until IS NOT NULL AND state IN (2, 4) ORDER BY uploaded_at LIMIT 1) RETURNING kept_by";

// A player's superseded bests on level ?1 (his verified runs there but his
// best: neither listed nor with bytes kept) past the ?3 newest, for player
// ?2. The newest, not the fastest: each of a player's bests is faster than
// the one before, so they are the same runs, but where a best of his was
// refused since (a copy the fill found), older faster runs would otherwise
// push out the best he superseded a moment ago, which was listed and served. Found through the level's index, as
// the copy candidates the same turn reads are (5 to 7 ms and 5 ms on SQLite
// at 18,000 runs of a level): an index of a player's runs would grow every
// run kept for a lookup made only when a best is superseded.
const char* const StoreStatements::SUPERSEDED_TRIM =
    "DELETE FROM replays WHERE replay_hash IN (SELECT replay_hash FROM (SELECT r.replay_hash, ROW_NUMBER() OVER"
    " (ORDER BY COALESCE(r.taken_order, 0) DESC, r.time_ms, r.replay_hash) AS place FROM replays r"
    " WHERE r.level_hash = ?1 AND r.name_key = ?2 AND r.state = 1"
    " AND NOT EXISTS (SELECT 1 FROM replay_files f WHERE f.replay_hash = r.replay_hash)"
    " AND NOT EXISTS (SELECT 1 FROM scores s WHERE s.level_hash = r.level_hash AND s.name_key = r.name_key"
    " AND s.replay_hash = r.replay_hash)) ranked WHERE place > ?3)";

const char* const StoreStatements::REPLAY_FILE_INSERT =
    "INSERT INTO replay_files (replay_hash, bytes) VALUES (?1, ?2)";

const char* const StoreStatements::REPLAY_FILE_DELETE = "DELETE FROM replay_files WHERE replay_hash = ?1";

const char* const StoreStatements::REPLAY_FILE_SIZES =
    "SELECT replay_hash, length(bytes) FROM replay_files"
    " WHERE replay_hash IN (SELECT value FROM json_each(?1))";

const char* const StoreStatements::REPLAY_FILES_BYTES =
    "SELECT replay_hash, bytes FROM replay_files WHERE replay_hash IN (SELECT value FROM json_each(?1))";

// Uploads of one level take turns from here to the commit (the second of two
// at once waits on the row for the first to commit), and each is given the
// next place in the level's count of uploads taken.
const char* const StoreStatements::LEVEL_LOCK =
    "INSERT INTO level_uploads (level_hash, last_at, taken_count) VALUES (?1, ?2, 1)"
    " ON CONFLICT (level_hash) DO UPDATE SET last_at = excluded.last_at,"
    " taken_count = level_uploads.taken_count + 1 RETURNING taken_count";

// The verified runs of the level, of other accounts, the upload may have
// been made from: those whose key changes are kept, and those not yet filled
// in that have its path (VW_COPY_CANDIDATE_IS). The three statements below
// read them alike.
#define VW_COPY_CANDIDATE_IS                                         \
    " r.level_hash = ?1 AND r.state = 1 AND r.name_key <> ?2" \
    " AND (r.key_changes IS NOT NULL OR r.path_digest = ?3)"
#define VW_COPY_CANDIDATES_OF_LEVEL " FROM replays r WHERE" VW_COPY_CANDIDATE_IS
// Of those taken after the `?4`th upload (-1: all) and before the `?5`th,
// the first taken first.
#define VW_COPY_CANDIDATES_TAKEN_BETWEEN                                                           \
    " AND COALESCE(r.taken_order, 0) > ?4 AND COALESCE(r.taken_order, 0) < ?5"                  \
    " ORDER BY r.taken_order, r.replay_hash"

// Each with its key changes and time.
const char* const StoreStatements::COPY_CANDIDATES =
    "SELECT r.name_key, r.replay_hash, r.path_digest, r.key_changes, r.taken_order, r.time_ms"
    VW_COPY_CANDIDATES_OF_LEVEL VW_COPY_CANDIDATES_TAKEN_BETWEEN;

// The same without their key changes (NULL in their place): where each
// stands, for a judgement that reads a few of them at a time later.
const char* const StoreStatements::COPY_CANDIDATE_PLACES =
    "SELECT r.name_key, r.replay_hash, r.path_digest, NULL, r.taken_order, r.time_ms"
    VW_COPY_CANDIDATES_OF_LEVEL VW_COPY_CANDIDATES_TAKEN_BETWEEN;

// Those of them named in the list ?4, in one query (a judgement in turns
// reads a part of up to thousands at a time; a statement each was a read
// transaction each), each looked up by its identity, the list first: CROSS
// JOIN keeps that order on SQLite, which by the level's index would go
// through every run of the level for each part.
const char* const StoreStatements::COPY_CANDIDATES_NAMED =
    "SELECT r.name_key, r.replay_hash, r.path_digest, r.key_changes, r.taken_order, r.time_ms"
    " FROM json_each(?4) named CROSS JOIN replays r WHERE r.replay_hash = named.value AND"
    VW_COPY_CANDIDATE_IS;

#undef VW_COPY_CANDIDATE_IS
#undef VW_COPY_CANDIDATES_OF_LEVEL
#undef VW_COPY_CANDIDATES_TAKEN_BETWEEN

// How many uploads the level took, and how often its runs were altered.
const char* const StoreStatements::LEVEL_TURNS =
    "SELECT taken_count, altered_count FROM level_uploads WHERE level_hash = ?1";

const char* const StoreStatements::LEVEL_ALTERED =
    "UPDATE level_uploads SET altered_count = altered_count + 1 WHERE level_hash = ?1";

const char* const StoreStatements::FINGERPRINTS_SET =
    "UPDATE replays SET path_digest = ?2, fingerprints_state = ?3, key_changes = ?4"
    " WHERE replay_hash = ?1 AND state = 1 RETURNING level_hash";

// In the order each level took them (a run is judged again against those
// taken before it, which are then filled in already), the oldest first of
// equal places, through the index of the runs left to fill in.
const char* const StoreStatements::RUNS_UNPRINTED =
    "SELECT r.replay_hash, r.level_hash, r.name_key, f.bytes FROM replays r"
    " JOIN replay_files f ON f.replay_hash = r.replay_hash WHERE r.state = 1 AND r.fingerprints_state IS NULL"
    " ORDER BY r.taken_order, r.uploaded_at, r.replay_hash LIMIT ?1";

// A run the fill could not play is passed over for the rest of its pass.
const char* const StoreStatements::RUN_PASS_OVER =
    "UPDATE replays SET fingerprints_state = 2 WHERE replay_hash = ?1 AND state = 1"
    " AND fingerprints_state IS NULL RETURNING level_hash";

// Whether the level holds a run taken before the ?2th upload that is yet to
// be read again (0: not yet filled in; 2: passed over in this pass), the
// unfilled first: a run is judged only against every run taken before it.
// Through replays_unread, only the level's unread runs before that place
// (every listed run has its place since schema 6).
const char* const StoreStatements::EARLIER_RUN_UNREAD =
    "SELECT MIN(COALESCE(r.fingerprints_state, 0)) FROM replays r JOIN replay_files f ON f.replay_hash = r.replay_hash"
    " WHERE r.level_hash = ?1 AND r.state = 1 AND (r.fingerprints_state IS NULL OR r.fingerprints_state = 2)"
    " AND r.taken_order < ?2";

const char* const StoreStatements::RUNS_RETRY_PASSED_OVER =
    "UPDATE replays SET fingerprints_state = NULL WHERE fingerprints_state = 2";

// Waits for the level's turn (the uploads' row lock) without taking a place.
const char* const StoreStatements::LEVEL_WAIT = "UPDATE level_uploads SET last_at = last_at WHERE level_hash = ?1";

// A row when the level holds a run the fill has yet to fill in (a best whose
// bytes are held: the others can never be), or an upload held already.
const char* const StoreStatements::LEVEL_UNFILLED =
    "SELECT 1 FROM replays r JOIN replay_files f ON f.replay_hash = r.replay_hash"
    " WHERE r.level_hash = ?1 AND r.state = 1 AND r.fingerprints_state IS NULL"
    " UNION ALL SELECT 1 FROM replays WHERE level_hash = ?1 AND state = 3 LIMIT 1";

const char* const StoreStatements::REPLAY_INSERT_HELD =
    "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason, uploaded_at, path_digest,"
    " taken_order, kept_by) VALUES (?1, ?2, ?3, ?4, 3, NULL, ?5, ?6, ?7, ?8) ON CONFLICT (replay_hash) DO NOTHING";

const char* const StoreStatements::HELD_BYTES_INSERT = "INSERT INTO held_uploads (replay_hash, bytes) VALUES (?1, ?2)";

const char* const StoreStatements::HELD_BYTES_DELETE = "DELETE FROM held_uploads WHERE replay_hash = ?1";

// The second and place of a held upload.
const char* const StoreStatements::HELD_TAKE =
    "SELECT uploaded_at, taken_order FROM replays WHERE replay_hash = ?1 AND state = 3";

// A held upload forgotten (rare: one that no longer verifies).
const char* const StoreStatements::HELD_FORGET = "DELETE FROM replays WHERE replay_hash = ?1 AND state = 3";

// Held uploads of levels with no run left to fill in, but those of the
// levels listed in ?2, each level's in the order they were taken.
const char* const StoreStatements::HELD_READY =
    "SELECT r.replay_hash, r.level_hash, r.name_key, h.bytes FROM replays r"
    " JOIN held_uploads h ON h.replay_hash = r.replay_hash WHERE r.state = 3"
    " AND r.level_hash NOT IN (SELECT value FROM json_each(?2)) AND NOT EXISTS"
    " (SELECT 1 FROM replays u JOIN replay_files f ON f.replay_hash = u.replay_hash"
    "  WHERE u.level_hash = r.level_hash AND u.state = 1 AND u.fingerprints_state IS NULL)"
    " ORDER BY r.level_hash, r.taken_order LIMIT ?1";

// The uploads of a list held still.
const char* const StoreStatements::HELD_AMONG =
    "SELECT replay_hash FROM replays WHERE state = 3 AND replay_hash IN (SELECT value FROM json_each(?1))";

const char* const StoreStatements::SCORE_OF_PLAYER =
    "SELECT time_ms, replay_hash FROM scores WHERE level_hash = ?1 AND name_key = ?2";

const char* const StoreStatements::SCORE_UPSERT =
    "INSERT INTO scores (level_hash, name_key, time_ms, replay_hash, achieved_at, taken_order)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (level_hash, name_key) DO UPDATE SET"
    " time_ms = excluded.time_ms, replay_hash = excluded.replay_hash, achieved_at = excluded.achieved_at,"
    " taken_order = excluded.taken_order";

// One level's, through the index by level, time and the order taken.
const char* const StoreStatements::SCORES_BEST =
    "SELECT s.time_ms, a.player_guid, s.replay_hash FROM scores s"
    " JOIN accounts a ON a.name_key = s.name_key WHERE s.level_hash = ?1"
    " ORDER BY s.time_ms, s.taken_order, s.replay_hash LIMIT ?2";

// The best of each level named, one per player: lowest time first, ties the
// one taken first, ranked within each level.
const char* const StoreStatements::SCORES_BEST_OF_LEVELS =
    "SELECT level_hash, time_ms, player_guid, replay_hash FROM ("
    " SELECT s.level_hash, s.time_ms, a.player_guid, s.replay_hash, ROW_NUMBER() OVER"
    "  (PARTITION BY s.level_hash ORDER BY s.time_ms, s.taken_order, s.replay_hash) AS place"
    " FROM scores s JOIN accounts a ON a.name_key = s.name_key"
    " WHERE s.level_hash IN (SELECT value FROM json_each(?1))) ranked"
    " WHERE place <= ?2 ORDER BY level_hash, place";

const char* const StoreStatements::LEVELS_WON =
    "SELECT level_hash FROM scores WHERE name_key = ?1 ORDER BY level_hash";

// One upsert: stores counting the same key at once each add one. ?4 is the
// end of a window that starts now.
const char* const StoreStatements::THROTTLE_BUMP =
    "INSERT INTO throttles (throttle_key, event_count, window_start, last_at, ends_at) VALUES (?1, 1, ?2, ?2, ?4)"
    " ON CONFLICT (throttle_key) DO UPDATE SET"
    " event_count = CASE WHEN throttles.window_start + ?3 < excluded.last_at THEN 1"
    "  ELSE throttles.event_count + 1 END,"
    " window_start = CASE WHEN throttles.window_start + ?3 < excluded.last_at"
    "  THEN excluded.last_at ELSE throttles.window_start END,"
    " ends_at = CASE WHEN throttles.window_start + ?3 < excluded.last_at"
    "  THEN excluded.ends_at ELSE throttles.window_start + ?3 END,"
    " last_at = excluded.last_at"
    " RETURNING event_count, window_start, last_at";

const char* const StoreStatements::THROTTLE_READ =
    "SELECT event_count, window_start, last_at FROM throttles WHERE throttle_key = ?1";

const char* const StoreStatements::THROTTLE_CLEAR = "DELETE FROM throttles WHERE throttle_key = ?1";

const char* const StoreStatements::THROTTLE_MAKE =
    "INSERT INTO throttles (throttle_key, event_count, window_start, last_at, ends_at) VALUES (?1, 0, ?2, ?2, ?3)"
    " ON CONFLICT (throttle_key) DO NOTHING";

// One statement decides and charges under the row's lock, so two callers
// never both fit into the same room.
const char* const StoreStatements::THROTTLE_CHARGE =
    "UPDATE throttles SET"
    " event_count = (CASE WHEN window_start + ?5 < ?4 THEN 0 ELSE event_count END) + ?2,"
    " ends_at = CASE WHEN window_start + ?5 < ?4 THEN ?6 ELSE window_start + ?5 END,"
    " window_start = CASE WHEN window_start + ?5 < ?4 THEN ?4 ELSE window_start END,"
    " last_at = ?4"
    " WHERE throttle_key = ?1 AND (CASE WHEN window_start + ?5 < ?4 THEN 0 ELSE event_count END) + ?2 <= ?3";

// A few of the rows whose window has ended (each counts as none), the
// earliest first: every call that may add a row takes them away, so the
// table holds the counters of the windows still open, not of every key that
// was ever counted.
const char* const StoreStatements::THROTTLE_PRUNE =
    "DELETE FROM throttles WHERE throttle_key IN"
    " (SELECT throttle_key FROM throttles WHERE ends_at < ?1 ORDER BY ends_at LIMIT 4)";

const char* const StoreStatements::MIGRATION_APPLIED = "SELECT 1 FROM schema_migrations WHERE version = ?1";

const char* const StoreStatements::MIGRATION_RECORD =
    "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, ?3)";

const char* const StoreStatements::SCHEMA_VERSION = "SELECT MAX(version) FROM schema_migrations";
