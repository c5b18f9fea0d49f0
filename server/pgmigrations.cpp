#include "pgmigrations.h"

#include <cctype>
#include <deque>

namespace {

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string postgresDialect(const std::string& sql) {
    // The schema keeps to what both databases share; the byte column is the
    // one word that differs. Only a whole word is replaced, so a name that
    // merely contains it stays as it is.
    static const std::string from = "BLOB", to = "BYTEA";
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = sql.find(from, at)) != std::string::npos; at = hit + from.size()) {
        const bool whole = (hit == 0 || !wordChar(sql[hit - 1])) &&
                           (hit + from.size() == sql.size() || !wordChar(sql[hit + from.size()]));
        out.append(sql, at, hit - at).append(whole ? to : from);
    }
    return out.append(sql, at, std::string::npos);
}

const std::vector<SchemaMigration>& postgresMigrations() {
    static const std::vector<SchemaMigration> list = [] {
        // The translated texts live as long as the list that points into them.
        static std::deque<std::string> texts;
        std::vector<SchemaMigration> out;
        for (const SchemaMigration& m : sqliteMigrations()) {
            SchemaMigration t{m.version, m.name, {}};
            for (const char* sql : m.statements) {
                texts.push_back(postgresDialect(sql));
                t.statements.push_back(texts.back().c_str());
            }
            out.push_back(t);
        }
        return out;
    }();
    return list;
}
