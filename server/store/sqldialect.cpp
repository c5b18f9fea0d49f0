#include "sqldialect.h"

#include <cctype>

namespace {

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool wholeWordAt(const std::string& sql, size_t at, size_t length) {
    return (at == 0 || !wordChar(sql[at - 1])) && (at + length == sql.size() || !wordChar(sql[at + length]));
}

// Every whole-word `from` replaced with `to`; a name that merely contains it
// stays as it is.
std::string replaceWord(const std::string& sql, const std::string& from, const std::string& to) {
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = sql.find(from, at)) != std::string::npos; at = hit + from.size())
        out.append(sql, at, hit - at).append(wholeWordAt(sql, hit, from.size()) ? to : from);
    return out.append(sql, at, std::string::npos);
}

}  // namespace

std::string postgresDialect(const std::string& sql) {
    std::string out = replaceWord(replaceWord(sql, "BLOB", "BYTEA"), "json_each", "json_array_elements_text");
    // ?N is $N there; the shared statements hold no literal question mark.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == '?' && std::isdigit(static_cast<unsigned char>(out[i + 1]))) out[i] = '$';
    return out;
}

std::string inDialect(SqlDialect dialect, const std::string& sql) {
    if (dialect == SqlDialect::Postgres) return postgresDialect(sql);
    return replaceWord(sql, "FOR UPDATE", "");
}
