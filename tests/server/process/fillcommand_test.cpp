// `vaultwing-server --backfill-fingerprints` as an operator runs it after an
// upgrade, on each kind of database: it rides out a passing store error as
// the server's own fill does, and exits with 0 once all is filled in.
#include <gtest/gtest.h>

#include "../testdatabase.h"
#include "server_process.h"

namespace {

using vwtest::ServerProcess;
using vwtest::StoreKind;

class FillCommandTest : public vwtest::TempDirTest, public ::testing::WithParamInterface<StoreKind> {};

// The table of held uploads is away when the command starts (as a database
// that fails for a while): the command pauses, and once the table is back it
// goes on and fills in the stored run (one the levels no longer hold: filled
// in as it plays, with nothing).
TEST_P(FillCommandTest, APassingStoreErrorPausesTheCommandWhichThenGoesOn) {
    vwtest::TestDatabase db;
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    {
        std::unique_ptr<ScoreStore> store = db.open(error);
        ASSERT_TRUE(store) << error;
        StoredAccount a;
        a.nameKey = "ANN";
        a.playerGUID.digest[0] = 1;
        a.passwordHash = "-";
        ASSERT_EQ(store->accounts().createAccount(a, "", 1), StoreStatus::Ok);
        VerifiedReplay r;
        r.replayHash.digest[0] = 2;
        r.levelHash.digest[0] = 3;
        r.nameKey = "ANN";
        r.timeMs = 1000;
        r.bytes = {1, 2, 3, 4};
        bool best = false;
        ASSERT_EQ(store->runs().addVerifiedReplay(r, 1, best), StoreStatus::Ok);
    }
    ASSERT_TRUE(db.execute("ALTER TABLE held_uploads RENAME TO held_uploads_away"));
    ServerProcess command;
    ASSERT_TRUE(command.start({"--data", path("data"), "--levels-package", VW_DATA_DAT, "--database",
                               GetParam() == StoreKind::Postgres ? db.url() : "sqlite:" + db.sqlitePath(),
                               "--backfill-fingerprints"}));
    const bool paused = command.waitFor("the fill pauses: a store call failed");
    ASSERT_TRUE(db.execute("ALTER TABLE held_uploads_away RENAME TO held_uploads"));
    ASSERT_TRUE(paused) << command.output;
    EXPECT_EQ(command.waitExit(), 0) << command.output;
    EXPECT_NE(command.output.find("fingerprints of stored runs: all filled in"), std::string::npos) << command.output;
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    std::vector<UnprintedRun> left;
    ASSERT_EQ(store->runs().runsWithoutFingerprints(10, left), StoreStatus::Ok);
    EXPECT_TRUE(left.empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, FillCommandTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
