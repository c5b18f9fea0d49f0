#pragma once
// The stores' SQL is written once, in the words SQLite and PostgreSQL share,
// and put into each database's dialect here, so the two stores run the very
// same statements and cannot drift apart.
//
// What the shared text may use beyond what both databases read alike:
// - numbered parameters ?1, ?2 ... (one number may stand in several places);
// - BLOB for the byte column;
// - json_each(?N) over a JSON array, read through its column `value`, for a
//   list of values bound as one parameter;
// - FOR UPDATE after a SELECT that must hold its rows until the commit
//   (SQLite's write transaction already holds the whole database).
#include <string>

enum class SqlDialect { Sqlite, Postgres };

std::string inDialect(SqlDialect dialect, const std::string& sharedSql);
// PostgreSQL's form of one shared statement (the schema migrations and tests).
std::string postgresDialect(const std::string& sharedSql);
