#include "pgconnection.h"

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "sqldialect.h"

namespace {

// Held while migrations run, so instances starting together apply each once
// (the key is "Vault" in ASCII).
const char* const MIGRATION_LOCK = "SELECT pg_advisory_xact_lock(371002272884)";

// Type identities of the columns the stores read (pg_type.h).
const Oid INT8 = 20, INT2 = 21, INT4 = 23;

int64_t bigEndian(const char* p, int length) {
    uint64_t v = 0;
    for (int i = 0; i < length; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    // Sign-extend the shorter integer types.
    if (length < 8 && length > 0 && (v >> (8 * length - 1)) & 1) v |= ~uint64_t(0) << (8 * length);
    return static_cast<int64_t>(v);
}

// libpq's messages run over several lines (a hint, the server's words): the
// log keeps one line per event.
std::string trimmed(const char* message) { return oneLine(message ? message : ""); }

}  // namespace

PgConnection::PgConnection(StoreLog l) : log(std::move(l)) {}

PgConnection::~PgConnection() {
    if (conn) PQfinish(conn);
}

std::unique_ptr<PgConnection> PgConnection::open(const std::string& url, StoreLog log, std::string& error) {
    // What comes before "dbname" is a default that the URL may override (its
    // "options" replace these whole).
    const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char* values[] = {"10", "vaultwing-server", "-c statement_timeout=60000", url.c_str(), nullptr};
    std::unique_ptr<PgConnection> c(new PgConnection(std::move(log)));
    c->conn = PQconnectdbParams(keys, values, 1);
    if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
        error = c->conn ? trimmed(PQerrorMessage(c->conn)) : "out of memory";
        return nullptr;
    }
    // The database's notices ("already exists, skipping") are not the log's business.
    PQsetNoticeProcessor(
        c->conn, [](void*, const char*) {}, nullptr);
    return c;
}

bool PgConnection::execute(const std::string& sql, const SqlParams& params, SqlRows* rows, std::string* tag) {
    const std::vector<SqlParams::Value>& given = params.values();
    // Integers go as text (PostgreSQL reads "-12" as whatever integer the
    // column is), bytes as binary, NULL as no value at all.
    std::vector<std::string> integers(given.size());
    std::vector<const char*> values(given.size(), nullptr);
    std::vector<int> lengths(given.size(), 0), formats(given.size(), 0);
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& data = given[i].kind == SqlParams::Kind::Integer
                                      ? (integers[i] = std::to_string(given[i].integer))
                                      : given[i].data;
        if (given[i].kind != SqlParams::Kind::Null) values[i] = data.data();
        lengths[i] = static_cast<int>(data.size());
        formats[i] = given[i].kind == SqlParams::Kind::Bytes ? 1 : 0;
    }
    PGresult* r = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), 1);
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    lastChanges = 0;
    if (!ok) {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        lastState = state ? state : "";
        // The primary message only: the detail may quote the values of a row.
        // Without a result (the connection is gone), libpq's own words.
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        lastMessage = trimmed(primary ? primary : PQerrorMessage(conn));
        // Lost races are run again, not reported.
        if (!lostRace())
            log("postgresql: " + lastMessage + (lastState.empty() ? "" : " (" + lastState + ")"));
        PQclear(r);
        return false;
    }
    lastChanges = std::strtoll(PQcmdTuples(r), nullptr, 10);
    if (tag) *tag = PQcmdStatus(r);
    if (rows) {
        const int columns = PQnfields(r);
        rows->reset(columns);
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < columns; ++col) {
                const char* p = PQgetvalue(r, row, col);
                const int n = PQgetlength(r, row, col);
                const Oid type = PQftype(r, col);
                if (PQgetisnull(r, row, col))
                    rows->add(std::string(), true);
                else if (type == INT8 || type == INT4 || type == INT2)
                    rows->add(std::to_string(bigEndian(p, n)));
                else
                    rows->add(std::string(p, static_cast<size_t>(n)));
            }
    }
    PQclear(r);
    return true;
}

bool PgConnection::run(const char* sql, const SqlParams& params, SqlRows* rows) {
    return execute(inDialect(SqlDialect::Postgres, sql), params, rows, nullptr);
}

bool PgConnection::begin() {
    lastState.clear();
    return execute("BEGIN", SqlParams(), nullptr, nullptr);
}

bool PgConnection::commit() {
    // A transaction that a failed statement aborted answers COMMIT with
    // success and the tag ROLLBACK: nothing was applied.
    std::string tag;
    if (!execute("COMMIT", SqlParams(), nullptr, &tag)) return false;
    if (tag == "COMMIT") return true;
    lastMessage = "the transaction was rolled back at COMMIT (" + tag + ")";
    log("postgresql: " + lastMessage);
    return false;
}

bool PgConnection::rollback() {
    if (PQtransactionStatus(conn) == PQTRANS_IDLE) return true;
    // A lost race stays told apart from the rollback's own result.
    const std::string state = lastState;
    execute("ROLLBACK", SqlParams(), nullptr, nullptr);
    lastState = state;
    return PQtransactionStatus(conn) == PQTRANS_IDLE;
}

bool PgConnection::lostRace() const { return lastState == "40001" || lastState == "40P01"; }

bool PgConnection::lockForMigration() { return execute(MIGRATION_LOCK, SqlParams(), nullptr, nullptr); }

bool PgConnection::reusable() {
    // A broken connection (the database restarted, a call was cut off in a
    // transaction) is closed, and the next call opens a new one.
    return PQstatus(conn) == CONNECTION_OK && rollback() && PQtransactionStatus(conn) == PQTRANS_IDLE;
}

std::string PgConnection::describe() const {
    return std::string("postgresql ") + PQuser(conn) + "@" + PQhost(conn) + ":" + PQport(conn) + "/" +
           PQdb(conn);
}
