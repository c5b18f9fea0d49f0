#pragma once
// The server's settings: defaults, then the settings file ("server.ini" in the
// data folder, or --config), then the command line, each over the one before.
#include <string>
#include <vector>

#include "accountservice.h"
#include "httpfront.h"
#include "runstore.h"
#include "scoreservice.h"

struct DatabaseLocation {
    enum Kind { SQLITE, POSTGRESQL } kind = SQLITE;
    std::string path;  // SQLite: the file
    std::string url;   // as given
};

// "sqlite:PATH", "sqlite://PATH" (so "sqlite:///abs/file"), "postgresql://..."
// or "postgres://..."; false with a message for anything else.
bool parseDatabaseUrl(const std::string& url, DatabaseLocation& out, std::string& error);

// Replays verified at once unless the settings say otherwise.
int defaultVerifyThreads();

struct ServerSettings {
    std::string dataFolder;     // holds the database, server.ini and the operator's levels
    std::string configFile;     // empty: <dataFolder>/server.ini when it exists
    std::string databaseUrl;    // empty: the SQLite file <dataFolder>/scores.sqlite
    std::string levelsPackage = "data.dat";
    std::string levelsFolder;   // empty: <dataFolder>/levels
    bool levelsFolderIsDefault = false;
    // Half the processors, at least 2: uploads keep up with a few hundred
    // players syncing at once while the rest serve everything else.
    int verifyThreads = defaultVerifyThreads();
    HttpSettings http;
    AccountSettings accounts;
    ServiceSettings service;
    // The rows kept for a while (refused and unlisted identities, copies
    // refused) in all, of every address: RunStore::boundKeptRows.
    int64_t keptRows = RunStore::DEFAULT_KEPT_ROWS;
    bool fastPasswordHashing = false;
    // Fill in the fingerprints of runs stored before they were kept, then
    // exit, instead of serving.
    bool backfillFingerprintsOnly = false;
    // List the copies refused from this second on, then exit, instead of
    // serving (-1: serve).
    int64_t refusedCopiesSince = -1;
};

// $XDG_DATA_HOME/vaultwing-server, else ~/.local/share/vaultwing-server.
std::string defaultDataFolder();

// Reads the command line (argv without the program name) and the settings file.
// 0 when the server may start; otherwise `message` says why not (or holds the
// usage text, for --help, with the result 1).
int loadServerSettings(const std::vector<std::string>& args, ServerSettings& out, std::string& message);

// False, with a message naming both, when two settings contradict each other
// (a share above the total it is a share of, the longest replay allowed above
// what a sync may verify). loadServerSettings refuses such settings.
bool settingsAgree(const ServerSettings& settings, std::string& message);

// The settings file's text applied over `out`; false with a message for a bad value.
bool applySettingsText(const std::string& text, ServerSettings& out, std::string& message);

// A setting's value in `settings` as the settings file would give it
// ("[Section] key": `section` without its brackets); false for a key the file
// does not have.
bool settingValue(const ServerSettings& settings, const std::string& section, const std::string& key,
                  std::string& value);

extern const char* const SERVER_USAGE;
