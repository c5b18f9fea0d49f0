// The server popup's logic and the two screens that start score-client jobs
// from the main thread: the main menu (score sync) and player select (local
// profiles, and the online login with its password digest). No job runs: the
// starters are replaced and the shared status is set by the test.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontb_fixture.h"
#include "frontendonline.h"
#include "mainmenu.h"
#include "passworddigest.h"
#include "playerselectmenu.h"
#include "profilemanager.h"
#include "serverworkers.h"
#include "syncscoresstatus.h"
#include "syncscoresstatusrenderer.h"

using namespace frontb;

namespace {

// What the replaced starters were asked to do. There is one global record, reset before each test,
// because the starters are plain functions and cannot reach the fixture.
struct Calls {
    int syncs = 0;
    int logins = 0;
    MD5Hash guid;
    MD5Hash digest;
    bool create = false;
} calls;

// Counts the request and leaves the status of a job that has just begun. With done false, the
// screens go on waiting until the test sets it.
void fakeSync() {
    ++calls.syncs;
    g_syncScoresStatus.cancelled = false;
    g_syncScoresStatus.error = false;
    g_syncScoresStatus.done = false;
}
void fakeLogin(const MD5Hash& guid, const MD5Hash& digest, bool create) {
    ++calls.logins;
    calls.guid = guid;
    calls.digest = digest;
    calls.create = create;
    g_syncScoresStatus.cancelled = false;
    g_syncScoresStatus.error = false;
    g_syncScoresStatus.done = false;
}
void fakeDownload(const std::vector<ReplayUploadInfo>&) {}

// Swaps the job starters for the fakes and gives each test a status with no job under way. Tests
// then set the shared flags themselves in place of a worker.
class PopupTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        calls = Calls();
        // Must be read before the next line replaces it, as TearDown puts this value back.
        saved = frontendOnline;
        frontendOnline = FrontendOnline{fakeSync, fakeLogin, fakeDownload};
        g_syncScoresStatus.cancelled = false;
        g_syncScoresStatus.error = false;
        g_syncScoresStatus.done = true;
        g_serverLoginInfo.succeeded = false;
    }
    void TearDown() override {
        frontendOnline = saved;
        // A test may end with its job still marked as running. Setting done keeps that from
        // reaching whatever looks at the status next.
        g_syncScoresStatus.done = true;
        MenuTest::TearDown();
    }
    void jobRuns() {
        g_syncScoresStatus.cancelled = false;
        g_syncScoresStatus.error = false;
        g_syncScoresStatus.done = false;
    }
    // The popup's frames (without drawing) until it closes; how many it took.
    int closePopup(SyncScoresStatusRenderer& p, int limit = 100) {
        // Gives the number of the frame that closed the popup, counted from 1, or -1 if it was
        // still open at the limit. Tests that only need it to close compare with 0.
        for (int i = 1; i <= limit; ++i) {
            frame({});
            if (p.advance(0.01f)) return i;
        }
        return -1;
    }
    FrontendOnline saved{};
};

}  // namespace

TEST_F(PopupTest, FadesInAndOutInATwelfthOfASecond) {
    SyncScoresStatusRenderer p;
    EXPECT_EQ(0, p.alpha);
    EXPECT_EQ(BRIMEL_ALLOWED_CHARS, p.textEntry.allowedChars);
    jobRuns();
    // Each frame adds 0.01 * 12 = 0.12, so four frames reach 0.48 and full strength would take
    // nine.
    for (int i = 0; i < 4; ++i) {
        frame({});
        EXPECT_FALSE(p.advance(0.01f));
    }
    EXPECT_NEAR(0.48f, p.alpha, 1e-5);     // not fully in yet
    g_syncScoresStatus.done = true;        // the job ends early
    // The tolerance accepts four or five frames, since rounding may leave a tiny rest after the
    // fourth.
    EXPECT_NEAR(4.5, closePopup(p), 0.5);  // 0.48 runs out after four frames of 0.12
    EXPECT_EQ(0, p.alpha);
}

TEST_F(PopupTest, AnErrorStaysUntilEscape) {
    SyncScoresStatusRenderer p;
    jobRuns();
    g_syncScoresStatus.error = true;
    g_syncScoresStatus.done = true;
    // Half a second is far longer than the fade takes, so a popup that closed by itself would be
    // caught here.
    for (int i = 0; i < 50; ++i) {
        frame({});
        ASSERT_FALSE(p.advance(0.01f));
    }
    EXPECT_EQ(1, p.alpha);
    frame({ESC});
    // Escape does not close at once; it starts the fade, which closePopup then runs to its end.
    EXPECT_FALSE(p.advance(0.01f));
    EXPECT_TRUE(g_syncScoresStatus.cancelled);  // the hint now reads "Cancelling..."
    EXPECT_GT(closePopup(p), 0);
}

// Running: a turning propeller and the cancel hint. Ended with an error: the
// propeller stands still and the hint offers Escape to close.
TEST_F(PopupTest, AFailedJobShowsItsEndState) {
    SyncScoresStatusRenderer p;
    jobRuns();
    // The angle is static and shared by all popups, so it may not be 0 here. The test compares
    // with the value it finds.
    const float start = SyncScoresStatusRenderer::rot;
    frame({});
    p.advance(0.01f);
    EXPECT_NE(start, SyncScoresStatusRenderer::rot);
    EXPECT_EQ(SyncScoresStatusRenderer::HINT_CANCEL, p.hintRow());
    g_syncScoresStatus.error = true;
    g_syncScoresStatus.done = true;
    const float stopped = SyncScoresStatusRenderer::rot;
    for (int i = 0; i < 10; ++i) {
        frame({});
        ASSERT_FALSE(p.advance(0.01f));
    }
    // Ten more frames have passed since the error, and the angle must be exactly the same.
    EXPECT_EQ(stopped, SyncScoresStatusRenderer::rot);
    EXPECT_EQ(SyncScoresStatusRenderer::HINT_CLOSE, p.hintRow());
    frame({ESC});
    p.advance(0.01f);
    // Closing a failed popup goes through the same cancelled flag as stopping a running job, so
    // the hint reads as cancelling here too.
    EXPECT_EQ(SyncScoresStatusRenderer::HINT_CANCELLING, p.hintRow());
    EXPECT_GT(closePopup(p), 0);
}

TEST_F(PopupTest, EscapeWhileRunningWaitsForTheWorker) {
    SyncScoresStatusRenderer p;
    jobRuns();
    frame({ESC});
    p.advance(0.01f);
    EXPECT_TRUE(g_syncScoresStatus.cancelled);
    // The flag alone does not close the popup. It stays until the job reports done, however many
    // frames that takes.
    for (int i = 0; i < 20; ++i) {
        frame({});
        ASSERT_FALSE(p.advance(0.01f));
    }
    // An error normally holds the popup open until Escape. Here Escape came earlier, so the
    // cancelled flag already answers it.
    g_syncScoresStatus.error = true;  // the worker stops with an error: it closes all the same
    g_syncScoresStatus.done = true;
    EXPECT_GT(closePopup(p), 0);
}

TEST_F(PopupTest, EntryRowGrowsTheBox) {
    SyncScoresStatusRenderer p;
    jobRuns();
    EXPECT_EQ(190, p.boxHeight());
    p.showTextEntry = true;
    // The share moves from 0 to 1 over several frames and stops there. The full row adds 80 to the
    // height of 190.
    for (int i = 0; i < 20; ++i) p.advance(0.01f);
    EXPECT_EQ(1, p.textEntryShare);
    EXPECT_FLOAT_EQ(270, p.boxHeight());
    p.textEntry.text = "abc";
    frame({RET});
    EXPECT_EQ("abc", p.getText());
    EXPECT_EQ(1, soundCount(1));
    // The text is handed out once per press. A second call in the same frame gets an empty string,
    // so one Return cannot submit twice.
    EXPECT_EQ("", p.getText());  // the press was taken
}

TEST_F(PopupTest, MainMenuRowsAndEscape) {
    MainMenu m;
    const char* texts[] = {"Play Game", "Sync Scores", "Options", "Editor", "Exit"};
    ASSERT_EQ(5u, m.menu.items.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i], m.menu.items[i].text);
        EXPECT_EQ(i, m.menu.items[i].id);
    }
    EXPECT_EQ(MENU_BLUE, m.menu.items[0].color);
    EXPECT_EQ(MENU_RED, m.menu.items[4].color) << "the way out";
    EXPECT_EQ(-1, m.state);
    frame({});
    EXPECT_EQ(-1, m.update(0.01f));
    m.menu.selection = 1;
    frame({RET, ESC});  // Escape wins over the row chosen in the same frame
    // Escape gives the id of Exit, 4, and the selected Sync Scores row must not start its job on
    // the way.
    EXPECT_EQ(4, m.update(0.01f));
    EXPECT_EQ(0, calls.syncs);
    // Releases both keys, so that the Return below is a new press.
    frame({});
    m.menu.selection = 0;
    frame({RET});
    EXPECT_EQ(0, m.update(0.01f));
}

TEST_F(PopupTest, SyncScoresStartsOnceAndBlocksTheList) {
    MainMenu m;
    m.menu.selection = 1;
    frame({RET});
    // The row id comes back as for the other rows, but the menu has already started the job itself
    // and waits in SYNCING.
    EXPECT_EQ(1, m.update(0.01f));
    EXPECT_EQ(1, calls.syncs);
    EXPECT_EQ(MainMenu::SYNCING, m.state);
    for (auto keys : {std::initializer_list<int>{RET}, {ESC}, {DOWN}}) {
        // The empty frame makes each key a fresh press, above all Return, which is still held from
        // the start of the job. Without it the test could pass just because a held key is ignored.
        frame({});
        frame(keys);
        EXPECT_EQ(-1, m.update(0.01f));
    }
    EXPECT_EQ(1, calls.syncs);
}

TEST_F(PopupTest, LogoSettlesAtItsPlace) {
    MainMenu m;
    EXPECT_EQ(130, m.logoDrop);
    float t = 0;
    // The limit of five seconds ends the loop if the logo never arrives.
    while (m.logoDrop > 0 && t < 5) {
        m.dropLogo(0.01f);
        t += 0.01f;
    }
    EXPECT_EQ(0, m.logoDrop);
    EXPECT_NEAR(0.8f, t, 0.1f);
    // A large step after it has settled must not carry it past 0.
    m.dropLogo(0.5f);
    EXPECT_EQ(0, m.logoDrop);
}

namespace {

// Adds typing and choosing rows by their text, so the tests do not depend on row numbers that
// shift with the number of profiles.
class PlayerSelectTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        pm().getCurrentProfile();  // as loaded: "Default" at least
    }
    int press(PlayerSelectMenu& m, std::initializer_list<int> k) {
        return tap(k, [&] { return m.update(0.01f); });
    }
    // Types text into the entry, one key per frame.
    void type(PlayerSelectMenu& m, const std::string& text) {
        for (char c : text) {
            // A capital is its small letter's key with Shift held. The other characters used here,
            // such as digits, the dash and the space, serve as their own key codes.
            if (c >= 'A' && c <= 'Z')
                press(m, {LSHIFT, c - 'A' + 'a'});
            else
                press(m, {(int)c});
        }
    }
    // Rebuilds the list before reading it, so the rows are those of the current state. This also
    // changes the menu, not just the copy.
    static std::vector<std::string> rows(PlayerSelectMenu& m) {
        m.reloadPlayers();
        std::vector<std::string> r;
        for (auto& i : m.menu.items) r.push_back(i.text);
        return r;
    }
    static ProfileManager& pm() { return globalResources()->profileManager; }
    // The first match counts, and -1 means no such row.
    int rowOf(PlayerSelectMenu& m, const std::string& text) {
        for (size_t i = 0; i < m.menu.items.size(); ++i)
            if (m.menu.items[i].text == text) return (int)i;
        return -1;
    }
    // Chooses the row with `text` in the current state's list.
    int choose(PlayerSelectMenu& m, const std::string& text) {
        // The rows depend on the state, which the last press may have changed, so they are rebuilt
        // before the search. A missing row is reported as a failure, but the Return is still
        // pressed.
        m.reloadPlayers();
        m.menu.selection = rowOf(m, text);
        EXPECT_GE(m.menu.selection, 0) << text;
        return press(m, {RET});
    }
};

}  // namespace

TEST_F(PlayerSelectTest, ListRowsFollowTheProfiles) {
    PlayerSelectMenu m;
    EXPECT_EQ(PlayerSelectMenu::PLAYER_LIST, m.state);
    EXPECT_EQ((std::vector<std::string>{"Add Player", "Default", "Go Back"}), rows(m));
    EXPECT_EQ(575, m.menu.fadeStart);
    EXPECT_EQ(630, m.menu.fadeEnd);
    EXPECT_EQ(BRIMEL_ALLOWED_CHARS, m.entry.allowedChars);
    PlayerProfile ace;
    ace.name = "Ace";
    ace.online = 1;
    // The GUID is built from the name and the online mark, so both have to be set first.
    ace.buildGUID();
    pm().profiles.push_back(ace);
    // Remove Player appears only when there is a profile besides the first, which moves the
    // players down by one row.
    EXPECT_EQ((std::vector<std::string>{"Add Player", "Remove Player", "Default", "Ace", "Go Back"}),
              rows(m));
    // Online players are listed in a stronger yellow, local ones in a pale tone.
    EXPECT_EQ(Qor::Vector3(1.0f, 0.9f, 0.2f), m.menu.items[3].color);
    EXPECT_EQ(Qor::Vector3(0.95f, 0.95f, 0.87f), m.menu.items[2].color);
    m.state = PlayerSelectMenu::PLAYER_REMOVE;
    EXPECT_EQ((std::vector<std::string>{"Ace", "Go Back"}), rows(m));  // profile 0 is never offered
}

TEST_F(PlayerSelectTest, EscapeAndGoBackLeave) {
    PlayerSelectMenu m;
    EXPECT_EQ(0, press(m, {ESC}));
    EXPECT_EQ(0, choose(m, "Go Back"));
}

TEST_F(PlayerSelectTest, LocalPlayerIsAddedMadeCurrentAndSaved) {
    PlayerSelectMenu m;
    EXPECT_EQ(-1, choose(m, "Add Player"));
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ADD, m.state);
    EXPECT_TRUE(m.entry.text.empty());
    choose(m, "Create Local Player");
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ENTER_NAME, m.state);
    press(m, {RET});  // empty: refused silently
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ENTER_NAME, m.state);
    type(m, "Bo b-1");  // the space is refused as it is typed
    EXPECT_EQ("Bob-1", m.entry.text);
    EXPECT_EQ(-1, press(m, {RET}));
    EXPECT_EQ(PlayerSelectMenu::PLAYER_LIST, m.state);
    ASSERT_EQ(2u, pm().profiles.size());
    // Adding a player makes it the current one, saves the profiles and leaves the selection on the
    // last row.
    EXPECT_EQ("Bob-1", pm().getCurrentProfile().name);
    EXPECT_EQ(0, pm().getCurrentProfile().online);
    EXPECT_TRUE(fileExists("profiles.dat"));
    EXPECT_EQ((int)m.menu.items.size() - 1, m.menu.selection);  // on "Go Back", not chosen
    // The same name in other letters gives the existing player the new form.
    pm().currentProfile = 0;
    choose(m, "Add Player");
    choose(m, "Create Local Player");
    type(m, "BOB-1");
    press(m, {RET});
    // Names are matched without regard to case: the count stays at two and only the spelling of
    // profile 1 changes.
    ASSERT_EQ(2u, pm().profiles.size());
    EXPECT_EQ("BOB-1", pm().profiles[1].name);
    EXPECT_EQ(1, pm().currentProfile);
}

TEST_F(PlayerSelectTest, EscapeWalksBackThroughTheEntries) {
    PlayerSelectMenu m;
    choose(m, "Add Player");
    choose(m, "Retrieve Online Player");
    type(m, "ace");
    press(m, {RET});
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ENTER_PASSWORD, m.state);
    EXPECT_TRUE(m.entry.masked);  // retrieving: the password is typed unseen
    EXPECT_TRUE(m.entry.text.empty());
    type(m, "pw");
    press(m, {ESC});
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ENTER_NAME, m.state);
    // Going back restores the name that the password field had replaced, so it can be corrected
    // without typing it again.
    EXPECT_EQ("ace", m.entry.text);
    EXPECT_FALSE(m.entry.masked);
    press(m, {ESC});
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ADD, m.state);
    // One more step back still keeps the text. It is cleared when Add Player is chosen anew.
    EXPECT_EQ("ace", m.entry.text);
    press(m, {ESC});
    EXPECT_EQ(PlayerSelectMenu::PLAYER_LIST, m.state);
    choose(m, "Add Player");
    EXPECT_TRUE(m.entry.text.empty());
    choose(m, "Create Online Player");
    type(m, "ace");
    press(m, {RET});
    EXPECT_FALSE(m.entry.masked);  // a new password shows as typed
}

// Escape ends an entry; a Return in the same frame belongs to no screen, so
// it neither submits the name put back into the field nor the field itself.
TEST_F(PlayerSelectTest, EscapeWithReturnInOneFrameSendsNothing) {
    // Each row gives the entry to open, whether Escape comes in the password or in the name, and
    // the state one step back from there.
    const struct {
        const char* row;
        bool toPassword;
        int32_t after;
    } cases[] = {
        {"Create Online Player", true, PlayerSelectMenu::PLAYER_ENTER_NAME},
        {"Retrieve Online Player", true, PlayerSelectMenu::PLAYER_ENTER_NAME},
        {"Create Local Player", false, PlayerSelectMenu::PLAYER_ADD},
        {"Create Online Player", false, PlayerSelectMenu::PLAYER_ADD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + (c.toPassword ? " password" : " name"));
        // The record and the menu start afresh for each case, so the login count of 0 belongs to
        // this case alone.
        calls = Calls();
        PlayerSelectMenu m;
        choose(m, "Add Player");
        choose(m, c.row);
        type(m, "Ace");
        if (c.toPassword) {
            press(m, {RET});
            ASSERT_EQ(PlayerSelectMenu::PLAYER_ENTER_PASSWORD, m.state);
            type(m, "pw");
        }
        EXPECT_EQ(-1, press(m, {ESC, RET}));
        EXPECT_EQ(c.after, m.state);
        EXPECT_EQ(0, calls.logins);
        // The local case would have added a second profile and written the file had the Return got
        // through.
        EXPECT_EQ(1u, pm().profiles.size());
        EXPECT_FALSE(fileExists("profiles.dat"));
        if (c.toPassword) EXPECT_EQ("Ace", m.entry.text);
    }
}

// Name, Return and password typed in one go, faster than the frames come: the
// keys after the name's Return belong to the password field it opens, every
// one of them, whatever frame the Return fell in.
TEST_F(PlayerSelectTest, APasswordTypedRightAfterTheNamesReturnArrivesWhole) {
    // keyMs is the time from one key to the next and frameMs the length of a frame. At 90 and 150
    // ms a frame can hold the end of the name, the Return and the start of the password; at 2 ms
    // each key spans many frames.
    const struct {
        const char* row;
        const char* name;
        const char* password;
        int keyMs;
        int frameMs;
    } cases[] = {
        {"Retrieve Online Player", "ace", "secret7", 90, 150},
        {"Create Online Player", "ace", "hunter2", 60, 150},
        {"Create Online Player", "ace", "hunter2", 90, 150},
        {"Retrieve Online Player", "ace", "secret7", 90, 16},
        {"Retrieve Online Player", "ace", "secret7", 90, 2},
    };
    // Shifts the typing against the frame edges so that the Return falls at different places in a
    // frame. With 150 ms the starts are 0, 25 and so on up to 125; with 2 ms the step would be 0,
    // so it is raised to 1.
    for (const auto& c : cases)
        for (int startMs = 0; startMs < c.frameMs; startMs += std::max(1, c.frameMs / 6)) {
            SCOPED_TRACE(std::string(c.row) + ", " + std::to_string(c.keyMs) + " ms a key, " +
                         std::to_string(c.frameMs) + " ms a frame, from " + std::to_string(startMs) + " ms");
            calls = Calls();
            PlayerSelectMenu m;
            choose(m, "Add Player");
            choose(m, c.row);
            ASSERT_EQ(PlayerSelectMenu::PLAYER_ENTER_NAME, m.state);
            // Half of each key's time it is down, half it is up: 90 ms becomes 45 and 45. The gap
            // is taken as the remainder, so an odd time loses nothing.
            const int tapMs = c.keyMs / 2, gapMs = c.keyMs - tapMs;
            std::vector<vwtest::Tap> taps = vwtest::typing(c.name, startMs + 1, tapMs, gapMs);
            // The Return keeps the rhythm of the letters, one gap after the last key is released.
            // The password follows it just as closely.
            taps.push_back({RET, taps.back().upMs + gapMs, taps.back().upMs + gapMs + tapMs});
            for (const vwtest::Tap& t : vwtest::typing(c.password, taps.back().upMs + gapMs, tapMs, gapMs))
                taps.push_back(t);
            taps.push_back({RET, taps.back().upMs + gapMs, taps.back().upMs + gapMs + tapMs});
            keys->play(taps, c.frameMs, [&] { m.update(c.frameMs / 1000.0f); });
            EXPECT_EQ(PlayerSelectMenu::PLAYER_COMMUNICATING, m.state);
            // Exactly one login: neither Return may be lost or counted twice.
            ASSERT_EQ(1, calls.logins);
            // A lost, doubled or misplaced key changes the digest, so this one comparison covers
            // the whole password.
            EXPECT_EQ(zarvoPasswordMD5(c.password), calls.digest);
            PlayerProfile expected;
            expected.name = c.name;
            expected.online = 1;
            expected.buildGUID();
            EXPECT_EQ(expected.GUID, calls.guid);
        }
}

TEST_F(PlayerSelectTest, OnlineLoginSendsOnlyTheDigest) {
    PlayerSelectMenu m;
    choose(m, "Add Player");
    choose(m, "Create Online Player");
    type(m, "Ace");
    press(m, {RET});
    type(m, "abc");
    EXPECT_EQ(-1, press(m, {RET}));
    EXPECT_EQ(PlayerSelectMenu::PLAYER_COMMUNICATING, m.state);
    ASSERT_EQ(1, calls.logins);
    EXPECT_TRUE(calls.create);
    // The starter receives the digest and the GUID of the online player, never the typed text.
    EXPECT_EQ(zarvoPasswordMD5("abc"), calls.digest);
    PlayerProfile expected;
    expected.name = "Ace";
    expected.online = 1;
    expected.buildGUID();
    EXPECT_EQ(expected.GUID, calls.guid);
    // While communicating no key acts and the list shows nothing.
    EXPECT_EQ(-1, press(m, {ESC}));
    // With no rows there is nothing a key could choose, and the Escape above starts no second
    // login.
    EXPECT_TRUE(rows(m).empty());

    // A failed login returns to the password, which is kept for a retry.
    EXPECT_FALSE(m.finishLogin(false));
    // succeeded is still false from SetUp, so this ends as a failed login. The call before it,
    // given false, reports that nothing was finished.
    EXPECT_TRUE(m.finishLogin(true));
    EXPECT_EQ(PlayerSelectMenu::PLAYER_ENTER_PASSWORD, m.state);
    EXPECT_EQ("abc", m.entry.text);
    // The kept password goes out again with a single Return, which makes the second login.
    press(m, {RET});
    EXPECT_EQ(2, calls.logins);
    g_serverLoginInfo.succeeded = true;
    m.finishLogin(true);
    EXPECT_EQ(PlayerSelectMenu::PLAYER_LIST, m.state);
    EXPECT_TRUE(m.entry.text.empty());  // the password is not kept after a success
    EXPECT_TRUE(fileExists("profiles.dat"));
}

TEST_F(PlayerSelectTest, RemovingPlayers) {
    // Default is profile 0, so Ann becomes 1 and Ben 2.
    for (const char* name : {"Ann", "Ben"}) {
        PlayerProfile p;
        p.name = name;
        p.buildGUID();
        pm().profiles.push_back(p);
    }
    pm().currentProfile = 2;  // Ben
    PlayerSelectMenu m;
    choose(m, "Remove Player");
    EXPECT_EQ(PlayerSelectMenu::PLAYER_REMOVE, m.state);
    EXPECT_EQ(0, m.menu.selection);
    choose(m, "Ann");
    EXPECT_EQ(PlayerSelectMenu::PLAYER_CONFIRM_REMOVE, m.state);
    // This is the index in the profiles, not the row: Ann is the first row of the removal list,
    // which leaves out profile 0.
    EXPECT_EQ(1, m.removeIndex);
    m.reloadPlayers();
    EXPECT_EQ("Really remove Ann?", m.menu.title);
    // The question opens on the harmless answer, so a second Return by mistake removes nobody.
    EXPECT_EQ(0, m.menu.selection);  // "No"
    press(m, {ESC});
    EXPECT_EQ(PlayerSelectMenu::PLAYER_REMOVE, m.state);
    choose(m, "Ann");
    choose(m, "No");
    EXPECT_EQ(PlayerSelectMenu::PLAYER_REMOVE, m.state);
    choose(m, "Ann");
    choose(m, "Yes");
    EXPECT_EQ(PlayerSelectMenu::PLAYER_LIST, m.state);
    ASSERT_EQ(2u, pm().profiles.size());
    // Removing Ann moves Ben from index 2 to 1. The current index has to move with him, or it
    // would point past the end.
    EXPECT_EQ("Ben", pm().getCurrentProfile().name);  // the current player stays current
    EXPECT_TRUE(fileExists("profiles.dat"));
    EXPECT_EQ(1, m.menu.selection);  // back on "Remove Player"
    // Removing the current player makes profile 0 current.
    choose(m, "Remove Player");
    choose(m, "Ben");
    choose(m, "Yes");
    // With nobody left at the removed place, the current index returns to the first profile, which
    // always exists. As it is then the only one, Remove Player disappears from the rows.
    EXPECT_EQ(0, pm().currentProfile);
    EXPECT_EQ((std::vector<std::string>{"Add Player", "Default", "Go Back"}), rows(m));
}

TEST_F(PlayerSelectTest, ChoosingAPlayerLeavesWithoutSaving) {
    PlayerProfile p;
    p.name = "Cy";
    p.buildGUID();
    pm().profiles.push_back(p);
    PlayerSelectMenu m;
    // Gives 0, the same result as Go Back and Escape, so the caller learns of the choice only from
    // the current profile.
    EXPECT_EQ(0, choose(m, "Cy"));
    EXPECT_EQ(1, pm().currentProfile);
    EXPECT_FALSE(fileExists("profiles.dat"));
}
