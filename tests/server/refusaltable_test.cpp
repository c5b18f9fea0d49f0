// The table of refusals held to what it stands for: the server's sources make
// no refusal of their own (each names its row), the operator's page of
// refusals (docs/refusals.md) lists every row with its settings and reply, and each row's log line is one the
// log summarizes by kind.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "logsummary.h"
#include "shown_serverini.h"
#include "refusals.h"
#include "requestcontext.h"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(VW_TEST_DATA_DIR) / ".." / "..";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A row's line, as the table of refusals in docs/refusals.md writes it.
std::string pageLine(const RefusalRow& row) {
    const std::string settings = row.settings[0] ? row.settings : "-";
    return "| " + settings + " | " + refusalReply(row) + " | `" + refusalLogText(row) + "` |";
}

// "[Section] a, b": the section and its keys.
void settingsOf(const RefusalRow& row, std::string& section, std::vector<std::string>& keys) {
    const std::string text = row.settings;
    section.clear();
    keys.clear();
    if (text.empty()) return;
    const size_t close = text.find(']');
    section = text.substr(0, close + 1);
    std::istringstream rest(text.substr(close + 1));
    for (std::string key; std::getline(rest, key, ',');) {
        key.erase(0, key.find_first_not_of(' '));
        keys.push_back(key);
    }
}

// A source's code without its comments, and its string literals apart.
void splitSource(const std::string& text, std::string& code, std::vector<std::string>& literals) {
    code.clear();
    literals.clear();
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i);
            if (i == std::string::npos) break;
            i += 2;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i++];
            std::string literal;
            while (i < text.size() && text[i] != quote) {
                if (text[i] == '\\' && i + 1 < text.size()) literal += text[i++];
                literal += text[i++];
            }
            ++i;
            if (quote == '"') literals.push_back(literal);
            code += ' ';
        } else {
            code += text[i++];
        }
    }
}

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of `code` (identifiers and numbers, whole: 0.428 is one).
std::vector<std::string> wordsOf(const std::string& code) {
    std::vector<std::string> words;
    for (size_t i = 0; i < code.size();) {
        if (!wordChar(code[i])) {
            ++i;
            continue;
        }
        const bool number = std::isdigit(static_cast<unsigned char>(code[i]));
        size_t end = i;
        while (end < code.size() && (wordChar(code[end]) || (number && code[end] == '.'))) ++end;
        words.push_back(code.substr(i, end - i));
        i = end;
    }
    return words;
}

// An HTTP error status a refusal would answer: 4xx, or 503 (500 is a fault).
bool errorStatus(const std::string& word) {
    return word == "503" || (word.size() == 3 && word[0] == '4' && std::isdigit(static_cast<unsigned char>(word[1])) &&
                             std::isdigit(static_cast<unsigned char>(word[2])));
}

// The same statuses by the names Beast's http::status gives them.
const std::set<std::string>& errorStatusNames() {
    static const std::set<std::string> names = {
        "bad_request", "unauthorized", "payment_required", "forbidden", "not_found", "method_not_allowed",
        "not_acceptable", "proxy_authentication_required", "request_timeout", "conflict", "gone",
        "length_required", "precondition_failed", "payload_too_large", "uri_too_long", "unsupported_media_type",
        "range_not_satisfiable", "expectation_failed", "misdirected_request", "unprocessable_entity", "locked",
        "failed_dependency", "upgrade_required", "precondition_required", "too_many_requests",
        "request_header_fields_too_large", "connection_closed_without_response", "unavailable_for_legal_reasons",
        "client_closed_request", "service_unavailable"};
    return names;
}

// The error statuses `code` answers: by number, or by name as a member of
// a status enumeration ("status::too_many_requests", however qualified).
std::vector<std::string> statusesIn(const std::string& code) {
    std::vector<std::string> statuses;
    for (const std::string& word : wordsOf(code))
        if (errorStatus(word)) statuses.push_back(word);
    static const std::regex named(R"(\bstatus\s*::\s*(\w+))");
    for (std::sregex_iterator m(code.begin(), code.end(), named), end; m != end; ++m)
        if (errorStatusNames().count((*m)[1])) statuses.push_back((*m)[1]);
    return statuses;
}

// The rows `code` refuses by ("Refusal::Name"). A declaration's initializer
// ("Refusal refusal = Refusal::MalformedHead;", a member's default or an
// argument's) refuses nothing: it stands for a row until one is chosen.
std::vector<std::string> rowsRefusedBy(const std::string& code) {
    std::vector<std::string> rows;
    static const std::regex site(R"((\bRefusal\s+\w+\s*[={]\s*)?\bRefusal\s*::\s*(\w+))");
    for (std::sregex_iterator m(code.begin(), code.end(), site), end; m != end; ++m)
        if (!(*m)[1].matched) rows.push_back((*m)[2]);
    return rows;
}

TEST(RefusalTable, RowsFollowTheirEnumerationAndTellKindsApart) {
    const std::vector<RefusalRow>& rows = refusalRows();
    std::set<std::string> names, logTexts;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RefusalRow& row = rows[i];
        EXPECT_EQ(static_cast<size_t>(row.refusal), i) << row.name;
        EXPECT_EQ(&refusalRow(row.refusal), &row) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(logTexts.insert(refusalLogText(row)).second) << row.name << ": another row logs the same";
        const std::string words = row.words;
        EXPECT_FALSE(words.empty()) << row.name;
        EXPECT_EQ(words.find('#'), words.rfind('#')) << row.name << ": one number at most";
        switch (row.answer) {
            case RefusalAnswer::Closed:
                EXPECT_EQ(row.status, 0) << row.name;
                break;
            case RefusalAnswer::Status:
                EXPECT_TRUE(row.status >= 400 && row.status < 600) << row.name;
                break;
            case RefusalAnswer::Login:
            case RefusalAnswer::Upload:
                EXPECT_EQ(row.status, 200) << row.name;
                break;
        }
    }
    EXPECT_EQ(refusalWords(Refusal::HeldAndClosed, 2), "held 2 s and closed, too many connections from this address");
    EXPECT_EQ(refusalResult(Refusal::LoginWaitedTooLong, 60000),
              "code 4 (busy: waited 60000 ms for the password hasher)");
    EXPECT_EQ(refusalResult(Refusal::TooManyBodies), "busy: too many bodies being received");
}

// The operator's page of refusals lists exactly the table's rows, and every
// setting a row names is one the page of settings explains.
TEST(RefusalTable, TheOperatorsPageListsEveryRowAndItsSettings) {
    const std::string readme = readFile(ROOT / "docs" / "refusals.md");
    const size_t section = readme.find("# Who is refused, and what they are told");
    ASSERT_NE(section, std::string::npos) << "docs/refusals.md lacks its table of refusals";
    const size_t end = readme.find("\n#", section + 1);
    std::set<std::string> listed;
    std::istringstream lines(readme.substr(section, end - section));
    bool header = true;  // the table's first line names its columns
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 2, "| ") != 0) continue;
        if (!header) listed.insert(line);
        header = false;
    }
    std::set<std::string> rows;
    for (const RefusalRow& row : refusalRows()) {
        rows.insert(pageLine(row));
        EXPECT_EQ(listed.count(pageLine(row)), 1u) << row.name << ": docs/refusals.md lacks\n" << pageLine(row);
    }
    for (const std::string& line : listed) EXPECT_EQ(rows.count(line), 1u) << "docs/refusals.md lists no row's\n" << line;

    const auto ini = vwtest::shownServerIni("docs/server-settings.md");
    for (const RefusalRow& row : refusalRows()) {
        std::string sectionName;
        std::vector<std::string> named;
        settingsOf(row, sectionName, named);
        if (named.empty()) continue;
        // "[Server]": the section's name is within the brackets.
        const auto section = ini.find(sectionName.substr(1, sectionName.size() - 2));
        for (const std::string& key : named)
            EXPECT_TRUE(section != ini.end() && section->second.count(key))
                << row.name << ": docs/server-settings.md lacks " << sectionName << " " << key;
    }
}

// A flood of any refusal is summarized, not written line by line: each
// row's line, made by what makes the server's lines, is a refusal to the log.
TEST(RefusalTable, EveryRowsLogLineIsSummarizedByKind) {
    for (const RefusalRow& row : refusalRows()) {
        RequestContext request("192.0.2.1");
        std::vector<std::string> lines;
        switch (row.answer) {
            case RefusalAnswer::Closed:
                // Closed before it was taken in, or closed as a request.
                lines.push_back(RequestContext::unservedLine(request.address, refusalWords(row.refusal, 2)));
                request.result = refusalWords(row.refusal, 2);
                lines.push_back(request.logLine());
                break;
            case RefusalAnswer::Status:
            case RefusalAnswer::Login:
                request.operation = "GetScores";
                request.status = row.status;
                request.result = refusalResult(row.refusal, 2);
                lines.push_back(request.logLine());
                break;
            case RefusalAnswer::Upload:
                lines.push_back(
                    request.lineAbout("SubmitReplays", "replay 0a1b of Ann " + refusalWords(row.refusal)));
                break;
        }
        for (const std::string& line : lines) {
            std::string address, kind;
            EXPECT_TRUE(LogSummary::refusalOf(line, address, kind)) << row.name << ": " << line;
            EXPECT_EQ(address, "192.0.2.1") << row.name;
        }
    }
}

// What a refusal written outside the table looks like: an HTTP error status
// in code, a reply's words as a literal (a row's, or any lane's "busy:"). And
// a row no code names refuses nothing.
TEST(RefusalTable, NoRefusalIsMadeOutsideTheTable) {
    std::set<std::string> rowWords;
    for (const RefusalRow& row : refusalRows()) {
        std::istringstream parts(row.words);
        for (std::string part; std::getline(parts, part, '#');)
            if (part.size() >= 10 || part == row.words) rowWords.insert(part);
    }
    std::map<std::string, int> named;
    int sources = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ROOT / "server")) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        if (path.stem() == "refusals") continue;
        ++sources;
        const std::string where = path.lexically_relative(ROOT).string();
        std::string code;
        std::vector<std::string> literals;
        splitSource(readFile(path), code, literals);
        for (const std::string& status : statusesIn(code))
            ADD_FAILURE() << where << ": status " << status << " outside the table";
        for (const std::string& row : rowsRefusedBy(code)) ++named[row];
        for (const std::string& literal : literals) {
            EXPECT_EQ(literal.find("busy:"), std::string::npos) << where << ": \"" << literal << "\" outside the table";
            EXPECT_EQ(rowWords.count(literal), 0u) << where << ": a row's words, \"" << literal << "\", outside the table";
        }
    }
    EXPECT_GT(sources, 50) << "the server's sources were not found under " << ROOT;
    // A row no code refuses by is one the server cannot make: the page of refusals
    // would promise operators a refusal that never comes.
    for (const RefusalRow& row : refusalRows()) EXPECT_GT(named[row.name], 0) << row.name << ": no code refuses by it";
}

// The scan itself: it sees a status and words in code, never in comments,
// only a whole number that is an error status or an error status's name as
// a status, and a row refused by, not a row a declaration starts from.
TEST(RefusalTable, TheScanSeesCodeNotComments) {
    std::string code;
    std::vector<std::string> literals;
    splitSource("int a = 503; // 404 \"busy\"\n/* 413 */ f(\"it's \\\"busy\\\"\", 'x', 4096, 500, x411, 0.428, 429);\n"
                "r.result(http::status::too_many_requests); r.result(status :: bad_request);\n"
                "r.result(http::status::internal_server_error); bool gone = locked; // status::conflict\n",
                code, literals);
    EXPECT_EQ(statusesIn(code), (std::vector<std::string>{"503", "429", "too_many_requests", "bad_request"}));
    ASSERT_EQ(literals.size(), 1u);
    EXPECT_EQ(literals[0], "it's \\\"busy\\\"");

    splitSource("struct V { Refusal refusal = Refusal::MalformedHead; Refusal other{Refusal::BodyTooLarge}; };\n"
                "void f(Refusal r = Refusal::HeadersTooLarge);\n"
                "v.refusal = Refusal::NoSuchOperation; refuse(Refusal :: BodySilent); return Refusal::ClosedAtStop;",
                code, literals);
    EXPECT_EQ(rowsRefusedBy(code), (std::vector<std::string>{"NoSuchOperation", "BodySilent", "ClosedAtStop"}));
}

}  // namespace
