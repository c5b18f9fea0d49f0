#pragma once
// PostgreSQL's schema: the same numbered migrations as SQLite's, with the same
// tables and columns, in PostgreSQL's dialect.
#include <string>
#include <vector>

#include "schemamigrations.h"
#include "sqldialect.h"

// Each migration of sqliteMigrations() under the same version and name, its
// statements translated (the byte column type is BYTEA there).
const std::vector<SchemaMigration>& postgresMigrations();
