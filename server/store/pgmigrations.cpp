#include "pgmigrations.h"

#include <deque>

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
