/*
 * Builds the server's settings from defaults, a settings file and the command line, each
 * overriding the one before, and refuses values that are out of range or contradict each other.
 * loadServerSettings drives it: it scans the arguments to find the data folder and the settings
 * file, has applySettingsText read that file, then applies the arguments over it and fills in
 * paths left empty. Tables of accessors describe the file's settings by section and key, so
 * reading the file and settingValue share one definition. settingsAgree runs last, on the finished
 * values.
 */
#include "serversettings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "iniparse.h"
#include "messagebounds.h"

// Shown by --help and after an unknown option. It is plain text tied to nothing: a new option also
// needs its name in the scan of loadServerSettings and a line there that applies it, and a changed
// default has to be changed here by hand.
const char* const SERVER_USAGE =
    "usage: vaultwing-server [options]\n"
    "  --port N                 TCP port (default 8080; 0: one the system picks, printed)\n"
    "  --bind ADDRESS           address to listen on (default 0.0.0.0)\n"
    "  --data DIR               data folder: database, server.ini, extra levels\n"
    "                           (default $XDG_DATA_HOME/vaultwing-server)\n"
    "  --database URL           sqlite:PATH (default: DIR/scores.sqlite) or postgresql://USER@HOST:PORT/NAME\n"
    "  --levels-package PATH    the game's data package, data.dat (default ./data.dat)\n"
    "  --levels-folder DIR      levels the operator adds (default DIR/levels)\n"
    "  --config FILE            settings file (default DIR/server.ini when it exists)\n"
    "  --threads N              requests served at once (default 16)\n"
    "  --verify-threads N       replays verified at once (default: half the processors, at least 2)\n"
    "  --fast-password-hashing  the weakest password hashing: for tests only\n"
    "  --log-request-starts     also log when each request's body starts to arrive\n"
    "  --backfill-fingerprints  fill in the fingerprints of the runs stored before they were kept, then exit\n"
    "                           (a server also does it in the background at start-up)\n"
    "  --refused-copies SECOND  list the uploads refused as copies from SECOND (seconds since 1970) on,\n"
    "                           each with the run it copies, then exit\n";

// hardware_concurrency may return 0 when the count is unknown, and a single processor halves to 0
// too; the floor of 2 covers both. With 8 processors this gives 4, with 5 it gives 2.
int defaultVerifyThreads() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency() / 2)); }

namespace {

// Accepts text that is wholly one decimal number from low to high, both included. The parse must
// reach the end of the text, so "12x" and "0x10" are refused, and out keeps its value on failure.
bool toInt(const std::string& text, long long low, long long high, long long& out) {
    if (text.empty()) return false;
    // strtoll tells an overflow from a true limit value only through errno, and never clears it;
    // without this reset an older error would make a good number fail.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// A setting and where it goes: an int field with its bounds, and its value
// as the settings file gives it.
struct IntSetting {
    const char* section;
    const char* key;
    // In the unit the settings file uses, and checked before set is called, so that set can narrow
    // the number to an int field without loss.
    long long low, high;
    std::function<void(ServerSettings&, long long)> set;
    // Undoes set: it turns the field back into the file's unit, rounding down where the field
    // holds a finer value.
    std::function<long long(const ServerSettings&)> get;
};

// [Unlock] tierN: the tiers won that open tier N (-1: never).
IntSetting unlockTier(int tier) {
    // Indexed by tier without a check, so tier must be from 0 to UNLOCK_TIERS - 1; the assertion
    // ties the number of keys to that count.
    static const char* const keys[] = {"tier0", "tier1", "tier2", "tier3", "tier4", "tier5"};
    static_assert(sizeof keys / sizeof keys[0] == UNLOCK_TIERS, "a key for each tier");
    // The tier is captured by value because the lambdas live on in the settings table after this
    // call has returned.
    return {"Unlock", keys[tier], -1, 5,
            [tier](ServerSettings& s, long long v) { s.service.unlock.opensWith[tier] = int(v); },
            [tier](const ServerSettings& s) { return static_cast<long long>(s.service.unlock.opensWith[tier]); }};
}

// The whole-number settings, built on the first call and kept for the rest of the run. Where set
// scales the number (megabytes shifted by 20 bits, minutes times 3600 ticks), get has to scale it
// back by the same factor, or settingValue would report something other than what the file says.
const std::vector<IntSetting>& intSettings() {
    static const std::vector<IntSetting> list = {
        {"Server", "port", 0, 65535, [](ServerSettings& s, long long v) { s.http.port = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.port); }},
        {"Server", "threads", 1, 1024, [](ServerSettings& s, long long v) { s.http.threads = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.threads); }},
        {"Server", "maxconnections", 0, 1000000,
         [](ServerSettings& s, long long v) { s.http.maxConnections = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.maxConnections); }},
        {"Server", "connectionsperaddress", 1, 1000000,
         [](ServerSettings& s, long long v) { s.http.connectionsPerAddress = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.connectionsPerAddress); }},
        {"Server", "holdbackseconds", 1, 60, [](ServerSettings& s, long long v) { s.http.holdBackSeconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.holdBackSeconds); }},
        {"Server", "refusalpausemilliseconds", 0, 60000,
         [](ServerSettings& s, long long v) { s.http.refusalPauseMilliseconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.refusalPauseMilliseconds); }},
        {"Server", "headerseconds", 1, 3600, [](ServerSettings& s, long long v) { s.http.headerSeconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.headerSeconds); }},
        {"Server", "headerbytes", 1024, 1 << 20, [](ServerSettings& s, long long v) { s.http.headerBytes = size_t(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.headerBytes); }},
        {"Server", "writetimeoutseconds", 1, 3600,
         [](ServerSettings& s, long long v) { s.http.writeTimeoutSeconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.writeTimeoutSeconds); }},
        {"Server", "bodyseconds", 1, 3600, [](ServerSettings& s, long long v) { s.http.bodySeconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodySeconds); }},
        {"Server", "bodygraceseconds", 0, 3600,
         [](ServerSettings& s, long long v) { s.http.bodyGraceSeconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyGraceSeconds); }},
        {"Server", "bodyminbytespersecond", 0, 1 << 30,
         [](ServerSettings& s, long long v) { s.http.bodyMinBytesPerSecond = size_t(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyMinBytesPerSecond); }},
        {"Server", "bodysilenceseconds", 1, 3600,
         [](ServerSettings& s, long long v) { s.http.bodySilenceSeconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodySilenceSeconds); }},
        {"Server", "bodymegabytesinflight", 1, 65536,
         [](ServerSettings& s, long long v) { s.http.bodyBytesInFlight = size_t(v) << 20; },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyBytesInFlight >> 20); }},
        {"Server", "bodymegabytesperaddress", 1, 65536,
         [](ServerSettings& s, long long v) { s.http.bodyBytesPerAddress = size_t(v) << 20; },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyBytesPerAddress >> 20); }},
        {"Server", "smallbodymegabytes", 0, 65536,
         [](ServerSettings& s, long long v) { s.http.smallBodyReserve = size_t(v) << 20; },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.smallBodyReserve >> 20); }},
        // Each at least the largest reply, or that reply could never be sent.
        {"Server", "replymegabytesinflight", ProtocolLimits::MAX_REPLY_BYTES >> 20, 65536,
         [](ServerSettings& s, long long v) { s.http.replyBytesInFlight = size_t(v) << 20; },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.replyBytesInFlight >> 20); }},
        {"Server", "replymegabytesperaddress", ProtocolLimits::MAX_REPLY_BYTES >> 20, 65536,
         [](ServerSettings& s, long long v) { s.http.replyBytesPerAddress = size_t(v) << 20; },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.replyBytesPerAddress >> 20); }},
        {"Passwords", "opslimit", 1, 1000,
         [](ServerSettings& s, long long v) { s.accounts.passwords.opsLimit = static_cast<unsigned long long>(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.opsLimit); }},
        {"Passwords", "memlimitkilobytes", 8, 4 << 20,
         [](ServerSettings& s, long long v) { s.accounts.passwords.memLimit = size_t(v) << 10; },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.memLimit >> 10); }},
        {"Passwords", "atonce", 1, 256, [](ServerSettings& s, long long v) { s.accounts.passwords.atOnce = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.atOnce); }},
        {"Passwords", "waiting", 1, 100000,
         [](ServerSettings& s, long long v) { s.accounts.passwords.waiting = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.waiting); }},
        {"Passwords", "waitingperaddress", 0, 100000,
         [](ServerSettings& s, long long v) { s.accounts.passwords.waitingPerAddress = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.waitingPerAddress); }},
        {"Passwords", "waitmilliseconds", 100, 600000,
         [](ServerSettings& s, long long v) { s.accounts.passwords.waitMilliseconds = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.waitMilliseconds); }},
        {"Accounts", "tokensperaccount", 1, 1000,
         [](ServerSettings& s, long long v) { s.accounts.tokensPerAccount = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.tokensPerAccount); }},
        {"Accounts", "freefailures", 0, 1000, [](ServerSettings& s, long long v) { s.accounts.freeFailures = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.freeFailures); }},
        {"Accounts", "addressfreefailures", 0, 100000,
         [](ServerSettings& s, long long v) { s.accounts.addressFreeFailures = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.addressFreeFailures); }},
        {"Accounts", "maxwaitseconds", 0, 86400,
         [](ServerSettings& s, long long v) { s.accounts.maxWaitSeconds = v; },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.maxWaitSeconds); }},
        {"Accounts", "failurewindowseconds", 1, 30 * 86400,
         [](ServerSettings& s, long long v) { s.accounts.failureWindowSeconds = v; },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.failureWindowSeconds); }},
        {"Accounts", "peraddressperhour", 0, 1000000,
         [](ServerSettings& s, long long v) { s.accounts.accountsPerAddressPerHour = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.accountsPerAddressPerHour); }},
        {"Replays", "maxminutes", 1, 24 * 60,
         [](ServerSettings& s, long long v) {
             // One setting feeds two fields, which must change together: get reads only the ticks,
             // while bodyBoundsHoldTheLargestUpload computes with the bytes and names the minutes
             // from the ticks. 30 minutes give 30 * 3600 = 108000 ticks.
             s.service.maxReplayBytes = ProtocolLimits::replayBytesFor(v);
             s.service.maxReplayTicks = v * 3600;
         },
         [](const ServerSettings& s) { return static_cast<long long>(s.service.maxReplayTicks / 3600); }},
        {"Replays", "maxwantedpersync", 1, 10000,
         [](ServerSettings& s, long long v) { s.service.maxWantedPerSync = v; },
         [](const ServerSettings& s) { return static_cast<long long>(s.service.maxWantedPerSync); }},
        {"Replays", "refusalsperplayerperday", 0, 1000000,
         [](ServerSettings& s, long long v) { s.service.refusalsPerPlayerPerDay = v; },
         [](const ServerSettings& s) { return static_cast<long long>(s.service.refusalsPerPlayerPerDay); }},
        {"Replays", "verifythreads", 1, 256, [](ServerSettings& s, long long v) { s.verifyThreads = int(v); },
         [](const ServerSettings& s) { return static_cast<long long>(s.verifyThreads); }},
        {"Replays", "verifyminutespersync", 1, 1000000,
         [](ServerSettings& s, long long v) { s.service.verifyTicksPerRequest = v * 3600; },
         [](const ServerSettings& s) { return static_cast<long long>(s.service.verifyTicksPerRequest / 3600); }},
        {"Replays", "verifyminutesperaddressperhour", 1, 1000000,
         [](ServerSettings& s, long long v) { s.service.verifyTicksPerAddressPerHour = v * 3600; },
         [](const ServerSettings& s) { return static_cast<long long>(s.service.verifyTicksPerAddressPerHour / 3600); }},
        {"Replays", "keptrows", 1000, 1000000000LL, [](ServerSettings& s, long long v) { s.keptRows = v; },
         [](const ServerSettings& s) { return static_cast<long long>(s.keptRows); }},
        unlockTier(0), unlockTier(1), unlockTier(2), unlockTier(3), unlockTier(4), unlockTier(5),
    };
    return list;
}

// A setting given as text (an empty value leaves the default), and its field.
struct TextSetting {
    const char* section;
    const char* key;
    // Gives the field itself, so that one accessor serves both to write it in applySettingsText
    // and to read it in settingValue.
    std::function<std::string&(ServerSettings&)> field;
};

// The return type written on each lambda matters: without it the lambda would return a copy of the
// string and not the field. No entry carries a check of its own; applySettingsText looks at
// trustedproxy afterwards, and runServer hands the database URL to parseDatabaseUrl.
const std::vector<TextSetting>& textSettings() {
    static const std::vector<TextSetting> list = {
        {"Server", "bind", [](ServerSettings& s) -> std::string& { return s.http.bindAddress; }},
        {"Server", "trustedproxy", [](ServerSettings& s) -> std::string& { return s.http.trustedProxy; }},
        {"Server", "database", [](ServerSettings& s) -> std::string& { return s.databaseUrl; }},
        {"Levels", "package", [](ServerSettings& s) -> std::string& { return s.levelsPackage; }},
        {"Levels", "folder", [](ServerSettings& s) -> std::string& { return s.levelsFolder; }},
    };
    return list;
}

// Gives the bytes unchanged, line ends included. An empty file is a success with empty text; false
// means that the file did not open.
bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Tests by opening for reading, so a file that cannot be opened counts as absent.
bool fileExists(const std::string& path) {
    std::ifstream in(path);
    return static_cast<bool>(in);
}

// Two settings that must stand in an order: `lower` below `higher` (or at
// most equal to it with `equalAllowed`), else the server could never work as
// the operator meant (a share no request ever gets, a bound per address above
// the total it is a share of).
struct SettingOrder {
    // Names as the operator knows them, section included, since settingsAgree puts them into its
    // message as they stand.
    const char* lower;
    const char* higher;
    bool equalAllowed;
    // Both values must be in the same unit, the one the file uses: they are compared with each
    // other and printed beside the names.
    std::function<long long(const ServerSettings&)> lowerValue, higherValue;
    const char* why;
};

// The first pair is strict, since with 64 MiB in flight a reserve of 64 would leave 0 for uploads;
// in the others a share may equal its total. The two [Replays] pairs form a chain, maxminutes up
// to verifyminutespersync up to verifyminutesperaddressperhour, so the longest replay fits both
// budgets. With maxminutes 30, a verifyminutespersync of 20 is refused.
const std::vector<SettingOrder>& settingOrders() {
    static const std::vector<SettingOrder> list = {
        {"[Server] smallbodymegabytes", "[Server] bodymegabytesinflight", false,
         [](const ServerSettings& s) { return static_cast<long long>(s.http.smallBodyReserve >> 20); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyBytesInFlight >> 20); },
         "the share kept for small requests would leave no room for uploads"},
        {"[Server] bodymegabytesperaddress", "[Server] bodymegabytesinflight", true,
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyBytesPerAddress >> 20); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.bodyBytesInFlight >> 20); },
         "one address's share cannot be above the total"},
        {"[Server] connectionsperaddress", "[Server] maxconnections", true,
         [](const ServerSettings& s) { return static_cast<long long>(s.http.connectionsPerAddress); },
         [](const ServerSettings& s) { return static_cast<long long>(s.http.maxConnections); },
         "one address's share cannot be above the total"},
        {"[Passwords] waitingperaddress", "[Passwords] waiting", true,
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.waitingPerAddress); },
         [](const ServerSettings& s) { return static_cast<long long>(s.accounts.passwords.waiting); },
         "one address's share cannot be above the total"},
        {"[Replays] maxminutes", "[Replays] verifyminutespersync", true,
         [](const ServerSettings& s) { return static_cast<long long>(s.service.maxReplayTicks / 3600); },
         [](const ServerSettings& s) { return static_cast<long long>(s.service.verifyTicksPerRequest / 3600); },
         "the longest replay allowed would never be verified"},
        {"[Replays] verifyminutespersync", "[Replays] verifyminutesperaddressperhour", true,
         [](const ServerSettings& s) { return static_cast<long long>(s.service.verifyTicksPerRequest / 3600); },
         [](const ServerSettings& s) {
             return static_cast<long long>(s.service.verifyTicksPerAddressPerHour / 3600);
         },
         "one sync's share cannot be above the address's hour"},
    };
    return list;
}

// The body bounds against the largest upload the replay settings allow
// (every replay a sync asks for, each of the longest length): a bound below
// it would answer such an upload busy for every player, for good. Every other
// body is far below the least bound (1 MiB). False, with a message naming the
// bound and the replay settings, when it is below.
bool bodyBoundsHoldTheLargestUpload(const ServerSettings& s, std::string& message) {
    // In bytes, and worked out from both replay settings, so raising either of them can make a
    // body bound too small that was large enough before.
    const size_t largest =
        MessageBounds(s.service.maxWantedPerSync, s.service.maxReplayBytes).maxBody(Operation::SubmitReplays);
    const size_t mib = size_t(1) << 20;
    // The size is rounded up to whole MiB so that the number shown is enough room: an upload of
    // 10.5 MiB is shown as 11, where rounding down would suggest 10, which would be refused again.
    const std::string upload = "the largest upload, [Replays] maxwantedpersync (" +
                               std::to_string(s.service.maxWantedPerSync) + ") replays of [Replays] maxminutes (" +
                               std::to_string(s.service.maxReplayTicks / 3600) + ") (" +
                               std::to_string((largest + mib - 1) / mib) + " MiB)";
    const std::string why = ": such an upload would be answered busy for good (raise the bound or lower those)";
    // The share of one address is held against the upload alone; the reserve for small bodies
    // counts only in the total below.
    if (s.http.bodyBytesPerAddress < largest) {
        message = "contradictory settings: [Server] bodymegabytesperaddress (" +
                  std::to_string(s.http.bodyBytesPerAddress >> 20) + ") must hold " + upload + why;
        return false;
    }
    // The reserve is not open to uploads, so it is added to what they need: with 64 MiB in flight
    // and 8 reserved, an upload of 60 needs 68 and the settings are refused. It is a sum because a
    // difference in unsigned arithmetic would wrap if the reserve were the larger.
    if (s.http.bodyBytesInFlight < s.http.smallBodyReserve + largest) {
        message = "contradictory settings: [Server] bodymegabytesinflight (" +
                  std::to_string(s.http.bodyBytesInFlight >> 20) + ") less [Server] smallbodymegabytes (" +
                  std::to_string(s.http.smallBodyReserve >> 20) + ") must hold " + upload + why;
        return false;
    }
    return true;
}

}  // namespace

// Sorts the URL by its scheme and, for SQLite, cuts out the path. Nothing is opened, and a
// PostgreSQL URL goes on whole in out.url without a look at its host or name. out is reset first,
// so nothing of an earlier location survives; after a failure it holds the URL but no path.
bool parseDatabaseUrl(const std::string& url, DatabaseLocation& out, std::string& error) {
    out = DatabaseLocation();
    out.url = url;
    // For a URL shorter than the prefix, compare sees only what is there and gives a nonzero
    // result, so it is simply no match.
    auto startsWith = [&](const char* p) { return url.compare(0, std::string(p).size(), p) == 0; };
    if (startsWith("postgresql://") || startsWith("postgres://")) {
        out.kind = DatabaseLocation::POSTGRESQL;
        return true;
    }
    std::string rest;
    if (startsWith("sqlite://"))
        rest = url.substr(9);
    else if (startsWith("sqlite:"))
        rest = url.substr(7);
    else {
        error = "unknown database URL (sqlite:PATH or postgresql://...)";
        return false;
    }
    // A std::string can carry a NUL, at which a C string would end, so the path used could be
    // shorter than the one given.
    if (rest.empty() || rest.find('\0') != std::string::npos) {
        error = "the SQLite database URL names no file";
        return false;
    }
    out.kind = DatabaseLocation::SQLITE;
    out.path = rest;
    return true;
}

// XDG_DATA_HOME counts only when it is absolute, as the XDG rules ask: /srv/data gives
// /srv/data/vaultwing-server, while a relative value falls through to HOME. An unset or empty HOME
// gives a folder under the current directory, ./.local/share/vaultwing-server.
std::string defaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vaultwing-server";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share/vaultwing-server";
}

// Lays the file's settings over what out already holds; a setting the text leaves out keeps its
// value. They are stored one by one, so after a false return out may hold part of the file and is
// not to be used. Contradictions between settings are left to settingsAgree.
bool applySettingsText(const std::string& text, ServerSettings& out, std::string& message) {
    Qor::INIParse ini;
    ini.parse(text);
    // The table is walked, not the file, so a section or key that the table lacks is passed over
    // without an error.
    for (const IntSetting& s : intSettings()) {
        auto sec = ini.sections.find(s.section);
        if (sec == ini.sections.end()) continue;
        auto e = sec->second.find(s.key);
        if (e == sec->second.end()) continue;
        long long v;
        // A number that is present has to be good: port = 70000 is over 65535 and stops the load.
        // An empty value fails as well, unlike the text settings below, where it leaves the field
        // alone.
        if (!toInt(e->second.value, s.low, s.high, v)) {
            message = std::string("bad value for [") + s.section + "] " + s.key + ": " + e->second.value;
            return false;
        }
        s.set(out, v);
    }
    for (const TextSetting& s : textSettings()) {
        auto sec = ini.sections.find(s.section);
        if (sec == ini.sections.end()) continue;
        auto e = sec->second.find(s.key);
        if (e != sec->second.end() && !e->second.value.empty()) s.field(out) = e->second.value;
    }
    // Checked by parsing alone: the bytes are thrown away and the text is kept. inet_pton takes
    // numeric addresses only, so a host name is refused. Sixteen bytes hold the larger of the two
    // forms, IPv6.
    if (!out.http.trustedProxy.empty()) {
        // Compared with the peer's address as the system gives it.
        unsigned char any[16];
        const std::string& p = out.http.trustedProxy;
        if (inet_pton(AF_INET, p.c_str(), any) != 1 && inet_pton(AF_INET6, p.c_str(), any) != 1) {
            message = "bad value for [Server] trustedproxy: " + p + " (an IPv4 or IPv6 address)";
            return false;
        }
    }
    return true;
}

// Looks a setting up by section and key, matched exactly, and gives it as text in the file's unit:
// a bodyBytesInFlight of 67108864 reads as 64 for bodymegabytesinflight. On false, value is left
// as it was.
bool settingValue(const ServerSettings& settings, const std::string& section, const std::string& key,
                  std::string& value) {
    for (const IntSetting& s : intSettings()) {
        if (section != s.section || key != s.key) continue;
        if (!s.get) return false;
        value = std::to_string(s.get(settings));
        return true;
    }
    for (const TextSetting& s : textSettings()) {
        if (section != s.section || key != s.key) continue;
        // The accessor wants settings it may change, so reading through it takes a copy of the
        // const ones.
        ServerSettings copy = settings;
        value = s.field(copy);
        return true;
    }
    return false;
}

// Returns 0 with out complete, 1 with the usage text in message for --help, or 2 with the reason
// in message. out comes in holding the defaults, as a setting that neither source names keeps its
// value. After a 2 it may be partly filled.
int loadServerSettings(const std::vector<std::string>& args, ServerSettings& out, std::string& message) {
    // The command line first, to find the data folder and the settings file;
    // its values are applied again over the file's.
    std::vector<std::pair<std::string, std::string>> given;
    // The first --help or mistake ends the scan, and nothing is written to out until each option
    // is known and has its value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            message = SERVER_USAGE;
            return 1;
        }
        if (a == "--fast-password-hashing" || a == "--log-request-starts" || a == "--backfill-fingerprints") {
            given.emplace_back(a, "");
            continue;
        }
        // A name listed here passes the scan; without a line for it in one of the two loops below,
        // it would be accepted and have no effect.
        static const char* const withValue[] = {"--port", "--bind", "--data", "--database", "--levels-package",
                                                "--levels-folder", "--config", "--threads", "--verify-threads",
                                                "--refused-copies"};
        bool known = false;
        for (const char* w : withValue) known = known || a == w;
        if (!known) {
            message = "unknown option " + a + "\n" + SERVER_USAGE;
            return 2;
        }
        if (i + 1 >= args.size()) {
            message = a + " needs a value";
            return 2;
        }
        // The next argument is the value whatever it looks like: in "--bind --port", --bind gets
        // the text --port.
        given.emplace_back(a, args[++i]);
    }
    // These two decide which settings file is read, so they cannot wait for the second pass. A
    // repeated option counts with its last value, here and below.
    for (const auto& g : given) {
        if (g.first == "--data") out.dataFolder = g.second;
        if (g.first == "--config") out.configFile = g.second;
    }
    // Settled before the file is read, because the file's default place is inside this folder; no
    // key in the settings tables can move it.
    if (out.dataFolder.empty()) out.dataFolder = defaultDataFolder();
    std::string config = out.configFile.empty() ? out.dataFolder + "/server.ini" : out.configFile;
    // A file named with --config has to be readable, or the load fails; server.ini in the data
    // folder is optional and is skipped when absent.
    if (!out.configFile.empty() || fileExists(config)) {
        std::string text;
        if (!readWhole(config, text)) {
            message = "cannot read the settings file " + config;
            return 2;
        }
        if (!applySettingsText(text, out, message)) return 2;
    }
    // With port = 9000 in the file and --port 8081 given, the server gets 8081. --data and
    // --config match nothing in this loop, as they have done their work.
    for (const auto& g : given) {
        long long v = 0;
        const std::string& k = g.first;
        if (k == "--port" || k == "--threads" || k == "--verify-threads") {
            // Port 0 is allowed because it asks the system for a free port; a thread count of 0
            // would leave nothing to do the work, so those start at 1.
            if (!toInt(g.second, k == "--port" ? 0 : 1, k == "--port" ? 65535 : 1024, v)) {
                message = "bad value for " + k + ": " + g.second;
                return 2;
            }
            if (k == "--port") out.http.port = int(v);
            if (k == "--threads") out.http.threads = int(v);
            if (k == "--verify-threads") out.verifyThreads = int(v);
        }
        if (k == "--refused-copies") {
            // A negative second is refused because runServer takes a refusedCopiesSince below 0 to
            // mean that no listing was asked for; 0 is a real start.
            if (!toInt(g.second, 0, INT64_MAX, v)) {
                message = "bad value for " + k + ": " + g.second;
                return 2;
            }
            out.refusedCopiesSince = v;
        }
        if (k == "--bind") out.http.bindAddress = g.second;
        if (k == "--database") out.databaseUrl = g.second;
        if (k == "--levels-package") out.levelsPackage = g.second;
        if (k == "--levels-folder") out.levelsFolder = g.second;
        if (k == "--fast-password-hashing") out.fastPasswordHashing = true;
        if (k == "--log-request-starts") out.http.logRequestStarts = true;
        if (k == "--backfill-fingerprints") out.backfillFingerprintsOnly = true;
    }
    // Done after both sources, so it wins over opslimit and memlimitkilobytes from the file. Only
    // the cost of one hash changes; atonce, waiting and the other limits stay as configured.
    if (out.fastPasswordHashing) {
        PasswordSettings fast = PasswordSettings::fastForTests();
        out.accounts.passwords.opsLimit = fast.opsLimit;
        out.accounts.passwords.memLimit = fast.memLimit;
    }
    // Filled in only now, as the file or the command line may have named a folder. The flag tells
    // runServer to create this one; a folder the operator named is not created there.
    if (out.levelsFolder.empty()) {
        out.levelsFolder = out.dataFolder + "/levels";
        out.levelsFolderIsDefault = true;
    }
    // Written as a URL so that the default goes through parseDatabaseUrl like a given one:
    // /srv/data becomes sqlite:/srv/data/scores.sqlite, whose path is /srv/data/scores.sqlite.
    if (out.databaseUrl.empty()) out.databaseUrl = "sqlite:" + out.dataFolder + "/scores.sqlite";
    // Checked on the final values, since a file that changes one setting can contradict another
    // that kept its default.
    return settingsAgree(out, message) ? 0 : 2;
}

// Stops at the first contradiction, so message names one problem even when there are several. The
// settings are only read, never adjusted to fit.
bool settingsAgree(const ServerSettings& s, std::string& message) {
    for (const SettingOrder& o : settingOrders()) {
        // A waitingperaddress of 50 with waiting 20 is refused and both numbers are reported; 20
        // with 20 passes, because that pair allows equality.
        const long long low = o.lowerValue(s), high = o.higherValue(s);
        // No setting gives a total of none: such a total is left for the
        // server to size at start, and cannot be compared here.
        if (high <= 0 || low < high || (o.equalAllowed && low == high)) continue;
        message = std::string("contradictory settings: ") + o.lower + " (" + std::to_string(low) + ") must be " +
                  (o.equalAllowed ? "at most " : "below ") + o.higher + " (" + std::to_string(high) + "): " + o.why;
        return false;
    }
    // Outside the table because it weighs the body bounds against a size worked out from two other
    // settings, which a pair of values cannot express.
    return bodyBoundsHoldTheLargestUpload(s, message);
}
