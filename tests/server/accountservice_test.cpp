// Online accounts: the names the game can show, names unique ignoring letter
// case, the password digest kept only as Argon2id, tokens kept only as a
// digest, the slow-downs of repeated failures (per name and address, and per
// address) that outlive the process, and every store failure answered as one.
#include <atomic>
#include <fstream>
#include <sstream>

#include "failing_store.h"
#include "playername.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

class AccountTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::string error;
        ASSERT_EQ(store.open(path("scores.sqlite"), error), 0) << error;
        settings.passwords = PasswordSettings::fastForTests();
        settings.passwords.beforeHash = [this] { ++hashes; };
        makeService();
    }
    void makeService() {
        accounts.reset(new AccountService(faulty, faulty, settings, [this] { return now; }));
    }
    LoginOutcome create(const std::string& name, const std::string& password, const std::string& from = "10.0.0.1") {
        return accounts->create({playerGUID(name), hashOf(password)}, RequestContext(from));
    }
    LoginOutcome retrieve(const std::string& name, const std::string& password,
                          const std::string& from = "10.0.0.1") {
        return accounts->retrieve({playerGUID(name), hashOf(password)}, RequestContext(from));
    }
    // The database file and its write-ahead log, as bytes.
    std::string databaseBytes() {
        std::string all;
        for (const char* f : {"scores.sqlite", "scores.sqlite-wal"}) {
            std::ifstream in(path(f), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }
    SqliteScoreStore store;
    FailingStore faulty{store};
    AccountSettings settings;
    int64_t now = 5000;
    std::atomic<int> hashes{0};
    std::unique_ptr<AccountService> accounts;
};

TEST_F(AccountTest, NamesAreThoseTheGameCanShowInAnOnlineGUID) {
    struct Case {
        const char* what;
        MD5Hash guid;
        bool ok;
    } cases[] = {
        {"letters, digits and _.-", playerGUID("Ab_9.-z"), true},
        {"fifteen bytes", playerGUID("ABCDEFGHIJKLMNO"), true},
        {"empty", playerGUID(""), false},
        {"a space", playerGUID("a b"), false},
        {"a byte past ASCII", playerGUID("caf\xc3\xa9"), false},
        {"a control byte", playerGUID("a\tb"), false},
        {"a local player's GUID", playerGUID("local", 0), false},
        {"another flag", playerGUID("odd", 3), false},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(onlinePlayerName(c.guid, name), c.ok) << c.what;
        LoginOutcome o = accounts->create({c.guid, hashOf("pw")}, RequestContext("10.0.0.1"));
        EXPECT_EQ(o.code, c.ok ? LOGIN_OK : LOGIN_BAD_NAME) << c.what;
    }
    MD5Hash trailing = playerGUID("ab");
    trailing.digest[5] = 'x';  // bytes after the name's end
    std::string name;
    EXPECT_FALSE(onlinePlayerName(trailing, name));
}

TEST_F(AccountTest, NamesAreUniqueIgnoringCaseAndKeepTheirCase) {
    LoginOutcome made = create("MixedCase", "secret");
    ASSERT_EQ(made.code, LOGIN_OK);
    EXPECT_EQ(made.playerGUID, playerGUID("MixedCase"));
    EXPECT_EQ(create("mixedcase", "other").code, LOGIN_NAME_TAKEN);
    EXPECT_EQ(create("MIXEDCASE", "secret").code, LOGIN_NAME_TAKEN);
    LoginOutcome back = retrieve("mIxEdCaSe", "secret");
    ASSERT_EQ(back.code, LOGIN_OK);
    EXPECT_EQ(back.playerGUID, playerGUID("MixedCase"));
    MD5Hash none;
    none.setPlainText("", 0);
    EXPECT_EQ(accounts->create({playerGUID("NoPassword"), none}, RequestContext("10.0.0.1")).code,
              LOGIN_BAD_PASSWORD);
}

TEST_F(AccountTest, UnknownNamesAndWrongPasswordsLookTheSame) {
    ASSERT_EQ(create("Ann", "right").code, LOGIN_OK);
    // Each costs one hash of the same settings, so the time taken cannot
    // tell them apart.
    const int before = hashes;
    LoginOutcome wrong = retrieve("Ann", "wrong");
    const int forWrong = hashes - before;
    LoginOutcome unknown = retrieve("Nobody", "right");
    EXPECT_EQ(forWrong, 1);
    EXPECT_EQ(hashes - before - forWrong, 1) << "an unknown name costs no hash";
    EXPECT_EQ(wrong.code, LOGIN_REFUSED);
    EXPECT_EQ(unknown.code, LOGIN_REFUSED);
    EXPECT_EQ(wrong.token, MD5Hash());
    EXPECT_EQ(unknown.token, MD5Hash());
    EXPECT_EQ(wrong.why, std::string("wrong password"));
    EXPECT_EQ(unknown.why, std::string("no such name"));
    // Both are counted alike, so that the slow-downs cannot tell them apart
    // either.
    for (int i = 0; i < 5; ++i) retrieve("Stranger" + std::to_string(i), "x");
    ThrottleState t;
    ASSERT_EQ(store.throttles().readThrottle("login-failures:STRANGER0@10.0.0.1", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1);
    ASSERT_EQ(store.throttles().readThrottle("login-failures:ANN@10.0.0.1", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1);
    ASSERT_EQ(store.throttles().readThrottle("login-failures-from:10.0.0.1", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 7);
}

TEST_F(AccountTest, OnlyAnArgon2idHashAndTokenDigestsReachTheDatabase) {
    const MD5Hash digest = hashOf("hunter2");
    LoginOutcome o = accounts->create({playerGUID("Ann"), digest}, RequestContext("10.0.0.1"));
    ASSERT_EQ(o.code, LOGIN_OK);
    LoginOutcome again = retrieve("Ann", "hunter2");
    ASSERT_EQ(again.code, LOGIN_OK);
    EXPECT_NE(o.token, again.token);
    StoredAccount a;
    ASSERT_EQ(store.accounts().findAccount("ANN", a), StoreStatus::Ok);
    EXPECT_EQ(a.passwordHash.compare(0, 10, "$argon2id$"), 0) << a.passwordHash;
    const std::string bytes = databaseBytes();
    ASSERT_FALSE(bytes.empty());
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const MD5Hash& secret : {digest, o.token, again.token}) {
        const std::string raw(reinterpret_cast<const char*>(secret.digest), 16);
        EXPECT_EQ(bytes.find(raw), std::string::npos);
        EXPECT_EQ(bytes.find(secret.getString()), std::string::npos);
        EXPECT_EQ(bytes.find(lower(secret.getString())), std::string::npos);
    }
    // The token finds its account through its digest alone.
    StoredAccount owner;
    ASSERT_EQ(accounts->accountOfToken(o.token, owner), StoreStatus::Ok);
    EXPECT_EQ(owner.nameKey, "ANN");
    EXPECT_EQ(accounts->accountOfToken(hashOf("guess"), owner), StoreStatus::NotFound);
}

TEST_F(AccountTest, RepeatedFailuresSlowANameFromOneAddressDownAcrossRestarts) {
    settings.freeFailures = 3;
    makeService();
    ASSERT_EQ(create("Ann", "right").code, LOGIN_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(retrieve("Ann", "wrong").code, LOGIN_REFUSED);
    EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_OK) << "the free failures";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(retrieve("Ann", "wrong").code, LOGIN_REFUSED);
    // One failure past the free ones: even the right password waits 1 s,
    // from that address; the owner elsewhere is not kept out.
    LoginOutcome slowed = retrieve("ann", "right");
    EXPECT_EQ(slowed.code, LOGIN_REFUSED);
    EXPECT_EQ(slowed.why, std::string("slowed down after failures of this name from this address"));
    EXPECT_EQ(retrieve("ann", "right", "10.0.0.2").code, LOGIN_OK);
    makeService();  // another process on the same database
    EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_REFUSED);
    now += 1;
    EXPECT_EQ(retrieve("Ann", "wrong").code, LOGIN_REFUSED);
    // Two past: 2 s.
    now += 1;
    EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_REFUSED);
    now += 1;
    EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_OK);
    // A success starts the count again.
    EXPECT_EQ(retrieve("Ann", "wrong").code, LOGIN_REFUSED);
    EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_OK);
    // Another name is not slowed by Ann's failures.
    ASSERT_EQ(create("Bob", "pw").code, LOGIN_OK);
    EXPECT_EQ(retrieve("Bob", "pw").code, LOGIN_OK);
}

TEST_F(AccountTest, AStrangersGuessesNeverKeepTheOwnerOut) {
    ASSERT_EQ(create("Ann", "right").code, LOGIN_OK);
    // A wrong guess a second from another address, for ten minutes: the
    // guesser is slowed, the owner gets in every time.
    int checked = 0;
    for (int second = 0; second < 600; ++second, ++now) {
        LoginOutcome guess = retrieve("Ann", "guess" + std::to_string(second), "192.0.2.66");
        EXPECT_EQ(guess.code, LOGIN_REFUSED);
        if (std::string(guess.why) == "wrong password") ++checked;
        if (second % 60 == 0) EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_OK) << second;
    }
    EXPECT_LT(checked, 20) << "guesses checked in ten minutes";
}

TEST_F(AccountTest, AnAddressGuessingAtManyNamesIsSlowedBeforeAnyHash) {
    settings.addressFreeFailures = 4;
    makeService();
    ASSERT_EQ(create("Ann", "right").code, LOGIN_OK);
    // A different name each time, most without an account: no name reaches
    // its own bound, the address does.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(retrieve("Name" + std::to_string(i), "x", "192.0.2.7").why,
                                          std::string("no such name"));
    for (const char* name : {"Fresh", "Ann"}) {
        LoginOutcome o = retrieve(name, "right", "192.0.2.7");
        EXPECT_EQ(o.code, LOGIN_REFUSED) << name;
        EXPECT_EQ(o.why, std::string("slowed down after failures from this address")) << name;
    }
    EXPECT_EQ(retrieve("Ann", "right", "192.0.2.8").code, LOGIN_OK) << "another address";
    // The first wait past the free failures is 1 s; a success does not clear
    // the address's count, so the next failure waits 2 s.
    now += 1;
    EXPECT_EQ(retrieve("Ann", "right", "192.0.2.7").code, LOGIN_OK);
    EXPECT_EQ(retrieve("Nobody", "x", "192.0.2.7").why, std::string("no such name"));
    now += 1;
    EXPECT_EQ(retrieve("Ann", "right", "192.0.2.7").why, std::string("slowed down after failures from this address"));
    now += 1;
    EXPECT_EQ(retrieve("Ann", "right", "192.0.2.7").code, LOGIN_OK);
}

TEST_F(AccountTest, AFloodOfUnknownNamesFromOneAddressHoldsNoneOfTheHashersPlaces) {
    settings.passwords.atOnce = 2;
    settings.passwords.waiting = 6;
    makeService();
    ASSERT_EQ(create("Ann", "right").code, LOGIN_OK);
    const std::string flooder = "192.0.2.9";
    int tries = 0;
    while (tries < 100 && std::string(retrieve("Nobody" + std::to_string(tries), "x", flooder).why) == "no such name")
        ++tries;
    // By default an address has 30 failures free: the 31st try is slowed.
    ASSERT_EQ(tries, 31);
    // Twelve connections keep at it (the clock stands still, so the wait
    // never ends) while the owner logs in again and again: the flood is turned
    // away before the hasher, and the owner always finds a place.
    std::atomic<int> checked{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 12; ++t)
        flood.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                LoginOutcome o = retrieve("Flood" + std::to_string(t * 100 + i), "x", flooder);
                if (std::string(o.why) != "slowed down after failures from this address") ++checked;
            }
        });
    for (int i = 0; i < 19; ++i) EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_OK) << i;
    for (std::thread& t : flood) t.join();
    EXPECT_EQ(checked.load(), 0);
}

TEST_F(AccountTest, EveryStoreFailureOfALoginIsAnsweredAsOne) {
    ASSERT_EQ(create("Ann", "right").code, LOGIN_OK);
    // Settings raised since Ann was made: her next login stores a new hash.
    settings.passwords.opsLimit += 1;
    makeService();
    const struct {
        const char* call;
        const char* name;
        const char* password;
    } cases[] = {
        {"readThrottle", "Ann", "right"},  {"findAccount", "Ann", "right"},    {"clearThrottle", "Ann", "right"},
        {"setPasswordHash", "Ann", "right"}, {"addToken", "Ann", "right"},     {"bumpThrottle", "Ann", "wrong"},
        {"bumpThrottle", "Nobody", "right"},
    };
    for (const auto& c : cases) {
        faulty.failing = {c.call};
        LoginOutcome o = retrieve(c.name, c.password);
        EXPECT_TRUE(o.storeFailed) << c.call << " " << c.name << " " << c.password;
        EXPECT_EQ(o.code, LOGIN_REFUSED) << c.call;
        EXPECT_EQ(o.token, MD5Hash()) << c.call;
    }
    faulty.failing.clear();
    EXPECT_EQ(retrieve("Ann", "right").code, LOGIN_OK);
    for (const char* call : {"readThrottle", "findAccount", "createAccount"}) {
        faulty.failing = {call};
        LoginOutcome o = create("Bob", "pw");
        EXPECT_TRUE(o.storeFailed) << call;
        EXPECT_EQ(o.code, LOGIN_REFUSED) << call;
    }
}

TEST_F(AccountTest, ACreationThatFailsLeavesNoAccountSoTheRetryMakesIt) {
    for (const char* call : {"addToken", "createAccount"}) {
        const std::string name = std::string("Retry") + call[0];
        faulty.failing = {call};
        LoginOutcome first = create(name, "pw");
        faulty.failing.clear();
        if (first.code == LOGIN_OK) continue;  // the failing call was not needed
        EXPECT_TRUE(first.storeFailed) << call;
        StoredAccount a;
        EXPECT_EQ(store.accounts().findAccount(nameKey(name), a), StoreStatus::NotFound) << call;
        LoginOutcome retry = create(name, "pw");
        EXPECT_EQ(retry.code, LOGIN_OK) << call << ": " << retry.why;
    }
}

TEST_F(AccountTest, SettingsNoPasswordCanBeHashedWithAreRefusedAtStart) {
    PasswordSettings impossible = PasswordSettings::fastForTests();
    impossible.memLimit = SIZE_MAX / 2;  // more than Argon2id may take at all
    PasswordHasher none(impossible);
    EXPECT_FALSE(none.ready());
    EXPECT_EQ(none.verifyNothing(hashOf("x").digest), PasswordHasher::Result::Mismatch);
    EXPECT_TRUE(accounts->ready());
}

TEST_F(AccountTest, OneAddressMakesABoundedNumberOfAccountsAnHour) {
    settings.accountsPerAddressPerHour = 2;
    makeService();
    EXPECT_EQ(create("A1", "pw", "10.0.0.7").code, LOGIN_OK);
    // Only accounts made count: a name taken or a store failure costs nothing.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(create("A1", "pw", "10.0.0.7").code, LOGIN_NAME_TAKEN);
    faulty.failing = {"createAccount"};
    EXPECT_TRUE(create("A2", "pw", "10.0.0.7").storeFailed);
    faulty.failing = {"bumpThrottle"};
    LoginOutcome uncounted = create("A9", "pw", "10.0.0.9");
    EXPECT_EQ(uncounted.code, LOGIN_OK) << "the account was made";
    EXPECT_NE(std::string(uncounted.why).find("not counted"), std::string::npos) << uncounted.why;
    faulty.failing.clear();
    EXPECT_EQ(create("A2", "pw", "10.0.0.7").code, LOGIN_OK);
    EXPECT_EQ(create("A3", "pw", "10.0.0.7").code, LOGIN_REFUSED);
    EXPECT_EQ(create("A3", "pw", "10.0.0.8").code, LOGIN_OK);
    now += 3601;
    EXPECT_EQ(create("A4", "pw", "10.0.0.7").code, LOGIN_OK);
    // None at all: not even the first.
    settings.accountsPerAddressPerHour = 0;
    makeService();
    EXPECT_EQ(create("A5", "pw", "10.0.0.99").code, LOGIN_REFUSED);
}

}  // namespace
