// Which files the sound loader hands to the mixer's decoder.
#include "wavcheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "audio_fixture.h"

namespace {

// Writes the low byte first whatever the byte order of the host, as RIFF expects: 0xfffffff0
// becomes f0 ff ff ff. It overwrites in place, so the string must already reach past at + 3.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Offsets in the files wavBytes writes: "fmt " at 12, "data" at 36.
const size_t FORMAT_TAG = 20, CHANNELS = 22, RATE = 24, BITS = 34, DATA_LENGTH = 40;

}  // namespace

TEST(WavCheck, OnlyPlainPcmWavWhoseChunksFitIsDecoded) {
    const std::string good = audiotest::wavBytes(10, 2, 100, 22050);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // Rows that hold an unchanged copy of good are patched below by index, so a row inserted in
    // the middle shifts those indices.
    std::vector<Case> cases = {
        {"stereo 16-bit", good, true},
        {"mono 8-bit", good, true},
        {"empty", "", false},
        {"not RIFF", "RIFX" + good.substr(4), false},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), false},
        {"header only", good.substr(0, 12), false},
        {"no data chunk", good.substr(0, 36), false},
        {"data longer than the file", good, false},
        {"data length near 4 GiB", good, false},
        {"ADPCM", good, false},
        {"6 channels", good, false},
        {"rate 1 Hz", good, false},
        {"24-bit", good, false},
        {"junk chunk claiming 3 GB", good.substr(0, 12) + std::string("JUNK\0\0\0\xb0", 8) + good.substr(12),
         false},
        {"fmt after data", good.substr(0, 12) + good.substr(36) + good.substr(12, 24), false},
        {"trailing bytes after data", good + "LIST\xff\xff\xff\xff", true},
        // Well formed from offset 12 on, but the decoder then reads its chunks from
        // offset 8: "WAVE" with the length "fmt " spells, 544 MB.
        {"WAVE as the RIFF size", "RIFFWAVE" + good.substr(8), false},
    };
    put16(cases[1].bytes, CHANNELS, 1);
    // Byte rate and block align keep what wavBytes wrote for 16-bit stereo, and the file must
    // still be accepted.
    put16(cases[1].bytes, BITS, 8);
    // The samples start at offset 44, so a length equal to the whole file overshoots its end by 44
    // bytes.
    put32(cases[7].bytes, DATA_LENGTH, static_cast<uint32_t>(good.size()));
    // A check adding this to the start in 32 bits would wrap: 44 + 0xfffffff0 gives 28, which
    // looks as if it fitted.
    put32(cases[8].bytes, DATA_LENGTH, 0xfffffff0u);
    put16(cases[9].bytes, FORMAT_TAG, 2);
    put16(cases[10].bytes, CHANNELS, 6);
    put32(cases[11].bytes, RATE, 1);
    put16(cases[12].bytes, BITS, 24);
    for (const Case& c : cases) EXPECT_EQ(c.ok, isPlainWav(c.bytes)) << c.what;
}
