/*
 * Names the SQL texts that store code hands to a connection's run call. Parameters are bound in
 * the order the caller adds them and result columns are read by position, so reordering either in
 * a statement must be matched wherever it is run. The members are only declared here; each needs
 * exactly one definition in a source file.
 */
#pragma once
// Every statement the score store runs, written once in the shared SQL of
// sqldialect.h: SQLite and PostgreSQL run these very texts.
struct StoreStatements {
    static const char* const ACCOUNT_INSERT;
    static const char* const ACCOUNT_FIND;
    static const char* const ACCOUNT_LOCK;
    static const char* const ACCOUNT_SET_PASSWORD;
    static const char* const ACCOUNT_RAISE_UNLOCKED;
    static const char* const TOKEN_INSERT;
    static const char* const TOKEN_TRIM;
    static const char* const TOKEN_ACCOUNT;
    static const char* const REPLAYS_HELD;
    // Takes the replay's hash as its one parameter. The row count is the answer: with unlessHeld,
    // beforeWrite treats any row as held and skips reading the level's runs.
    static const char* const REPLAY_HELD;
    static const char* const REPLAY_INSERT_VERIFIED;
    static const char* const REPLAY_INSERT_REFUSED;
    static const char* const REPLAY_FILE_INSERT;
    static const char* const REPLAY_FILE_DELETE;
    static const char* const REPLAY_FILE_SIZES;
    static const char* const REPLAY_FILES_BYTES;
    static const char* const LEVEL_LOCK;
    static const char* const COPY_HOLDER;
    static const char* const FINGERPRINTS_INSERT;
    static const char* const FINGERPRINTS_SET;
    static const char* const RUNS_UNPRINTED;
    static const char* const SCORE_OF_PLAYER;
    static const char* const SCORE_UPSERT;
    static const char* const SCORES_BEST;
    static const char* const SCORES_BEST_OF_LEVELS;
    static const char* const LEVELS_WON;
    static const char* const THROTTLE_BUMP;
    static const char* const THROTTLE_READ;
    static const char* const THROTTLE_CLEAR;
    static const char* const THROTTLE_MAKE;
    static const char* const THROTTLE_CHARGE;
    static const char* const THROTTLE_PRUNE;
    static const char* const MIGRATION_APPLIED;
    static const char* const MIGRATION_RECORD;
    static const char* const SCHEMA_VERSION;
};
