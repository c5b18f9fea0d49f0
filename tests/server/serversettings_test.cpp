// The server's settings: database URLs, and the command line over the
// settings file over the defaults.
#include <cstdlib>

#include "addressbudget.h"
#include "messagebounds.h"
#include "shown_serverini.h"
#include "serversettings.h"
#include "temp_dir_test.h"

namespace {

TEST(ServerSettingsTest, DatabaseUrls) {
    struct Case {
        const char* url;
        bool ok;
        DatabaseLocation::Kind kind;
        const char* path;
    } cases[] = {
        {"sqlite:/srv/scores.sqlite", true, DatabaseLocation::SQLITE, "/srv/scores.sqlite"},
        {"sqlite:///srv/scores.sqlite", true, DatabaseLocation::SQLITE, "/srv/scores.sqlite"},
        {"sqlite:relative.db", true, DatabaseLocation::SQLITE, "relative.db"},
        {"postgresql://user@host/scores", true, DatabaseLocation::POSTGRESQL, ""},
        {"postgres://host/scores", true, DatabaseLocation::POSTGRESQL, ""},
        {"sqlite:", false, DatabaseLocation::SQLITE, ""},
        {"mysql://host/db", false, DatabaseLocation::SQLITE, ""},
        {"/plain/path", false, DatabaseLocation::SQLITE, ""},
    };
    for (const Case& c : cases) {
        DatabaseLocation d;
        std::string error;
        // An ASSERT, because after a wrong verdict the location or the error text would be
        // meaningless to compare; the URL is printed to tell which row stopped the test.
        ASSERT_EQ(parseDatabaseUrl(c.url, d, error), c.ok) << c.url;
        // A refusal must come with some explanation. The kind and path columns of the refused rows
        // only fill the table, since the loop moves on before comparing them.
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(d.kind, c.kind) << c.url;
        EXPECT_EQ(d.path, c.path) << c.url;
    }
}

// The operator's pages show their server.ini at the server's defaults, so that
// an operator reading one knows what he gets without it (and one copying it
// changes nothing): docs/server-settings.md every setting, README.md the few
// changed most. verifythreads alone shows an example: its default is the
// machine's, as the comment beside it says.
TEST(ServerSettingsTest, TheOperatorsPagesShowTheDefaults) {
    // Built without a file or a command line, so its fields hold exactly what the server uses when
    // nothing is set.
    const ServerSettings defaults;
    for (const char* page : {"docs/server-settings.md", "README.md"}) {
        int shown = 0;
        for (const auto& section : vwtest::shownServerIni(page)) {
            for (const auto& setting : section.second) {
                // Counted before the verifythreads exception, so the skipped setting still counts
                // towards the minimum below.
                ++shown;
                const std::string& key = setting.first;
                if (section.first == "Replays" && key == "verifythreads") continue;
                std::string value;
                // A key on the page that the server does not know stops the test here, which also
                // catches a setting renamed in the code but not in the docs.
                ASSERT_TRUE(settingValue(defaults, section.first, key, value))
                    << page << ": [" << section.first << "] " << key;
                // The comparison is between texts, so a page has to write a value the way
                // settingValue spells it, not merely as an equal number.
                EXPECT_EQ(setting.second, value) << page << " shows [" << section.first << "] " << key << " at "
                                                 << setting.second << ", the server's default is " << value;
            }
        }
        // Without a minimum, a page whose server.ini could not be found or was cut short would
        // pass with nothing compared. Wrapping the name in std::string compares the characters
        // rather than two pointers.
        EXPECT_GE(shown, page == std::string("README.md") ? 3 : 30)
            << page << "'s server.ini was not read whole: " << shown << " settings";
    }
}

class SettingsFileTest : public vwtest::TempDirTest {
protected:
    // The start's verdict on a settings file of `text` in the data folder.
    int loadFile(const char* text, ServerSettings& s, std::string& message) {
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return without a value
        // and cannot be used in a function that returns int.
        EXPECT_TRUE(writeFile(path("server.ini"), text));
        // No --config is given, so this also relies on the server looking for server.ini in the
        // data folder.
        return loadServerSettings({"--data", tempDir()}, s, message);
    }
};

// Each layer is visible in one value: the port is 9000 in the file but 9100 on the command line,
// so 9100 wins; threads is 4 in the file alone; tier 4 is set nowhere and keeps its default of 3,
// beside tier 5, which the file sets to -1.
TEST_F(SettingsFileTest, TheCommandLineOverridesTheFileWhichOverridesTheDefaults) {
    ASSERT_TRUE(writeFile(path("server.ini"), "[Server]\nport=9000\nthreads=4\nbind=127.0.0.1\n"
                                              "[Unlock]\ntier5=-1\n[Replays]\nmaxwantedpersync=7\n"));
    ServerSettings s;
    std::string message;
    ASSERT_EQ(loadServerSettings({"--data", tempDir(), "--port", "9100"}, s, message), 0) << message;
    EXPECT_EQ(s.http.port, 9100);
    EXPECT_EQ(s.http.threads, 4);
    EXPECT_EQ(s.http.bindAddress, "127.0.0.1");
    EXPECT_EQ(s.service.unlock.opensWith[4], 3);
    EXPECT_EQ(s.service.unlock.opensWith[5], -1);
    EXPECT_EQ(s.service.maxWantedPerSync, 7);
    // Neither the database nor the levels folder was set, so both defaults are derived from the
    // folder given with --data.
    EXPECT_EQ(s.databaseUrl, "sqlite:" + tempDir() + "/scores.sqlite");
    EXPECT_EQ(s.levelsFolder, tempDir() + "/levels");

    ASSERT_TRUE(writeFile(path("bad.ini"), "[Server]\nthreads=0\n"));
    // From here on only the return code and the message count: 2 means the start is refused, and
    // the message must name the offending key.
    EXPECT_EQ(loadServerSettings({"--config", path("bad.ini")}, s, message), 2);
    EXPECT_NE(message.find("threads"), std::string::npos) << message;
    // A settings file named explicitly must exist; the server does not fall back to the defaults.
    // The next call shows that an option missing its value is refused too.
    EXPECT_EQ(loadServerSettings({"--config", path("missing.ini")}, s, message), 2);
    EXPECT_EQ(loadServerSettings({"--port"}, s, message), 2);
}

TEST_F(SettingsFileTest, ReplayBoundsAreSetInMinutesAndKeptInTicks) {
    ServerSettings s;
    // A minute is 3600 ticks, so the default limit of 30 minutes is 108000 ticks.
    EXPECT_EQ(s.service.maxReplayTicks, 30 * 3600);
    EXPECT_GE(s.service.verifyTicksPerRequest, s.service.maxReplayTicks) << "one run at the limit fits a sync";
    // The three limits are ordered: one run, then one sync, then one address's hour. If a wider
    // one were smaller, a run within the length limit could never be verified.
    EXPECT_GE(s.service.verifyTicksPerAddressPerHour, s.service.verifyTicksPerRequest);
    std::string message;
    ASSERT_TRUE(applySettingsText("[Replays]\nmaxminutes=10\nverifyminutespersync=20\n"
                                  "verifyminutesperaddressperhour=50\n",
                                  s, message))
        << message;
    EXPECT_EQ(s.service.maxReplayTicks, 10 * 3600);
    // maxminutes sets two fields: the length in ticks and, derived from the same 10 minutes, the
    // largest size in bytes. Changing one without the other would let the two limits disagree.
    EXPECT_EQ(s.service.maxReplayBytes, ProtocolLimits::replayBytesFor(10));
    EXPECT_EQ(s.service.verifyTicksPerRequest, 20 * 3600);
    EXPECT_EQ(s.service.verifyTicksPerAddressPerHour, 50 * 3600);
    EXPECT_FALSE(applySettingsText("[Replays]\nverifyminutespersync=0\n", s, message));
}

TEST_F(SettingsFileTest, TheTrustedProxyMustBeAnAddress) {
    struct Case {
        const char* text;
        bool ok;
        const char* proxy;
    } cases[] = {
        {"", true, ""},
        {"[Server]\ntrustedproxy=10.0.0.5\n", true, "10.0.0.5"},
        {"[Server]\ntrustedproxy=::1\n", true, "::1"},
        {"[Server]\ntrustedproxy=proxy.example.net\n", false, ""},
        {"[Server]\ntrustedproxy=10.0.0.5/8\n", false, ""},
    };
    for (const Case& c : cases) {
        ServerSettings s;
        std::string message;
        ASSERT_EQ(applySettingsText(c.text, s, message), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(s.http.trustedProxy, c.proxy);
        else EXPECT_NE(message.find("trustedproxy"), std::string::npos) << message;
    }
}

TEST_F(SettingsFileTest, SettingsThatContradictEachOtherRefuseTheStartNamingBoth) {
    struct Case {
        const char* text;
        // A refused row lists the setting that must stay lower and the one it is measured against.
        // Equality differs by pair: 20 connections per address out of 20 is accepted, but a 16 MiB
        // small-body share of a 16 MiB total is refused, as nothing would be left for uploads.
        // With a total of 17, the remaining 1 MiB is enough for the single replay that row allows.
        const char* lower;  // nullptr: the server starts
        // The password row spells out "[Passwords] waiting (10)" because a bare "waiting" would
        // also be found inside "waitingperaddress" and prove nothing. Rows that set only one side
        // are checked against the other's default.
        const char* higher;
    } cases[] = {
        {"", nullptr, nullptr},
        {"[Server]\nsmallbodymegabytes=16\nbodymegabytesinflight=17\nbodymegabytesperaddress=17\n"
         "[Replays]\nmaxwantedpersync=1\n",
         nullptr, nullptr},
        {"[Server]\nsmallbodymegabytes=16\nbodymegabytesinflight=16\nbodymegabytesperaddress=8\n",
         "smallbodymegabytes", "bodymegabytesinflight"},
        {"[Server]\nsmallbodymegabytes=300\n", "smallbodymegabytes", "bodymegabytesinflight"},
        {"[Server]\nbodymegabytesperaddress=257\n", "bodymegabytesperaddress", "bodymegabytesinflight"},
        {"[Server]\nmaxconnections=20\nconnectionsperaddress=21\n", "connectionsperaddress", "maxconnections"},
        {"[Server]\nmaxconnections=20\nconnectionsperaddress=20\n", nullptr, nullptr},
        {"[Passwords]\nwaiting=10\nwaitingperaddress=11\n", "waitingperaddress (11)", "[Passwords] waiting (10)"},
        {"[Replays]\nmaxminutes=60\nverifyminutespersync=59\n", "maxminutes", "verifyminutespersync"},
        {"[Replays]\nverifyminutespersync=700\n", "verifyminutespersync", "verifyminutesperaddressperhour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServerSettings s;
        std::string message;
        const int rc = loadFile(c.text, s, message);
        if (!c.lower) {
            EXPECT_EQ(rc, 0) << message;
            continue;
        }
        EXPECT_EQ(rc, 2);
        EXPECT_NE(message.find(c.lower), std::string::npos) << message;
        EXPECT_NE(message.find(c.higher), std::string::npos) << message;
    }
}

// Whatever body bounds the start accepts, the largest upload (every replay a
// sync asks for, each of the longest length) finds room when nothing else is
// held: within its address's bound, and within the total less the share kept
// for the small requests. A bound below it answered that upload busy, for
// every player, for good; the start now refuses it, naming the bound and the
// replay setting that sizes the upload.
TEST_F(SettingsFileTest, EveryBodyBoundTheStartAcceptsTakesTheLargestUpload) {
    // The rows bracket the limit. With the default replay settings, a total of 64 MiB less 32
    // reserved leaves 32, which is too little, while 96 less 32 leaves 64, which is enough. With
    // one-minute replays and 1 MiB left after the reserve, 40 replays fit and 100 do not.
    struct Case {
        const char* text;
        bool starts;
        const char* bound;  // named when refused, with the replay setting
    } cases[] = {
        {"", true, nullptr},
        {"[Server]\nbodymegabytesperaddress=8\n", false, "[Server] bodymegabytesperaddress"},
        {"[Server]\nbodymegabytesperaddress=8\n[Replays]\nmaxwantedpersync=10\n", true, nullptr},
        {"[Server]\nbodymegabytesinflight=64\nsmallbodymegabytes=32\n", false, "[Server] smallbodymegabytes"},
        {"[Server]\nbodymegabytesinflight=96\nsmallbodymegabytes=32\n", true, nullptr},
        {"[Server]\nbodymegabytesinflight=2\nbodymegabytesperaddress=1\nsmallbodymegabytes=1\n"
         "[Replays]\nmaxminutes=1\nmaxwantedpersync=40\n",
         true, nullptr},
        {"[Server]\nbodymegabytesinflight=2\nbodymegabytesperaddress=2\nsmallbodymegabytes=1\n"
         "[Replays]\nmaxminutes=1\nmaxwantedpersync=100\n",
         false, "[Server] smallbodymegabytes"},
        {"[Replays]\nmaxminutes=120\n", false, "[Server] bodymegabytesperaddress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServerSettings s;
        std::string message;
        const int rc = loadFile(c.text, s, message);
        // Checked on the server's actual verdict, not the row's expectation, so a start accepted
        // by mistake also reports the upload size that would never get through.
        if (rc == 0) {
            // The size is worked out from the loaded settings, so it follows both the number of
            // replays per sync and the bytes allowed for each.
            const size_t largest = MessageBounds(s.service.maxWantedPerSync, s.service.maxReplayBytes)
                                       .maxBody(Operation::SubmitReplays);
            // A fresh budget has nothing held, the best case an upload can meet; if there is no
            // room now, waiting would not help.
            AddressBudget bodies(s.http.bodyBytesInFlight, s.http.bodyBytesPerAddress);
            EXPECT_EQ(bodies.room("player", largest, s.http.smallBodyReserve), AddressBudget::Room::Yes)
                << "an upload of " << largest << " bytes is refused for good";
        }
        EXPECT_EQ(rc == 0, c.starts) << message;
        if (rc == 0 || !c.bound) continue;
        EXPECT_NE(message.find(c.bound), std::string::npos) << message;
        EXPECT_NE(message.find("[Replays] maxwantedpersync"), std::string::npos) << message;
    }
}

TEST_F(SettingsFileTest, TheDefaultDataFolderIsInTheUsersDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointer getenv returned. Afterwards
    // the old pointer serves only to tell an unset variable from an empty one.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", tempDir().c_str(), 1);
    EXPECT_EQ(defaultDataFolder(), tempDir() + "/vaultwing-server");
    // The XDG rules require an absolute path, so a relative value is ignored and the folder falls
    // back to the one under the home directory. Only the tail is compared, as the home directory
    // differs between machines.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_NE(defaultDataFolder().find("/.local/share/vaultwing-server"), std::string::npos);
    // The environment belongs to the whole process, so it is put back for the tests that run
    // later. The checks above are EXPECTs, so a failure still reaches this point.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace

// The bounds the front and the verification gained are read from the file
// into the settings they name; a reply bound below the largest reply (4 MiB)
// could never send it, and refuses the start.
TEST_F(SettingsFileTest, TheFrontsAndVerificationsBoundsAreReadAndCheckedAgainstTheLargestReply) {
    ServerSettings s;
    std::string message;
    ASSERT_EQ(loadFile("[Server]\nbodysilenceseconds=3\nreplymegabytesinflight=40\nreplymegabytesperaddress=5\n"
                       "maxconnections=300\nholdbackseconds=7\nrefusalpausemilliseconds=250\n[Replays]\nverifythreads=3\n",
                       s, message),
              0)
        << message;
    EXPECT_EQ(s.http.bodySilenceSeconds, 3);
    // Megabyte settings are kept in bytes: 40 becomes 40 << 20, or 41943040. The per-address 5
    // stays above the 4 MiB minimum.
    EXPECT_EQ(s.http.replyBytesInFlight, size_t(40) << 20);
    EXPECT_EQ(s.http.replyBytesPerAddress, size_t(5) << 20);
    EXPECT_EQ(s.http.maxConnections, 300);
    EXPECT_EQ(s.http.holdBackSeconds, 7);
    EXPECT_EQ(s.http.refusalPauseMilliseconds, 250);
    EXPECT_EQ(s.verifyThreads, 3);
    // Each text breaks one bound by itself: 3 MiB is under the largest reply both per address and
    // in total, the two waits and the thread count may not be zero, and the pause may not be
    // negative.
    for (const char* text : {"[Server]\nreplymegabytesperaddress=3\n", "[Server]\nreplymegabytesinflight=3\n",
                             "[Server]\nbodysilenceseconds=0\n", "[Server]\nholdbackseconds=0\n",
                             "[Server]\nrefusalpausemilliseconds=-1\n",
                             "[Replays]\nverifythreads=0\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(loadFile(text, s, message), 2);
    }
}
