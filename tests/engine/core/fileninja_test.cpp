// The virtual file system: directory packages, mounting, lookup order and
// merged listings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "diskpackage.h"
#include "fileninja.h"
#include "sdlreadfile.h"
#include "temp_dir_test.h"
#include "zip_builder.h"
#include "zippackage.h"

namespace {

using Listing = std::vector<Qor::FileInfo>;

// Gives each test a fresh file system in `ninja` and a temporary folder to build archives and
// directories in. Tests use paths under that folder, so they share no files, but the table of
// package types is static and outlives each test.
class FileNinjaTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The capture has to be closed again below, because gtest allows one stdout capture at a
        // time and a test may start its own.
        testing::internal::CaptureStdout();  // "Package type registered" lines
        ninja.reset(new Qor::FileNinja());
        testing::internal::GetCapturedStdout();
    }
    // Makes a single level, so parents must be created first: "user", then "user/media". A failed
    // ASSERT here leaves only this helper, and the test itself runs on.
    void mkdirs(const std::string& rel) { ASSERT_EQ(mkdir(path(rel).c_str(), 0755), 0) << rel; }
    // A failed open turns into the text "<null>", so a missing file shows up as a plain mismatch
    // instead of a null pointer being followed.
    static std::string contents(Qor::SmartPtr<Qor::ReadFile> f) { return f ? f->readAllToString() : "<null>"; }
    // Copies in the set's own order, so comparing with a vector checks the sorting as well as the
    // members. The copy also stays valid when the next listing is made.
    static Listing list(const std::set<Qor::FileInfo>& s) { return Listing(s.begin(), s.end()); }

    std::unique_ptr<Qor::FileNinja> ninja;
};

// Names compare as unsigned bytes: "Z" (0x5A) comes before "a" (0x61), "a" before the longer "ab",
// and 0xC3 last, where a signed comparison would put it first. A folder and a file both called "a"
// are different entries and both stay in the set.
TEST(FileInfo, DirectoriesFirstThenBytewiseNames) {
    std::set<Qor::FileInfo> s = {{"b", false}, {"a", false}, {"z", true}, {"ab", false},
                                 {"\xC3\xA9", false}, {"Z", false}, {"a", true}};
    Listing want = {{"a", true}, {"z", true}, {"Z", false}, {"a", false}, {"ab", false}, {"b", false},
                    {"\xC3\xA9", false}};
    EXPECT_EQ(Listing(s.begin(), s.end()), want);
}

// Both packages hold t.png, with different contents, so the text read back tells which one
// answered. The first one mounted wins, and a name it lacks, such as r.rep, falls through to the
// next.
TEST_F(FileNinjaTest, DataPackageIsAskedBeforeUserRoot) {
    std::string zip = path("data.dat");
    ASSERT_TRUE(vwtest::buildZip(zip, {{"media/textures/t.png", "from zip"}, {"lev/Noob/z.quib", "z"}}));
    mkdirs("user");
    mkdirs("user/media");
    mkdirs("user/media/textures");
    mkdirs("user/unnamedreplays");
    writeFile(path("user/media/textures/t.png"), "from disk");
    writeFile(path("user/unnamedreplays/r.rep"), "replay");

    EXPECT_EQ(ninja->addSearchPath(zip, "zip"), 0);
    EXPECT_EQ(ninja->addSearchPath(path("user")), 0);
    ASSERT_EQ(ninja->getPackages().size(), 2u);

    EXPECT_EQ(contents(ninja->open("media/textures/t.png")), "from zip");
    EXPECT_EQ(contents(ninja->open("unnamedreplays/r.rep")), "replay");
    // Only the archive can answer this on a disk that respects case, since the folders there are
    // in lower case; archive entries match in any case.
    EXPECT_EQ(contents(ninja->open("Media/Textures/T.png")), "from zip");
    EXPECT_FALSE(ninja->open("media/textures/none.png"));
    // Backslashes reach the disk (the C library treats them as part of a name
    // there, so they fail on Linux) but never match an archive entry.
    EXPECT_FALSE(ninja->open("media\\textures\\t.png"));
}

// "Noob" and "x.txt" exist in both packages but are listed once, because the results go into one
// set. "Gosu" is known only from the path of the entry lev/Gosu/b.quib, yet it is listed as a
// folder.
TEST_F(FileNinjaTest, ListingsMergeInSetOrder) {
    std::string zip = path("data.dat");
    ASSERT_TRUE(vwtest::buildZip(zip, {{"lev/Noob/a.quib", "a"}, {"lev/Gosu/b.quib", "b"}, {"lev/x.txt", "x"}}));
    mkdirs("user");
    mkdirs("user/lev");
    mkdirs("user/lev/Noob");
    mkdirs("user/lev/Custom Levels");
    writeFile(path("user/lev/x.txt"), "disk x");
    writeFile(path("user/lev/order.txt"), "o");

    ninja->addSearchPath(zip, "zip");
    ninja->addSearchPath(path("user"));
    Listing want = {{".", true}, {"..", true}, {"Custom Levels", true}, {"Gosu", true}, {"Noob", true},
                    {"order.txt", false}, {"x.txt", false}};
    EXPECT_EQ(list(ninja->getDirectoryListing("lev")), want);
    // The next listing replaces the last one.
    want = {{".", true}, {"..", true}, {"a.quib", false}};
    EXPECT_EQ(list(ninja->getDirectoryListing("lev/Noob")), want);
    EXPECT_TRUE(ninja->getDirectoryListing("nowhere").empty());
}

TEST_F(FileNinjaTest, DirectoryPackageOpensOnlyRegularFiles) {
    mkdirs("root");
    mkdirs("root/folder");
    writeFile(path("root/file.txt"), "text");
    Qor::DiskPackage d;
    // The slash is added by hand because the base is put in front of a name as it stands.
    EXPECT_EQ(d.setPackage(path("root") + "/"), 0);
    EXPECT_EQ(contents(d.open("file.txt")), "text");
    EXPECT_FALSE(d.open("folder"));
    EXPECT_FALSE(d.exists("folder"));
    EXPECT_TRUE(d.exists("file.txt"));
    EXPECT_FALSE(d.exists("missing.txt"));
    // Absolute names ignore the base.
    EXPECT_EQ(contents(d.open(path("root/file.txt"))), "text");
    Qor::DiskPackage other;
    other.setPackage("/nonexistent/");
    // An absolute name opens even though this package's base folder does not exist.
    EXPECT_EQ(contents(other.open(path("root/file.txt"))), "text");
    EXPECT_EQ(other.setPackage("/also/missing"), 0);  // mounting never checks
}

TEST_F(FileNinjaTest, BaseIsUsedVerbatim) {
    mkdirs("data");
    writeFile(path("data/x.txt"), "inside");
    writeFile(path("datax.txt"), "beside");
    std::string withBackslashes = path("data");
    for (char& c : withBackslashes)
        if (c == '/') c = '\\';
    // Two-argument form: the slashes are converted, but no '/' is appended.
    ninja->addSearchPath(withBackslashes, "_directory");
    // The base ends in "data", and joining it to "x.txt" gives "datax.txt", the file beside the
    // folder. A caller naming the type must therefore supply the slash.
    EXPECT_EQ(contents(ninja->open("x.txt")), "beside");
    // One-argument form: a folder gets its trailing '/'.
    Qor::FileNinja second;
    second.addSearchPath(withBackslashes);
    EXPECT_EQ(contents(second.open("x.txt")), "inside");
    // The cast shows which kind of package was chosen, and the base shows both changes:
    // backslashes turned to slashes and one slash appended.
    auto* pkg = dynamic_cast<Qor::DiskPackage*>(second.getPackages()[0]);
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->getBase(), path("data") + "/");
}

TEST_F(FileNinjaTest, TypeComesFromTheLastComponentOnly) {
    // A user folder below a dotted home folder is mounted whole, as a directory.
    mkdirs("john.doe");
    // The dot sits in a parent folder. If the type were taken from the last dot of the whole path,
    // it would be "doe/Documents/Vaultwing", which no package handles.
    mkdirs("john.doe/Documents");
    mkdirs("john.doe/Documents/Vaultwing");
    writeFile(path("john.doe/Documents/Vaultwing/config.ini"), "[Video]\n");
    EXPECT_EQ(ninja->addSearchPath(path("john.doe/Documents/Vaultwing")), 0);
    EXPECT_EQ(contents(ninja->open("config.ini")), "[Video]\n");
    auto* pkg = dynamic_cast<Qor::DiskPackage*>(ninja->getPackages().back());
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->getBase(), path("john.doe/Documents/Vaultwing/"));

    // A trailing slash on a dotted folder is a folder too.
    EXPECT_EQ(ninja->addSearchPath(path("john.doe") + "/"), 0);
    EXPECT_TRUE(dynamic_cast<Qor::DiskPackage*>(ninja->getPackages().back()));

    // An archive named by its extension.
    ASSERT_TRUE(vwtest::buildZip(path("john.doe/pack.zip"), {{"in.txt", "zipped"}}));
    EXPECT_EQ(ninja->addSearchPath(path("john.doe/pack.zip")), 0);
    EXPECT_TRUE(dynamic_cast<Qor::ZipPackage*>(ninja->getPackages().back()));
    // The two folders mounted earlier are asked first, but neither has in.txt directly inside, so
    // the lookup reaches the archive.
    EXPECT_EQ(contents(ninja->open("in.txt")), "zipped");
}

// The result codes differ in what they leave behind: 2 means no package was added, while 1 means
// the package was added although its archive could not be opened.
TEST_F(FileNinjaTest, UnknownTypeMountsNothing) {
    EXPECT_EQ(ninja->addSearchPath(path("x"), "rar"), 2);
    // The extension "dat" is not a registered type, which is why the other tests pass "zip"
    // explicitly when they mount data.dat.
    EXPECT_EQ(ninja->addSearchPath(path("data.dat")), 2);  // type "dat"
    EXPECT_TRUE(ninja->getPackages().empty());
    // A zip that does not open stays mounted and finds nothing.
    EXPECT_EQ(ninja->addSearchPath(path("missing.zip"), "zip"), 1);
    EXPECT_EQ(ninja->getPackages().size(), 1u);
    EXPECT_FALSE(ninja->open("x"));
}

// Stands in as a package factory; the test only compares its address with the one stored in the
// table.
static Qor::Package* makeNothing() { return nullptr; }

TEST_F(FileNinjaTest, RegisteringPrintsAndReplaces) {
    testing::internal::CaptureStdout();
    Qor::FileNinja::registerPackageType("test-type", makeNothing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Package type registered: test-type\n");
    EXPECT_EQ(Qor::FileNinja::packageTypes["test-type"], &makeNothing);
    // The table is static, so without this the entry would remain for later tests in the same
    // process.
    Qor::FileNinja::packageTypes.erase("test-type");
    // A second file system does not register the built-in types again.
    testing::internal::CaptureStdout();
    Qor::FileNinja another;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Qor::FileNinja::packageTypes.count("zip"), 1u);
    EXPECT_EQ(Qor::FileNinja::packageTypes.count("_directory"), 1u);
}

TEST_F(FileNinjaTest, SdlReaderOverDataPackageEntry) {
    // A tiny BMP inside the archive decodes through the adapter, as the image
    // loader will use it.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_TRUE(s);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 10, 200, 30));
    ASSERT_EQ(SDL_SaveBMP(s, path("p.bmp").c_str()), 0);
    SDL_FreeSurface(s);
    std::string bmp = readFile(path("p.bmp"));
    ASSERT_TRUE(vwtest::buildZip(path("data.dat"), {{"media/p.bmp", bmp}}));
    ninja->addSearchPath(path("data.dat"), "zip");

    // Keep `f` alive until `rw` is freed: the adapter is handed only the raw pointer.
    Qor::SmartPtr<Qor::ReadFile> f = ninja->open("media/p.bmp");
    ASSERT_TRUE(f);
    SDL_RWops* rw = SDL_RWFromReadFile(f.get());
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), (int)bmp.size());
    // Measuring the size left the position at the end, so the loader would find no header without
    // this rewind.
    SDL_RWseek(rw, 0, SEEK_SET);
    // The 0 tells SDL not to close the stream, which leaves freeing `rw` to the test.
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 0);
    ASSERT_TRUE(loaded) << SDL_GetError();
    EXPECT_EQ(loaded->w, 3);
    EXPECT_EQ(loaded->h, 2);
    Uint8 r, g, b;
    // Pixels take three bytes, so a four-byte read also picks up one byte of the next pixel, and
    // the mask drops it. Green is the middle byte, so the check holds whether the loader keeps red
    // or blue first.
    SDL_GetRGB(*(Uint32*)loaded->pixels & 0xFFFFFF, loaded->format, &r, &g, &b);
    EXPECT_EQ(g, 200);
    SDL_FreeSurface(loaded);
    SDL_FreeRW(rw);
}

}  // namespace
