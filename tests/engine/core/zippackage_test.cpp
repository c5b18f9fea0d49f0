// The zip package: lookups without regard to case, listings, and refusal of
// damaged or forged entries.
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "memoryreadfile.h"
#include "temp_dir_test.h"
#include "zip_builder.h"
#include "zippackage.h"

namespace {

class ZipPackageTest : public vwtest::TempDirTest {
protected:
    // The archive is t.zip on each call, so a second call in the same test replaces the first one.
    // A failed build is recorded by EXPECT_TRUE, but the path is still returned.
    std::string make(const std::vector<vwtest::ZipEntry>& entries) {
        std::string p = path("t.zip");
        EXPECT_TRUE(vwtest::buildZip(p, entries));
        return p;
    }
    // Rewrites the archive with `mutate` applied to its bytes.
    void mutate(const std::string& p, const std::function<void(std::string&)>& f) {
        // The tests call this before setPackage, so that the package meets the altered headers and
        // data from the start.
        std::string b = readFile(p);
        f(b);
        writeFile(p, b);
    }
    // A null file becomes "<null>", so a failed open shows up as a plain text mismatch instead of
    // a null dereference.
    static std::string contents(Qor::SmartPtr<Qor::ReadFile> f) { return f ? f->readAllToString() : "<null>"; }
};

TEST_F(ZipPackageTest, OpensEntriesIgnoringLetterCase) {
    // 5000 equal bytes deflate to far fewer, so this entry only compares equal if it is really
    // inflated.
    std::string big(5000, 'z');
    std::string p = make({{"media/textures/x.png", "PNGDATA"}, {"Stored.TXT", "plain", false}, {"big.bin", big}});
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(p), 0);
    EXPECT_EQ(z.getNames().size(), 3u);
    EXPECT_EQ(contents(z.open("media/textures/x.png")), "PNGDATA");
    EXPECT_EQ(contents(z.open("MEDIA/Textures/X.PNG")), "PNGDATA");
    EXPECT_EQ(contents(z.open("stored.txt")), "plain");
    EXPECT_EQ(contents(z.open("big.bin")), big);
    EXPECT_TRUE(z.exists("Media/Textures/x.PNG"));
    EXPECT_FALSE(z.exists("media/textures/y.png"));
    EXPECT_FALSE(z.open("media\\textures\\x.png"));  // '\' is not '/'
    EXPECT_FALSE(z.open("nothing"));

    Qor::SmartPtr<Qor::ReadFile> f = z.open("big.bin");
    ASSERT_TRUE(f);
    // The entry arrives as a file in memory with a single reference: the package keeps none of its
    // own to a file it has handed out.
    EXPECT_TRUE(dynamic_cast<Qor::MemoryReadFile*>(f.get()));
    EXPECT_EQ(f.useCount(), 1);
}

TEST_F(ZipPackageTest, OfNamesAlikeButForCaseTheFirstIsOpenedWhereverItLies) {
    std::vector<vwtest::ZipEntry> entries;
    // The fillers push the two names that differ only in case to positions 50 and 51, so the
    // lookup has to reach well past the start of the archive.
    for (int i = 0; i < 50; ++i) entries.push_back({"filler/" + std::to_string(i), std::to_string(i)});
    entries.push_back({"Same.txt", "first"});
    entries.push_back({"SAME.TXT", "second"});
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(make(entries)), 0);
    EXPECT_EQ(contents(z.open("same.txt")), "first");
    // The exact spelling of the second entry still gives the first one; the second cannot be
    // reached by name.
    EXPECT_EQ(contents(z.open("SAME.TXT")), "first");
    // Entries opened out of archive order each give their own bytes.
    for (int i : {49, 0, 31, 7}) EXPECT_EQ(contents(z.open("filler/" + std::to_string(i))), std::to_string(i));
    // The explicit length 13 keeps the zero byte (8 + 1 + 4 characters). A lookup that stopped at
    // the zero would wrongly find "filler/1".
    EXPECT_FALSE(z.open(std::string("filler/1\0junk", 13)));
}

TEST_F(ZipPackageTest, ListsOneLevelWithCaseSensitivePrefix) {
    std::string p = make({{"lev/", ""}, {"lev/Noob/a.quib", "a"}, {"lev/Noob/b.quib", "b"}, {"lev/readme.txt", "r"},
                          {"media/textures/x.png", "x"}});
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(p), 0);
    std::set<Qor::FileInfo> out;
    z.appendDirectoryListing("lev", out);
    std::vector<Qor::FileInfo> got(out.begin(), out.end());
    // Both files under Noob fold into one folder item. The entry "lev/" has nothing left after the
    // prefix and is listed as an empty name that is not a folder. Comparing as vectors also fixes
    // the order: the folder first, then the names ascending.
    std::vector<Qor::FileInfo> want = {{"Noob", true}, {"", false}, {"readme.txt", false}};
    EXPECT_EQ(got, want);

    out.clear();
    // A trailing slash is accepted as well as none.
    z.appendDirectoryListing("lev/Noob/", out);
    want = {{"a.quib", false}, {"b.quib", false}};
    EXPECT_EQ(std::vector<Qor::FileInfo>(out.begin(), out.end()), want);

    out.clear();
    z.appendDirectoryListing("MEDIA", out);
    EXPECT_TRUE(out.empty());
    // An empty folder name lists nothing; it does not stand for the top level of the archive.
    z.appendDirectoryListing("", out);
    EXPECT_TRUE(out.empty());
}

TEST_F(ZipPackageTest, DamagedDataGivesNull) {
    // Stored data with a changed byte fails the checksum; deflated data with
    // changed bytes fails to inflate or fails the checksum.
    std::string p = make({{"ok.txt", "fine"}, {"stored.txt", "HELLO-STORED-DATA", false},
                          {"packed.txt", std::string(300, 'p') + "tail"}});
    mutate(p, [](std::string& b) {
        // Stored data lies in the archive as it is, so it can be found by searching for its text.
        size_t at = b.find("HELLO-STORED-DATA");
        ASSERT_NE(at, std::string::npos);
        b[at + 3] = 'X';
        // The first match is the name in the local header, because the central directory comes at
        // the end of the archive; 10 is the length of "packed.txt".
        size_t packedAt = b.find("packed.txt") + 10;  // its data follows the local header's name
        for (int i = 0; i < 4; ++i) b[packedAt + i] ^= 0x5A;
    });
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(p), 0);
    // A refused entry is reported on standard output. Capturing it lets the test check that the
    // message names the entry.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(z.open("stored.txt"));
    EXPECT_FALSE(z.open("packed.txt"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("stored.txt"), std::string::npos);
    EXPECT_EQ(contents(z.open("ok.txt")), "fine");  // the archive stays usable
}

TEST_F(ZipPackageTest, ShortEntryGivesNull) {
    // Declared one byte longer in both headers: the data ends before the size.
    std::string p = make({{"stored.txt", "0123456789", false}, {"packed.txt", std::string(100, 'q')}});
    mutate(p, [](std::string& b) {
        // Only the unpacked size grows, from 100 to 101; the deflated stream still yields 100
        // bytes.
        vwtest::patchSizes(b, "packed.txt", -1, 101, true, true);
        // A stored entry needs both sizes equal, so both go from 10 to 11. Raising only one would
        // be refused earlier, as impossible sizes.
        vwtest::patchSizes(b, "stored.txt", 11, 11, true, true);
    });
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(p), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(z.open("packed.txt"));
    EXPECT_FALSE(z.open("stored.txt"));
    testing::internal::GetCapturedStdout();
}

// One forged pair of sizes. It is written to the local header and to the central directory alike,
// so the two agree and the refusal has to come from the values themselves.
struct Forgery {
    const char* what;
    bool deflate;
    int64_t packed, unpacked;  // -1: unchanged
};

TEST_F(ZipPackageTest, ImpossibleSizesAreRefusedBeforeAllocation) {
    // Each case starts from 40 equal bytes. A packed size of 1000000 exceeds the whole file;
    // 0x7FFFFF00 is about 2 GB from a handful of deflated bytes; stored, it differs from the
    // packed 40; 0xFFFFFFF0 is above INT_MAX.
    const Forgery cases[] = {
        {"compressed larger than the archive", true, 1000000, -1},
        {"deflate ratio beyond 1032:1", true, -1, 0x7FFFFF00},
        {"stored sizes differ", false, -1, 0x7FFFFF00},
        {"size beyond 32-bit positions", true, -1, 0xFFFFFFF0},
    };
    for (const Forgery& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = make({{"e.bin", std::string(40, 'e'), c.deflate}});
        mutate(p, [&](std::string& b) { vwtest::patchSizes(b, "e.bin", c.packed, c.unpacked, true, true); });
        Qor::ZipPackage z;
        ASSERT_EQ(z.setPackage(p), 0);
        // The name is still found: the sizes are judged when the entry is opened, not when the
        // archive is set or searched.
        EXPECT_TRUE(z.exists("e.bin"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(z.open("e.bin"));
        // The wording shows that the size check refused the entry, and not a later failure to
        // inflate or a checksum.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("impossible sizes"), std::string::npos);
    }
}

TEST_F(ZipPackageTest, UnopenableArchiveFindsNothing) {
    writeFile(path("bad.zip"), "this is not a zip archive at all");
    Qor::ZipPackage z;
    EXPECT_EQ(z.setPackage(path("bad.zip")), 1);
    EXPECT_EQ(z.setPackage(path("missing.zip")), 1);
    EXPECT_EQ(z.setPackage(tempDir()), 1);  // a folder
    // After a failed setPackage the object can still be asked; it behaves like an empty archive.
    EXPECT_FALSE(z.open("x"));
    EXPECT_FALSE(z.exists("x"));
    std::set<Qor::FileInfo> out;
    z.appendDirectoryListing("lev", out);
    EXPECT_TRUE(out.empty());
}

TEST_F(ZipPackageTest, ConcurrentOpensGetWholeEntries) {
    // Worker threads open replays while the main thread loads textures; the
    // package serialises its single archive handle.
    std::vector<vwtest::ZipEntry> entries;
    // Each entry has its own letter and its own length, 2000 to 2007, so bytes from another entry
    // or a short read cannot pass as right.
    for (int i = 0; i < 8; ++i) entries.push_back({"e" + std::to_string(i), std::string(2000 + i, char('a' + i))});
    std::string p = make(entries);
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(p), 0);
    // Each thread counts in its own element, so the counters need no lock; they are read only
    // after the joins.
    std::vector<int> bad(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // The threads start on neighbouring entries, 0 to 3 in the first round, and each
                // goes through all eight several times.
                int i = (t + round) % 8;
                if (contents(z.open("E" + std::to_string(i))) != entries[i].data) ++bad[t];
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST_F(ZipPackageTest, LongNamesAreCut) {
    // The archive holds 450 characters and the listing gives 399: a long name is shortened, not
    // dropped.
    std::string longName(450, 'n');
    std::string p = make({{longName, "L"}});
    Qor::ZipPackage z;
    ASSERT_EQ(z.setPackage(p), 0);
    ASSERT_EQ(z.getNames().size(), 1u);
    EXPECT_EQ(z.getNames()[0], std::string(399, 'n'));
}

}  // namespace
