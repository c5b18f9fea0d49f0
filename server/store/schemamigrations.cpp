#include "schemamigrations.h"

const char* const SCHEMA_MIGRATIONS_TABLE =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version BIGINT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " applied_at BIGINT NOT NULL)";

const std::vector<SchemaMigration>& sqliteMigrations() {
    static const std::vector<SchemaMigration> list = {
        {1,
         "accounts, tokens, replays, scores, throttles",
         {
             // name_key: the name with A-Z upper-cased, so names are unique
             // ignoring letter case; player_guid keeps the case chosen.
             "CREATE TABLE accounts ("
             " name_key TEXT PRIMARY KEY,"
             " player_guid TEXT NOT NULL UNIQUE,"
             " password_hash TEXT NOT NULL,"
             " unlocked0 BIGINT NOT NULL, unlocked1 BIGINT NOT NULL, unlocked2 BIGINT NOT NULL,"
             " unlocked3 BIGINT NOT NULL, unlocked4 BIGINT NOT NULL, unlocked5 BIGINT NOT NULL,"
             " created_at BIGINT NOT NULL)",
             // Only a digest of each token, never the token.
             "CREATE TABLE tokens ("
             " token_digest TEXT PRIMARY KEY,"
             " name_key TEXT NOT NULL REFERENCES accounts(name_key),"
             " created_at BIGINT NOT NULL)",
             "CREATE INDEX tokens_by_account ON tokens(name_key, created_at)",
             // Every replay identity the server has seen from its player:
             // state 1 verified, 2 refused (with the reason).
             "CREATE TABLE replays ("
             " replay_hash TEXT PRIMARY KEY,"
             " name_key TEXT NOT NULL,"
             " level_hash TEXT,"
             " time_ms BIGINT,"
             " state BIGINT NOT NULL,"
             " reason TEXT,"
             " uploaded_at BIGINT NOT NULL)",
             "CREATE INDEX replays_by_player ON replays(name_key, uploaded_at)",
             // The bytes of the replays that are a current best score.
             "CREATE TABLE replay_files ("
             " replay_hash TEXT PRIMARY KEY REFERENCES replays(replay_hash),"
             " bytes BLOB NOT NULL)",
             // One best score per player and level.
             "CREATE TABLE scores ("
             " level_hash TEXT NOT NULL,"
             " name_key TEXT NOT NULL REFERENCES accounts(name_key),"
             " time_ms BIGINT NOT NULL,"
             " replay_hash TEXT NOT NULL REFERENCES replays(replay_hash),"
             " achieved_at BIGINT NOT NULL,"
             " PRIMARY KEY (level_hash, name_key))",
             "CREATE INDEX scores_by_time ON scores(level_hash, time_ms, achieved_at)",
             "CREATE TABLE throttles ("
             " throttle_key TEXT PRIMARY KEY,"
             " event_count BIGINT NOT NULL,"
             " window_start BIGINT NOT NULL,"
             " last_at BIGINT NOT NULL)",
         }},
        {2,
         "tokens in the order they were made",
         {
             // Tokens made in one second are still told apart: the order
             // of making counts up per account, and the oldest go first.
             "ALTER TABLE tokens ADD COLUMN made_order BIGINT NOT NULL DEFAULT 0",
             "UPDATE tokens SET made_order = (SELECT COUNT(*) FROM tokens older"
             " WHERE older.name_key = tokens.name_key AND (older.created_at < tokens.created_at"
             " OR (older.created_at = tokens.created_at AND older.token_digest <= tokens.token_digest)))",
             "DROP INDEX tokens_by_account",
             "CREATE UNIQUE INDEX tokens_by_made_order ON tokens(name_key, made_order)",
         }},
        {3,
         "run paths",
         {
             // The digest of a verified run's path (the same for every file of
             // one run, whatever its name or identity), and who held it first:
             // the same run from another account is a copy.
             "ALTER TABLE replays ADD COLUMN path_digest TEXT",
             "CREATE TABLE run_paths ("
             " path_digest TEXT PRIMARY KEY,"
             " name_key TEXT NOT NULL,"
             " replay_hash TEXT NOT NULL,"
             " first_at BIGINT NOT NULL)",
         }},
        {4,
         "run fingerprints",
         {
             // Whether a verified run's fingerprints are kept: NULL never
             // filled in (stored before they were kept), 0 the run has too few
             // key changes to have any, 1 kept in run_fingerprints.
             "ALTER TABLE replays ADD COLUMN fingerprints_state BIGINT",
             // A run's fingerprints (the uint64 values cast to int64), found
             // by level and fingerprint.
             "CREATE TABLE run_fingerprints ("
             " level_hash TEXT NOT NULL,"
             " fingerprint BIGINT NOT NULL,"
             " replay_hash TEXT NOT NULL REFERENCES replays(replay_hash),"
             " PRIMARY KEY (level_hash, fingerprint, replay_hash))",
             "CREATE INDEX replays_by_path ON replays(level_hash, path_digest)",
             // One row per level that uploads of the level lock in turn, so
             // that of two uploads racing, the second sees the first's run.
             "CREATE TABLE level_uploads ("
             " level_hash TEXT PRIMARY KEY,"
             " last_at BIGINT NOT NULL)",
             // Who holds a run is now read from the replays themselves.
             "DROP TABLE run_paths",
         }},
        {5,
         "fingerprints of runs of six and seven key changes",
         {
             // Runs of six and seven key changes now have prints; those
             // stored as too short to have any are played again by the
             // backfill, which gives each what it has now.
             "UPDATE replays SET fingerprints_state = NULL WHERE fingerprints_state = 0",
         }},
        {6,
         "ties in the order the uploads were taken",
         {
             // Each level counts the uploads it takes; a verified replay keeps
             // its place in that count, and a best score its replay's, so a tie
             // is listed in the order the uploads were taken (a second holds
             // many uploads, and a clock may go back).
             "ALTER TABLE level_uploads ADD COLUMN taken_count BIGINT NOT NULL DEFAULT 0",
             "ALTER TABLE replays ADD COLUMN taken_order BIGINT",
             "ALTER TABLE scores ADD COLUMN taken_order BIGINT NOT NULL DEFAULT 0",
             // The replays held so far take their places in the order they are
             // listed in now: by second, then by identity.
             "CREATE TABLE taken_places (replay_hash TEXT PRIMARY KEY, place BIGINT NOT NULL)",
             "INSERT INTO taken_places (replay_hash, place) SELECT replay_hash,"
             " ROW_NUMBER() OVER (PARTITION BY level_hash ORDER BY uploaded_at, replay_hash)"
             " FROM replays WHERE state = 1",
             "UPDATE replays SET taken_order ="
             " (SELECT place FROM taken_places t WHERE t.replay_hash = replays.replay_hash) WHERE state = 1",
             "UPDATE scores SET taken_order ="
             " COALESCE((SELECT place FROM taken_places t WHERE t.replay_hash = scores.replay_hash), 0)",
             "DROP TABLE taken_places",
             "INSERT INTO level_uploads (level_hash, last_at, taken_count)"
             " SELECT level_hash, MAX(uploaded_at), COUNT(*) FROM replays WHERE state = 1 GROUP BY level_hash"
             " ON CONFLICT (level_hash) DO UPDATE SET taken_count = excluded.taken_count",
             "DROP INDEX scores_by_time",
             "CREATE INDEX scores_by_time_taken ON scores(level_hash, time_ms, taken_order)",
         }},
        {7,
         "uploads held until their level's runs are filled in",
         {
             // replays.state 3: a verified upload on a level whose stored runs
             // the fill has yet to reach, held off the list (its bytes here,
             // apart from the served ones) until the fill judges it.
             // fingerprints_state 2: a run the fill could not play in its
             // current pass (each pass tries it once more).
             "CREATE TABLE held_uploads ("
             " replay_hash TEXT PRIMARY KEY REFERENCES replays(replay_hash),"
             " bytes BLOB NOT NULL)",
             "CREATE INDEX replays_unfilled ON replays(level_hash) WHERE state = 1 AND fingerprints_state IS NULL",
             "CREATE INDEX replays_held ON replays(level_hash, taken_order) WHERE state = 3",
         }},
        {8,
         "key changes of runs",
         {
             // A verified run's key changes (KeyChanges::encode), which the
             // copy rule aligns with an upload's; NULL until filled in.
             "ALTER TABLE replays ADD COLUMN key_changes BLOB",
             // Every run stored before is played again by the fill for its
             // key changes (its prints are filled in again alike); until
             // then its level's uploads are held.
             "UPDATE replays SET fingerprints_state = NULL WHERE state = 1",
         }},
        {9,
         "throttle rows end with their window",
         {
             // When a row's window ends, after which it counts as none and
             // is removed. The rows kept so far did not say how long their
             // window is: they are given a day, the longest any counter has.
             "ALTER TABLE throttles ADD COLUMN ends_at BIGINT NOT NULL DEFAULT 0",
             "UPDATE throttles SET ends_at = window_start + 86400",
             "CREATE INDEX throttles_by_end ON throttles(ends_at)",
         }},
        {10,
         "levels count what alters their held runs",
         {
             // Bumped whenever a run of the level becomes one an upload is
             // judged against other than by being taken (the fill fills it
             // in, a held upload is listed): an upload read the level's
             // runs before its write and judged them there, and under the
             // level's turn it learns from this whether that reading still
             // stands or must be done again.
             "ALTER TABLE level_uploads ADD COLUMN altered_count BIGINT NOT NULL DEFAULT 0",
         }},
        {11,
         "stored runs judged again, copies kept with their source",
         {
             // A run refused as a copy keeps the run it was made from and
             // that run's account, for the operator to read.
             "ALTER TABLE replays ADD COLUMN copies_replay TEXT",
             "ALTER TABLE replays ADD COLUMN copies_name_key TEXT",
             "CREATE INDEX replays_refused_copies ON replays(uploaded_at, replay_hash)"
             " WHERE state = 2 AND copies_replay IS NOT NULL",
             // Every stored run is played again by the fill and judged again
             // against the runs of its level taken before it, in the order
             // they were taken: a copy an older release listed is refused
             // then. Until its level is done, its uploads are held. The pass
             // over every row that sets them so is migration 12's (no store
             // opens a database before it has run): this one made the same
             // pass before it, for nothing, and a database that did ends the
             // same.
             "CREATE INDEX replays_unfilled_in_order ON replays(taken_order, uploaded_at, replay_hash)"
             " WHERE state = 1 AND fingerprints_state IS NULL",
         }},
        {12,
         "key changes read as the ship acted on them",
         {
             // The key changes kept so far are of the keys held, which
             // presses the ship ignores pad at will: each run is played
             // again by the fill for what its ship acted on, and until then
             // its level's uploads are held.
             "UPDATE replays SET key_changes = NULL, fingerprints_state = NULL WHERE state = 1",
         }},
        {13,
         "rows a client causes kept for a while",
         {
             // The second after which a row the list does not need is
             // removed (RunStore's *_KEPT_SECONDS); NULL: kept for good.
             // replays.state 4: a verified run that never beat its player's
             // best, kept as its identity only.
             "ALTER TABLE replays ADD COLUMN kept_until BIGINT",
             "CREATE INDEX replays_by_kept_until ON replays(kept_until) WHERE kept_until IS NOT NULL",
             // The uploads refused so far for other reasons than a copy go
             // an hour after; the copies stay (those the fill refused may
             // still be named by prints kept before).
             "UPDATE replays SET kept_until = uploaded_at + 3600 WHERE state = 2 AND copies_replay IS NULL",
         }},
        {14,
         "nothing kept of a run that nothing reads",
         {
             // The copy rule aligns key changes: no statement has read a
             // run's prints since, and every run kept them for good, the
             // bests a faster run superseded too (a row a print).
             "DROP TABLE run_fingerprints",
             // Nothing looks runs up by their player.
             "DROP INDEX replays_by_player",
         }},
        {15,
         "a level's runs yet to be read again, by their place",
         {
             // Asked under the level's turn for each run the fill judges
             // (whether one taken before it is still to be read): without
             // it, each asking went through every run of the level, so
             // reading a level of N runs again visited N x N rows while its
             // uploads waited.
             "CREATE INDEX replays_unread ON replays(level_hash, taken_order)"
             " WHERE state = 1 AND (fingerprints_state IS NULL OR fingerprints_state = 2)",
         }},
        {16,
         "a player's superseded bests past the cap go",
         {
             // Every best a player superseded stayed for good; a new best
             // now keeps his 8 newest (RunStore::SUPERSEDED_KEPT when this
             // was written) and removes the oldest past them. The bests
             // kept so far are cut to what a new best leaves, at once: they
             // have no time left to wait out, as a refused row has.
             "DELETE FROM replays WHERE replay_hash IN (SELECT replay_hash FROM (SELECT r.replay_hash,"
             " ROW_NUMBER() OVER (PARTITION BY r.level_hash, r.name_key"
             " ORDER BY COALESCE(r.taken_order, 0) DESC, r.time_ms, r.replay_hash) AS place FROM replays r"
             " WHERE r.state = 1 AND NOT EXISTS (SELECT 1 FROM replay_files f WHERE f.replay_hash = r.replay_hash)"
             " AND NOT EXISTS (SELECT 1 FROM scores s WHERE s.level_hash = r.level_hash AND s.name_key = r.name_key"
             " AND s.replay_hash = r.replay_hash)) ranked WHERE place > 8)",
         }},
        {17,
         "copies refused before their week was kept go a week after",
         {
             // Schema 13 gave the refusals kept so far their hour but left
             // the copies, which prints kept then could name; the prints went
             // with schema 14, and a copy refused since goes a week after
             // (RunStore::COPY_REFUSED_KEPT_SECONDS): so do these.
             "UPDATE replays SET kept_until = uploaded_at + 604800 WHERE state = 2 AND kept_until IS NULL",
         }},
        {18,
         "a level's runs read in the order they were taken",
         {
             // Every upload reads its level's listed runs, the first taken
             // first: by the level's index they were sorted each time, key
             // changes and all (some 35 ms of an upload at 10,000 runs of a
             // level on SQLite); this index has them in that order.
             "CREATE INDEX replays_in_order ON replays(level_hash, taken_order, replay_hash) WHERE state = 1",
         }},
        {19,
         "rows kept for a while bounded in all, shared by address",
         {
             // The client key (as the per-address bounds count it) of the
             // address whose request added a row kept for a while, or held an
             // upload; '' for rows the server made itself (the fill) or kept
             // before this was. Read only to bound what each address keeps.
             "ALTER TABLE replays ADD COLUMN kept_by TEXT",
             "UPDATE replays SET kept_by = '' WHERE kept_until IS NOT NULL",
             // Each address's oldest such row first, found without a scan.
             "CREATE INDEX replays_kept_by ON replays(kept_by, uploaded_at) WHERE kept_until IS NOT NULL",
             // How many of them each address holds, and all addresses: past
             // the total, the address holding the most gives its oldest.
             "CREATE TABLE kept_rows (kept_by TEXT PRIMARY KEY, row_count BIGINT NOT NULL)",
             "CREATE INDEX kept_rows_by_count ON kept_rows(row_count, kept_by)",
             "INSERT INTO kept_rows (kept_by, row_count) SELECT '', COUNT(*) FROM replays WHERE kept_until IS NOT NULL"
             " HAVING COUNT(*) > 0",
             // With the bound the server was started with (the last to
             // start, where instances share the database): 5 million when
             // this was written (RunStore::DEFAULT_KEPT_ROWS).
             "CREATE TABLE kept_total (id BIGINT PRIMARY KEY, row_count BIGINT NOT NULL, bound_rows BIGINT NOT NULL)",
             "INSERT INTO kept_total (id, row_count, bound_rows)"
             " SELECT 1, COUNT(*), 5000000 FROM replays WHERE kept_until IS NOT NULL",
         }},
        {20,
         "a write's rows found through indexes, whatever the tables hold",
         {
             // The write that lists a player's new best removes his oldest
             // superseded past the cap: through the level's index it walked
             // every listed run of the level (each write's cost grew with
             // what the level holds, 6,120 rows more an hour with 34
             // addresses improving on one level).
             "CREATE INDEX replays_of_player ON replays(level_hash, name_key) WHERE state = 1",
             // Each replay row removed (past its time, superseded, given
             // up past the bound in all) has the database check that no
             // score names it, and a refused stored run drops its score by
             // its replay: both walked every score without this.
             "CREATE INDEX scores_by_replay ON scores(replay_hash)",
         }},
    };
    return list;
}
