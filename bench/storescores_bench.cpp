// LIBS: vw_server
// GetScores on a store with many levels: the scores of every level asked
// for in one query, against one query a level as before, on SQLite (a file in
// /tmp) and, given the URL of an empty database, on PostgreSQL. The store is
// filled with `players` best scores on each level; each figure is the median
// of five rounds.
//   storescores_bench [--levels 1000,5000,10000] [--players 10] [--postgres URL]
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_store.h"
#include "protocollimits.h"

namespace {

// Different n give different hashes, since the bytes of n go into the front of the digest. One
// number space serves three uses: levels count from 0, accounts from 1000000 and replays from
// 2000000, so at the default sizes no two of them share a hash.
MD5Hash levelHash(int n) {
    MD5Hash h;
    std::memcpy(h.digest, &n, sizeof n);
    h.digest[15] = 0x1e;
    return h;
}

// The fill as SQL both databases read: accounts, then each level's scores.
std::vector<std::string> fillStatements(int levels, int players) {
    // One statement an account, then two a level with all its players' rows in each: 1000 levels
    // and 10 players make 2010 statements.
    std::vector<std::string> out;
    for (int p = 0; p < players; ++p) {
        MD5Hash guid = levelHash(1000000 + p);
        out.push_back("INSERT INTO accounts VALUES ('P" + std::to_string(p) + "', '" + guid.getString() +
                      "', 'h', 100, 0, 0, 0, -1, -1, 0)");
    }
    for (int l = 0; l < levels; ++l) {
        std::string
            replays =
                "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, uploaded_at)"
                " VALUES ",
            scores = "INSERT INTO scores (level_hash, name_key, time_ms, replay_hash, achieved_at) VALUES ";
        const std::string level = levelHash(l).getString();
        for (int p = 0; p < players; ++p) {
            // l * players + p differs for each pair of level and player: with 10 players, level 3
            // and player 4 give 2000034.
            const std::string replay = levelHash(2000000 + l * players + p).getString();
            // Times lie from 5000 to 7999 ms and do not follow the player number, so the rows are
            // not stored best first: on level 0, players 0, 1 and 2 get 5000, 6919 and 5838.
            const std::string player = "'P" + std::to_string(p) + "'",
                              time = std::to_string(5000 + (p * 7919 + l) % 3000);
            replays += (p ? ", ('" : "('") + replay + "', " + player + ", '" + level + "', " + time +
                       ", 1, " + std::to_string(p) + ")";
            scores += (p ? ", ('" : "('") + level + "', " + player + ", " + time + ", '" + replay + "', " +
                      std::to_string(p) + ")";
        }
        out.push_back(replays);
        out.push_back(scores);
    }
    return out;
}

// Writes over a connection of its own and creates no tables, so the store must have been opened on
// the file first, as main does. One transaction holds the whole fill, which spares a commit for
// each insert; after the first failure the remaining statements are skipped.
bool fillSqlite(const std::string& file, int levels, int players) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& sql : fillStatements(levels, players))
        ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the connection, so it is read before the close.
    if (!ok) std::fprintf(stderr, "fill: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

bool fillPostgres(const std::string& url, int levels, int players) {
    PGconn* c = PQconnectdb(url.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    auto run = [&](const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        const bool good = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!good) std::fprintf(stderr, "fill: %s", PQerrorMessage(c));
        PQclear(r);
        return good;
    };
    ok = ok && run("BEGIN");
    for (const std::string& sql : fillStatements(levels, players)) ok = ok && run(sql);
    // ANALYZE comes after the commit so that the planner has statistics of the filled tables, not
    // of empty ones, when the queries are timed.
    ok = ok && run("COMMIT") && run("ANALYZE");
    PQfinish(c);
    return ok;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the work five times and takes the middle time, so one slow round, such as a first one on
// cold caches, does not set the figure: 9, 4, 5, 4 and 6 ms give 5. The first round that returns
// false ends it with -1.
template <class Work>
double median(Work work) {
    std::vector<double> rounds;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) return -1;
        rounds.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

void measure(const char* kind, ScoreStore& store, int levels) {
    std::vector<MD5Hash> asked;
    for (int l = 0; l < levels; ++l) asked.push_back(levelHash(l));
    const int perLevel = ProtocolLimits::MAX_SCORES_PER_LEVEL;
    size_t listed = 0;
    const double oneEach = median([&] {
        std::vector<StoredScore> s;
        // Set back in each round; otherwise the count would add up over the five rounds and could
        // not be compared with listedOnce.
        listed = 0;
        for (const MD5Hash& l : asked) {
            if (store.runs().bestScores(l, perLevel, s) != StoreStatus::Ok) return false;
            listed += s.size();
        }
        return true;
    });
    size_t listedOnce = 0;
    const double once = median([&] {
        std::vector<std::vector<StoredScore>> s;
        if (store.runs().bestScoresOfLevels(asked, perLevel, s) != StoreStatus::Ok) return false;
        listedOnce = 0;
        for (const auto& l : s) listedOnce += l.size();
        return true;
    });
    std::printf("%-10s %6d levels  one query a level %9.1f ms  one query %9.1f ms  (%zu and %zu scores)\n",
                kind, levels, oneEach, once, listed, listedOnce);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 5000, 10000};
    int players = 10;
    std::string postgres;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--levels") {
            sizes.clear();
            // Splits at the commas: in "1000,5000" the first pass finds the comma at 4 and goes on
            // from 5; the second finds none, takes the rest and ends the loop.
            for (size_t at = 0; at < v.size();) {
                size_t comma = v.find(',', at);
                sizes.push_back(std::atoi(v.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? v.size() : comma + 1;
            }
        } else if (a == "--players") {
            players = std::atoi(v.c_str());
        } else if (a == "--postgres") {
            postgres = v;
        }
    }
    // The tables are filled once, for the largest size. A smaller size asks for the first n levels
    // of those same tables, so by default 1000 levels are looked up among 10000.
    const int most = *std::max_element(sizes.begin(), sizes.end());
    const std::string folder = "/tmp/storescores_bench." + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    int status = 0;
    {
        const std::string file = folder + "/scores.sqlite";
        // Owned by this block, so the store is destroyed before its folder is removed below.
        std::unique_ptr<SqliteScoreStore> lite = benchstore::openSqlite(file);
        if (!lite || !fillSqlite(file, most, players)) {
            status = 1;
        } else {
            for (int n : sizes) measure("sqlite", *lite, n);
        }
    }
    if (!postgres.empty()) {
        std::unique_ptr<PgScoreStore> pg = benchstore::openPostgres(postgres);
        if (!pg || !fillPostgres(postgres, most, players)) {
            status = 1;
        } else {
            for (int n : sizes) measure("postgresql", *pg, n);
        }
    }
    std::filesystem::remove_all(folder);
    return status;
}
