// Byte streams: memory and disk readers, the string and magic conventions, the
// vector writer and the SDL reader adapter.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "diskpackage.h"
#include "diskreadfile.h"
#include "memoryreadfile.h"
#include "sdlreadfile.h"
#include "temp_dir_test.h"
#include "vectorwritefile.h"

namespace {

// One refused read on a stream of size bytes: seek to seekTo, then ask for len bytes.
struct Refusal {
    const char* what;
    int size, seekTo, len;
};

// Every read a memory stream cannot satisfy is refused alike: nothing copied,
// 0 returned, the error line printed and the stream failed for good.
TEST(MemoryReadFile, RefusesReadsOutsideItsBytes) {
    // Checking only the end of the range would not catch them all: -6 + 2 = -4 lies below the size
    // of 10, and 4 + INT_MAX does not fit an int.
    const Refusal cases[] = {
        {"one byte at the end", 8, 8, 1},
        {"past the end", 8, 5, 4},
        {"negative position", 10, -6, 2},
        {"negative length", 8, 0, -1},
        {"position + length overflows", 8, 4, INT_MAX},
        {"huge length at 0", 8, 0, INT_MAX},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes(c.size, 0xAB);
        Qor::MemoryReadFile f(bytes.data(), c.size);
        f.seek(c.seekTo, 0);
        unsigned char guard[16];
        // The fill differs from the stream's 0xAB bytes, so a copied byte would show in the guard.
        std::memset(guard, 0x11, sizeof guard);
        testing::internal::CaptureStdout();
        EXPECT_EQ(f.read(guard, c.len), 0);
        std::string out = testing::internal::GetCapturedStdout();
        char expected[100];
        std::snprintf(expected, sizeof expected, "ERROR: pos=%d readSize=%d size=%d\n", c.seekTo, c.len, c.size);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(guard[0], 0x11);
        EXPECT_TRUE(f.eof());
        EXPECT_TRUE(f.failed());
        // Still failed after a read that would now fit.
        f.seek(0, 0);
        // Position 0 is inside the stream, so eof here comes from the lasting failure and not from
        // the position.
        EXPECT_TRUE(f.eof());
    }
}

TEST(MemoryReadFile, ReadsAndEndOfStream) {
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Qor::MemoryReadFile f(bytes, 8);
    int v = 0;
    EXPECT_EQ(f.read(&v, 4), 4);
    EXPECT_EQ(v, 0x04030201);  // little-endian
    EXPECT_EQ(f.tell(), 4);
    EXPECT_EQ(f.read(&v, 4), 4);
    EXPECT_EQ(f.tell(), 8);
    EXPECT_FALSE(f.eof());  // exactly at the end is not past it
    // Reading zero bytes at the end fits, so it must not mark the stream as failed.
    EXPECT_EQ(f.read(&v, 0), 0);
    EXPECT_FALSE(f.eof());
    f.rewind();
    EXPECT_EQ(f.tell(), 0);
}

TEST(MemoryReadFile, SeekIsNotClampedAndUnknownWhenceIsIgnored) {
    unsigned char bytes[10] = {};
    Qor::MemoryReadFile f(bytes, 10);
    f.seek(-16, 2);
    // Whence 2 counts from the end: 10 - 16 = -6. The position is kept as it is, and a read from
    // it is what gets refused.
    EXPECT_EQ(f.tell(), -6);
    f.seek(3, 0);
    f.seek(0, 7);
    // Whence 7 is unknown, so the position from the seek before it stays at 3.
    EXPECT_EQ(f.tell(), 3);
    f.seek(2, 1);
    EXPECT_EQ(f.tell(), 5);
    f.seek(20, 0);
    EXPECT_TRUE(f.eof());  // past the end
    // Relative seeks far out of range stay defined.
    f.seek(INT_MAX, 1);
    f.seek(INT_MAX, 1);
    // From 20, adding INT_MAX does not fit an int, so the position stops at INT_MAX.
    EXPECT_EQ(f.tell(), INT_MAX);
}

TEST(MemoryReadFile, OwnedBlockIsReleased) {
    unsigned char* block = new unsigned char[4]{9, 8, 7, 6};
    // Passing true hands the block to the stream, so the test does not delete it itself.
    Qor::MemoryReadFile f(block, 4, true);  // the leak checker sees a missing release
    unsigned char b[4];
    EXPECT_EQ(f.read(b, 4), 4);
    EXPECT_EQ(b[3], 6);
}

// A string is stored as a 4-byte length followed by its bytes. The length 3 covers 'a', zero and
// 'b', so the text ends at "a" but the position moves to 4 + 3 = 7, leaving 0xEE for the next
// read.
TEST(ReadString, CutsAtZeroButConsumesAllStoredBytes) {
    const unsigned char bytes[] = {3, 0, 0, 0, 0x61, 0x00, 0x62, 0xEE};
    Qor::MemoryReadFile f(bytes, sizeof bytes);
    EXPECT_EQ(f.readString(), "a");
    EXPECT_EQ(f.tell(), 7);
    EXPECT_FALSE(f.eof());
}

TEST(ReadString, LongestAcceptedIs511) {
    std::vector<unsigned char> bytes(4 + 511, 'x');
    int len = 511;
    std::memcpy(bytes.data(), &len, 4);
    Qor::MemoryReadFile f(bytes.data(), (int)bytes.size());
    EXPECT_EQ(f.readString(), std::string(511, 'x'));
    EXPECT_FALSE(f.failed());
}

// The streams hold 704 bytes, so even a length of 600 would fit. The refusal comes from the length
// limit, and eof is reported although the position is only 4.
TEST(ReadString, RefusesBadLengths) {
    for (int len : {600, 512, -1, INT_MIN}) {
        SCOPED_TRACE(len);
        std::vector<unsigned char> bytes(4 + 700, 'y');
        std::memcpy(bytes.data(), &len, 4);
        Qor::MemoryReadFile f(bytes.data(), (int)bytes.size());
        EXPECT_EQ(f.readString(), "");
        EXPECT_EQ(f.tell(), 4);  // nothing after the length was read
        EXPECT_TRUE(f.eof());
    }
}

TEST(ReadString, TruncatedLengthOrBodyFails) {
    const unsigned char shortLen[] = {5, 0};
    Qor::MemoryReadFile a(shortLen, 2);
    // Refused memory reads print an error line, so the output of both cases is captured and
    // dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(a.readString(), "");
    EXPECT_TRUE(a.eof());
    const unsigned char shortBody[] = {5, 0, 0, 0, 'a', 'b'};
    Qor::MemoryReadFile b(shortBody, sizeof shortBody);
    EXPECT_EQ(b.readString(), "");
    EXPECT_TRUE(b.eof());
    testing::internal::GetCapturedStdout();
}

// Five bytes are consumed first, so the call must go back to the start itself. It leaves the
// position at the end.
TEST(ReadAllToString, ReturnsWholeStreamFromAnyPosition) {
    const char text[] = "0123456789";
    Qor::MemoryReadFile f(text, 10);
    char half[5];
    f.read(half, 5);
    EXPECT_EQ(f.readAllToString(), "0123456789");
    EXPECT_EQ(f.tell(), 10);
}

TEST(VectorWriteFile, AppendsInOrderAndNeverShrinks) {
    std::vector<char> out;
    Qor::VectorWriteFile w(&out);
    // On a little-endian machine these bytes lie in memory as 'a', 'b', 'c', 'd'.
    int v = 0x64636261;
    w.write(&v, 4);
    w.write("ef", 2);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdef");
    EXPECT_EQ(w.tell(), 6);
    w.write("zz", -3);  // refused quietly
    EXPECT_EQ(out.size(), 6u);

    std::vector<char> longer(10, 'q');
    Qor::VectorWriteFile w2(&longer);
    // Writing starts at position 0 and not at the vector's end, so "AB" replaces the first two
    // bytes and the other eight stay.
    w2.write("AB", 2);
    EXPECT_EQ(std::string(longer.begin(), longer.end()), "ABqqqqqqqq");
}

TEST(Magic, PacksFirstCharacterLowest) {
    int m = magicFromString("QUIB");
    unsigned char b[4];
    std::memcpy(b, &m, 4);
    EXPECT_EQ(std::string((char*)b, 4), "QUIB");
    // Only the first four characters count, so longer text gives the same number.
    EXPECT_EQ(magicFromString("QvRPextra"), magicFromString("QvRP"));
}

class DiskStreamTest : public vwtest::TempDirTest {};

TEST_F(DiskStreamTest, WriteStringReadsBackThroughDiskStream) {
    std::string p = path("s.bin");
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_TRUE(f);
    EXPECT_TRUE(writeString("hello", f));
    EXPECT_TRUE(writeString("", f));
    fclose(f);
    // Each string costs 4 length bytes plus its characters, with no closing zero: 4 + 5 for
    // "hello" and 4 for the empty one, 13 in all.
    EXPECT_EQ(readFile(p).size(), 4u + 5 + 4);

    Qor::DiskPackage pkg;
    pkg.setPackage(tempDir() + "/");
    Qor::SmartPtr<Qor::ReadFile> r = pkg.open("s.bin");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getSize(), 13);
    EXPECT_EQ(r->readString(), "hello");
    EXPECT_EQ(r->readString(), "");
    EXPECT_FALSE(r->eof());
    char c;
    EXPECT_EQ(r->read(&c, 1), 0);  // at the end: short read, then eof
    EXPECT_TRUE(r->eof());
}

TEST_F(DiskStreamTest, ShortReadAndNegativeLength) {
    writeFile(path("d.bin"), "abcdef");
    FILE* f = fopen(path("d.bin").c_str(), "rb");
    Qor::DiskReadFile r(f, 6);
    char buf[16] = {};
    r.seek(4, 0);
    EXPECT_EQ(r.tell(), 4);
    // Two of the six bytes remain after position 4, and a disk stream delivers them, where a
    // memory stream would refuse the whole read.
    EXPECT_EQ(r.read(buf, 10), 2);
    EXPECT_STREQ(buf, "ef");
    EXPECT_TRUE(r.eof());

    FILE* g = fopen(path("d.bin").c_str(), "rb");
    Qor::DiskReadFile r2(g, 6);
    EXPECT_EQ(r2.read(buf, -5), 0);
    EXPECT_TRUE(r2.eof());
    // The refused read is not final here: reading the whole file still works afterwards.
    EXPECT_EQ(r2.readAllToString(), "abcdef");
}

// The SDL adapter over a 100-byte stream holding 0..99.
class SdlAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        bytes.resize(100);
        std::iota(bytes.begin(), bytes.end(), 0);
        stream.reset(new Qor::MemoryReadFile(bytes.data(), 100));
        // The adapter works on the stream it is given, so the stream has to outlive it. TearDown
        // frees the adapter before the fixture's members are destroyed.
        rw = SDL_RWFromReadFile(stream.get());
        ASSERT_TRUE(rw);
    }
    void TearDown() override { SDL_FreeRW(rw); }
    std::vector<unsigned char> bytes;
    std::unique_ptr<Qor::MemoryReadFile> stream;
    SDL_RWops* rw = nullptr;
};

TEST_F(SdlAdapter, SeeksAreClampedToTheWholeStream) {
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 100);  // the size, so the last byte counts
    EXPECT_EQ(SDL_RWtell(rw), 100);
    // Targets outside 0 to 100 are pulled to the nearer end, so 150 gives 100 and, below, -5 gives
    // 0.
    EXPECT_EQ(SDL_RWseek(rw, 50, SEEK_END), 100);
    EXPECT_EQ(SDL_RWseek(rw, -5, SEEK_SET), 0);
    EXPECT_EQ(SDL_RWseek(rw, 10, SEEK_SET), 10);
    EXPECT_EQ(SDL_RWseek(rw, 5, SEEK_CUR), 15);
    EXPECT_EQ(SDL_RWseek(rw, -1, SEEK_END), 99);
    EXPECT_EQ(SDL_RWseek(rw, 0, 3), -1);
    EXPECT_STREQ(SDL_GetError(), "Unknown value for 'whence'");
}

TEST_F(SdlAdapter, ReadsWholeItemsOnly) {
    unsigned char buf[200] = {};
    // 30 items of 4 bytes ask for 120, but 100 are left, which makes 25 whole items.
    EXPECT_EQ(SDL_RWread(rw, buf, 4, 30), 25);
    EXPECT_EQ(buf[99], 99);
    EXPECT_EQ(SDL_RWread(rw, buf, 1, 1), 0);  // at the end
    SDL_RWseek(rw, 0, SEEK_SET);
    // 100 bytes hold 33 items of 3. The one byte left over is consumed but not counted, so the
    // stream stands at 100.
    EXPECT_EQ(SDL_RWread(rw, buf, 3, 40), 33);
    EXPECT_EQ(stream->tell(), 100);  // the partial last item was read
    SDL_RWseek(rw, 0, SEEK_SET);
    EXPECT_EQ(SDL_RWread(rw, buf, 0, 5), 0);
    EXPECT_EQ(SDL_RWread(rw, buf, 5, -1), 0);
    EXPECT_EQ(SDL_RWread(rw, buf, 65536, 65536), 0);  // product overflows 32 bits
    // A failed memory stream refuses every later read, so the adapter must turn away empty,
    // negative and oversized requests without passing them on.
    EXPECT_FALSE(stream->failed());
    // The adapter still works after closing, as the next seek shows. TearDown frees it.
    EXPECT_EQ(SDL_RWclose(rw), 0);  // releases nothing
    EXPECT_EQ(SDL_RWseek(rw, 1, SEEK_SET), 1);
}

// With a size of 0 the allowed range shrinks to the single position 0, so even 7 from any origin
// ends there.
TEST(SdlAdapterEmpty, EverySeekGivesZero) {
    Qor::MemoryReadFile empty(nullptr, 0);
    SDL_RWops* rw = SDL_RWFromReadFile(&empty);
    for (int whence : {SEEK_SET, SEEK_CUR, SEEK_END}) EXPECT_EQ(SDL_RWseek(rw, 7, whence), 0);
    char c;
    EXPECT_EQ(SDL_RWread(rw, &c, 1, 1), 0);
    SDL_FreeRW(rw);
}

}  // namespace
