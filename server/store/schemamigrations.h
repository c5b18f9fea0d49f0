#pragma once
// The database schema as numbered migrations, applied in order at start-up;
// the table schema_migrations records the versions a database has. A shipped
// migration is never edited: a change is a new entry at the end. (A statement
// whose work a later migration always does again may go: every database ends
// the same.)
//
// Every store keeps the same versions with the same tables and columns, written
// in its own dialect. The SQL here keeps to what SQLite and PostgreSQL share
// (TEXT, BIGINT, primary and unique keys, INSERT ... ON CONFLICT); the one
// difference is the byte column, BLOB here and BYTEA in PostgreSQL.
//
// Identities (levels, replays, player GUIDs) are stored as 32 upper-case
// hexadecimal digits, times as seconds since 1970, durations in milliseconds.
#include <string>
#include <vector>

struct SchemaMigration {
    int version;
    const char* name;
    std::vector<const char*> statements;
};

// Creates the table of applied versions when it is missing.
extern const char* const SCHEMA_MIGRATIONS_TABLE;

// SQLite's schema, oldest first.
const std::vector<SchemaMigration>& sqliteMigrations();
