// The ".quib" file: its exact bytes, round trips, identity, damaged input and
// the atomic save.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "file_size_limit.h"
#include "level_test_util.h"
#include "quiblimits.h"
#include "temp_dir_test.h"

using leveltest::V2;

namespace {

std::string bytesOf(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// A file whose plain body (everything after the seed, before the trailer) is
// given; the trailer is 16 zero bytes. Lets tests forge counts.
std::vector<char> forgeFile(const std::vector<int32_t>& body, int32_t seed = 99, int version = -4) {
    std::vector<char> out(12);
    int32_t head[3] = {QuibLevel::levelMagicNumber, version, seed};
    memcpy(out.data(), head, 12);
    for (int32_t w : body) {
        const char* p = (const char*)&w;
        out.insert(out.end(), p, p + 4);
    }
    out.resize(out.size() + 16, 0);
    QuibLevel::scramble((unsigned char*)out.data() + 12, out.size() - 28, seed);
    return out;
}

int loadBytes(QuibLevel& level, const std::vector<char>& bytes) {
    Qor::MemoryReadFile f(bytes.data(), (int)bytes.size());
    return level.load(&f);
}

class QuibFileTest : public vwtest::TempDirTest {};

// The file a level saves as, with a fixed seed.
std::vector<char> fileOf(const QuibLevel& level) {
    std::vector<char> bytes;
    MD5Hash id;
    level.buildFile(5, bytes, id);
    return bytes;
}

// A bar along y = 100 with `teeth` thin triangles across it, each crossing
// its lower edge twice and nothing else.
void addCrossingTeeth(QuibLevel& level, int teeth) {
    QuibPolygon bar;
    bar.vertices = {{0, 100}, {2000, 100}, {1000, 140}};
    level.polygons.push_back(bar);
    for (int k = 0; k < teeth; ++k) {
        const float x = 200 + 3 * (float)k;
        QuibPolygon t;
        t.vertices = {{x, 99}, {x, 101}, {x + 1, 101}};
        level.polygons.push_back(t);
    }
}

}  // namespace

// Pins the scrambling constant: this tiny level must always give these bytes,
// or every level's identity changes between builds.
TEST(QuibGoldenBytes, OneCoinLevelWithSeed1234) {
    QuibLevel level;
    level.objects.emplace_back(1.0f, 2.0f, 2, 0);  // a Coin at (1, 2)
    std::vector<char> bytes;
    MD5Hash id;
    level.buildFile(1234, bytes, id);

    // clang-format off
    const unsigned char expected[] = {
        0x51, 0x55, 0x49, 0x42,  // "QUIB"
        0xFC, 0xFF, 0xFF, 0xFF,  // version word -4
        0xD2, 0x04, 0x00, 0x00,  // seed 1234, stored plain
        // scrambled body; plain: polygon count 0
        0xBB, 0xD8, 0xC0, 0x00,
        // plain: object count 1
        0x01, 0x04, 0x20, 0x00,
        // plain: x = 1.0f (00 00 80 3F)
        0x00, 0x00, 0x80, 0x3F,
        // plain: y = 2.0f (00 00 00 40)
        0xFC, 0xE0, 0x00, 0x40,
        // plain: type 2 (Coin), sub 0
        0x02, 0x08,
        // MD5 of the 30 plain bytes before it: the level's identity
        0xA0, 0xA3, 0x18, 0xA0, 0x3F, 0xFE, 0xDF, 0x69,
        0x4B, 0x69, 0xE0, 0xDC, 0x47, 0x7F, 0x8F, 0x2C};
    // clang-format on
    ASSERT_EQ(bytes.size(), sizeof expected);
    for (size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ((unsigned char)bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(id.getString(), "A0A318A03FFEDF694B69E0DC477F8F2C");

    QuibLevel back;
    ASSERT_EQ(loadBytes(back, bytes), 0);
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_EQ(back.objects[0].x, 1.0f);
    EXPECT_EQ(back.objects[0].y, 2.0f);
    EXPECT_EQ(back.objects[0].type, 2);
    EXPECT_EQ(back.hash, id);
}

TEST(QuibScrambler, UnscrambleInvertsScramble) {
    std::vector<unsigned char> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i * 37 + 11);
    auto copy = data;
    QuibLevel::scramble(data.data(), data.size(), -5);
    EXPECT_NE(data, copy);
    QuibLevel::unscramble(data.data(), data.size(), -5);
    EXPECT_EQ(data, copy);
}

TEST_F(QuibFileTest, SaveLoadRoundTripKeepsEverythingInOrder) {
    QuibLevel level;
    std::string error;
    // Already in the winding a load produces, so the load changes no order.
    ASSERT_TRUE(parseLevelText(leveltest::square(0, 0, 4, true, 1, 3) +
                                   leveltest::square(0, 0, 2, false, 0, 12) +
                                   "object Start -1 -1\n"
                                   "object Coin 1.5 0.25 sub=7\n"
                                   "object \"Gravity Off\" 0.125 -0.5\n",
                               level, error))
        << error;
    ASSERT_EQ(level.save(path("a.quib")), 0);

    QuibLevel back;
    ASSERT_EQ(back.loadFromFilesystem(path("a.quib")), 0);
    EXPECT_EQ(back.loadResult, 0);
    EXPECT_EQ(back.name, "a");
    EXPECT_EQ(back.path, path("a.quib"));
    EXPECT_EQ(back.hash, level.hash);
    ASSERT_EQ(back.polygons.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.polygons[i].vertices, level.polygons[i].vertices);
        EXPECT_EQ(back.polygons[i].texture, level.polygons[i].texture);
        EXPECT_EQ(back.polygons[i].properties, level.polygons[i].properties);
    }
    ASSERT_EQ(back.objects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.objects[i].x, level.objects[i].x);
        EXPECT_EQ(back.objects[i].y, level.objects[i].y);
        EXPECT_EQ(back.objects[i].type, level.objects[i].type);
        EXPECT_EQ(back.objects[i].sub, level.objects[i].sub);
    }
    // The identity is the MD5 of the plain bytes before the trailer: the file's
    // last 16 bytes.
    std::string file = readFile(path("a.quib"));
    ASSERT_GE(file.size(), 16u);
    EXPECT_EQ(memcmp(file.data() + file.size() - 16, level.hash.digest, 16), 0);
}

TEST_F(QuibFileTest, EverySaveGivesANewIdentity) {
    QuibLevel level;
    level.objects.emplace_back(0.0f, 0.0f, 4, 0);
    ASSERT_EQ(level.save(path("a.quib")), 0);
    MD5Hash first = level.hash;
    ASSERT_EQ(level.save(path("b.quib")), 0);
    EXPECT_NE(level.hash, first);

    QuibLevel a, b;
    ASSERT_EQ(a.loadFromFilesystem(path("a.quib")), 0);
    ASSERT_EQ(b.loadFromFilesystem(path("b.quib")), 0);
    EXPECT_EQ(a.hash, first);
    EXPECT_EQ(b.hash, level.hash);
}

TEST_F(QuibFileTest, ResultCodes) {
    QuibLevel good;
    good.objects.emplace_back(0.5f, 0.5f, 2, 0);
    std::vector<char> valid;
    MD5Hash id;
    good.buildFile(5, valid, id);

    std::vector<char> wrongMagic = valid;
    wrongMagic[0] = 'X';
    std::vector<char> wrongVersion = valid;
    int32_t minus8 = -8;
    memcpy(wrongVersion.data() + 4, &minus8, 4);

    struct Case {
        const char* what;
        std::vector<char> bytes;
        int code;
    } cases[] = {
        {"27 bytes", std::vector<char>(valid.begin(), valid.begin() + 27), 1},
        {"empty", {}, 1},
        {"wrong magic", wrongMagic, 1},
        {"version -8", wrongVersion, 3},
        {"valid", valid, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(path("x.quib"), bytesOf(c.bytes)));
        QuibLevel level;
        level.objects.emplace_back(9.0f, 9.0f, 1, 0);  // stale content must go
        EXPECT_EQ(level.loadFromFilesystem(path("x.quib")), c.code) << c.what;
        EXPECT_EQ(level.loadResult, c.code) << c.what;
        EXPECT_EQ(level.objects.size(), c.code == 0 ? 1u : 0u) << c.what;
        EXPECT_TRUE(level.polygons.empty()) << c.what;
    }
    QuibLevel missing;
    EXPECT_EQ(missing.loadFromFilesystem(path("nothing-here.quib")), 2);
    EXPECT_EQ(missing.loadResult, 2);
    EXPECT_EQ(missing.name, "nothing-here");
}

TEST(QuibFile, EmptyLevelIs36BytesAndLoads) {
    QuibLevel empty;
    std::vector<char> bytes;
    MD5Hash id;
    empty.buildFile(0, bytes, id);
    EXPECT_EQ(bytes.size(), 36u);
    QuibLevel level;
    ASSERT_EQ(loadBytes(level, bytes), 0);
    EXPECT_TRUE(level.polygons.empty());
    EXPECT_TRUE(level.objects.empty());
    EXPECT_EQ(level.minX, 100000.0f);
    EXPECT_EQ(level.minY, 100000.0f);
    EXPECT_EQ(level.maxX, -100000.0f);
    EXPECT_EQ(level.maxY, -100000.0f);
}

// Every cut of a valid file fails as damaged, empties the level and keeps the
// identity it had.
TEST(QuibFile, TruncatedFilesAreDamaged) {
    QuibLevel src = leveltest::loadText(leveltest::square(0, 0, 1) + "object Exit 0 2\n");
    std::vector<char> bytes;
    MD5Hash id;
    src.buildFile(42, bytes, id);
    for (size_t len = 0; len < bytes.size(); ++len) {
        QuibLevel level;
        level.hash = id;
        std::vector<char> cut(bytes.begin(), bytes.begin() + len);
        EXPECT_EQ(loadBytes(level, cut), 1) << "length " << len;
        EXPECT_TRUE(level.polygons.empty());
        EXPECT_TRUE(level.objects.empty());
        EXPECT_EQ(level.hash, id);
    }
}

// The trailer is the stored identity: it is read, never recomputed, so a
// changed trailer byte gives another identity and the content still loads.
TEST(QuibFile, DamagedTrailerIsTakenAsStored) {
    QuibLevel src;
    src.objects.emplace_back(3.0f, 4.0f, 2, 0);
    std::vector<char> bytes;
    MD5Hash id;
    src.buildFile(8, bytes, id);
    bytes[bytes.size() - 1] ^= 0x55;
    QuibLevel level;
    ASSERT_EQ(loadBytes(level, bytes), 0);
    EXPECT_NE(level.hash, id);
    EXPECT_EQ((unsigned char)level.hash.digest[15], (unsigned char)(id.digest[15] ^ 0x55));
    ASSERT_EQ(level.objects.size(), 1u);
}

// Counts from the file are checked against the bytes left before anything is
// allocated: huge or negative counts give the damaged code, never a huge
// allocation (the sanitizer build would abort on one).
TEST(QuibFile, ForgedCountsAreDamaged) {
    const int32_t big = 0x7FFFFFFF;
    struct Case {
        const char* what;
        std::vector<int32_t> body;
    } cases[] = {
        {"huge polygon count", {big, 0}},
        {"negative polygon count", {-1, 0}},
        {"huge vertex count", {1, big, 0, 0, 0}},
        {"negative vertex count", {1, -3, 0, 0, 0}},
        {"vertex count past the end", {1, 6, 0, 0, 0}},
        {"huge object count", {0, big}},
        {"negative object count", {0, -2}},
        {"object count past the end", {0, 3}},
    };
    for (const auto& c : cases) {
        QuibLevel level;
        EXPECT_EQ(loadBytes(level, forgeFile(c.body)), 1) << c.what;
        EXPECT_TRUE(level.polygons.empty()) << c.what;
        EXPECT_TRUE(level.objects.empty()) << c.what;
    }
    // The same shapes with consistent counts load.
    QuibLevel level;
    EXPECT_EQ(loadBytes(level, forgeFile({1, 1, 0, 0, 0, 1, 0})), 0);
    EXPECT_EQ(level.polygons.size(), 1u);
    EXPECT_EQ(loadBytes(level, forgeFile({0, 1, 0, 0, 0})), 0);
    EXPECT_EQ(level.objects.size(), 1u);
}

// A coordinate that is not a finite number makes the file damaged: it would
// poison every query, and the tessellator crashes on it.
TEST(QuibFile, NonFiniteCoordinatesAreDamaged) {
    const int32_t nan = 0x7FC00000, inf = 0x7F800000, minusInf = (int32_t)0xFF800000;
    const int32_t one = 0x3F800000;
    struct Case {
        const char* what;
        std::vector<int32_t> body;
    } cases[] = {
        {"vertex x NaN", {1, 3, 0, 0, one, 0, nan, one, 0, 1, 0}},
        {"vertex y infinite", {1, 3, 0, 0, one, 0, one, inf, 0, 1, 0}},
        {"object x NaN", {0, 1, nan, 0, 0}},
        {"object y minus infinity", {0, 1, 0, minusInf, 0}},
    };
    for (const auto& c : cases) {
        QuibLevel level;
        EXPECT_EQ(loadBytes(level, forgeFile(c.body)), 1) << c.what;
        EXPECT_TRUE(level.polygons.empty()) << c.what;
        EXPECT_TRUE(level.objects.empty()) << c.what;
    }
}

// Finite coordinates far outside anything the editor makes are damaged too:
// near +-1.7e38 an edge's length overflows and the ship's contacts go NaN.
TEST(QuibFile, CoordinatesBeyondTheBoundAreDamaged) {
    auto bits = [](float f) {
        int32_t i;
        memcpy(&i, &f, 4);
        return i;
    };
    const int32_t one = bits(1), edge = bits(QuibLimits::MAX_COORDINATE);
    struct Case {
        const char* what;
        std::vector<int32_t> body;
        int expected;
    } cases[] = {
        {"vertex x 1.7e38", {1, 3, 0, 0, one, 0, bits(1.7e38f), one, 0, 1, 0}, 1},
        {"vertex y -1.7e38", {1, 3, 0, 0, one, 0, one, bits(-1.7e38f), 0, 1, 0}, 1},
        {"vertex just past the bound", {1, 3, 0, 0, one, 0, bits(10000.001f), one, 0, 1, 0}, 1},
        {"object x 1e20", {0, 1, bits(1e20f), 0, 0}, 1},
        {"object y past the bound", {0, 1, 0, bits(-10001.0f), 0}, 1},
        {"vertex on the bound", {1, 3, 0, 0, edge, 0, edge, bits(-QuibLimits::MAX_COORDINATE), 0, 1, 0}, 0},
        {"object on the bound", {0, 1, bits(-QuibLimits::MAX_COORDINATE), edge, 0}, 0},
    };
    for (const auto& c : cases) {
        QuibLevel level;
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadBytes(level, forgeFile(c.body)), c.expected) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.expected == 0) continue;
        EXPECT_NE(out.find("Level refused: "), std::string::npos) << out;
        EXPECT_NE(out.find("outside the coordinate bound"), std::string::npos) << out;
        EXPECT_TRUE(level.polygons.empty()) << c.what;
        EXPECT_TRUE(level.objects.empty()) << c.what;
    }
}

// The vertex bound counts every polygon together; a level at the bound loads.
TEST(QuibFile, MoreVerticesThanTheBoundAreRefused) {
    auto ringLevel = [](int total, int polygons) {
        QuibLevel src;
        for (int p = 0; p < polygons; ++p) {
            QuibPolygon poly;
            const int n = total / polygons + (p < total % polygons ? 1 : 0);
            for (int i = 0; i < n; ++i) {
                const double a = 6.2831853 * i / n;
                poly.vertices.emplace_back((float)(3 * p + std::cos(a)), (float)std::sin(a));
            }
            src.polygons.push_back(poly);
        }
        return fileOf(src);
    };
    QuibLevel level;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadBytes(level, ringLevel(QuibLimits::MAX_VERTICES, 1)), 0);
    EXPECT_EQ(loadBytes(level, ringLevel(QuibLimits::MAX_VERTICES, 7)), 0);
    EXPECT_EQ(loadBytes(level, ringLevel(QuibLimits::MAX_VERTICES + 1, 1)), 1);
    EXPECT_TRUE(level.polygons.empty());
    EXPECT_EQ(loadBytes(level, ringLevel(QuibLimits::MAX_VERTICES + 1, 7)), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Level refused: more vertices than the vertex bound"), std::string::npos) << out;
}

TEST(QuibFile, BoundingBoxCoversVerticesAndObjects) {
    QuibLevel level = leveltest::loadText(leveltest::square(0, 0, 1) + "object Start 5 -3\n");
    EXPECT_EQ(level.minX, -1.0f);
    EXPECT_EQ(level.maxX, 5.0f);
    EXPECT_EQ(level.minY, -3.0f);
    EXPECT_EQ(level.maxY, 1.0f);
}

TEST(QuibObjects, NamesPredicatesAndQueries) {
    EXPECT_EQ(QuibObject::getName(0), "UNUSED");
    EXPECT_EQ(QuibObject::getName(3), "Spike Ball");
    EXPECT_EQ(QuibObject::getName(17), "Gravity Off");
    EXPECT_EQ(QuibObject::getName(18), "UNUSED");
    EXPECT_EQ(QuibObject::getName(-1), "UNUSED");
    for (int t = 0; t < 18; ++t) {
        QuibObject o(0, 0, (uint8_t)t);
        EXPECT_EQ(o.powerup(), t >= 9 && t <= 12) << t;
        EXPECT_EQ(o.gravityDir(), t >= 13 && t <= 16) << t;
        EXPECT_EQ(o.collectible(), t == 2 || t == 5 || t == 8 || t >= 9) << t;
        float r = t == 5 ? 0.13f : t == 11 ? 0.12f : t == 12 ? 0.11f : 0.1f;
        EXPECT_EQ(o.radius(), r) << t;
    }
    QuibLevel level;
    EXPECT_EQ(level.getStart(), V2(0, 0));
    level.objects = {{1, 1, 2}, {2, 2, 4}, {3, 3, 2}, {4, 4, 4}};
    EXPECT_EQ(level.countObjects(2), 2);
    EXPECT_EQ(level.countObjects(5), 0);
    EXPECT_EQ(level.getStart(), V2(2, 2));
}

TEST(QuibPolygonProps, SetAndTest) {
    QuibPolygon p;
    EXPECT_EQ(p.tier, -1);
    EXPECT_EQ(p.texture, 0);
    EXPECT_TRUE(p.hasProperty(QuibPolygon::CAN_ATTACH));
    p.setProperty(QuibPolygon::CAN_ATTACH, false);
    EXPECT_FALSE(p.hasProperty(1));
    p.setProperty(6, true);
    EXPECT_TRUE(p.hasProperty(2));
    EXPECT_TRUE(p.hasProperty(3));
    EXPECT_EQ(p.properties, 6);
}

// A save that cannot be written returns 2 and leaves the old file and the
// level's identity as they were. The file size limit makes the write itself
// fail even for root.
TEST_F(QuibFileTest, FailedSaveKeepsOldFileAndIdentity) {
    QuibLevel level = leveltest::loadText(leveltest::square(0, 0, 3) + "object Start 0 0\n");
    ASSERT_EQ(level.save(path("keep.quib")), 0);
    std::string before = readFile(path("keep.quib"));
    MD5Hash id = level.hash;

    int rc;
    {
        vwtest::FileSizeLimit limit(20);
        ASSERT_TRUE(limit.active());
        rc = level.save(path("keep.quib"));
    }

    EXPECT_EQ(rc, 2);
    EXPECT_EQ(readFile(path("keep.quib")), before);
    EXPECT_EQ(level.hash, id);

    // A folder that does not exist fails the same way.
    EXPECT_EQ(level.save(path("no/such/folder/x.quib")), 2);
    EXPECT_EQ(level.hash, id);
}

// A save never writes what the loader would refuse: the level past a bound is
// not written, the good file it would replace stays byte for byte, the level
// keeps that file's identity, and the message says which bound.
// Crossing edges make the tessellator slow: a few load, many are refused.
TEST(QuibFile, MoreEdgeCrossingsThanTheBoundAreRefused) {
    auto fileWith = [](int teeth) {
        QuibLevel src;
        addCrossingTeeth(src, teeth);
        return fileOf(src);
    };
    QuibLevel level;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadBytes(level, fileWith(QuibLimits::MAX_CROSSINGS / 2)), 0);
    EXPECT_EQ(level.polygons.size(), QuibLimits::MAX_CROSSINGS / 2 + 1u);
    EXPECT_EQ(loadBytes(level, fileWith(QuibLimits::MAX_CROSSINGS / 2 + 1)), 1);
    EXPECT_TRUE(level.polygons.empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Level refused: more edge crossings than the crossing bound"), std::string::npos) << out;
}

TEST_F(QuibFileTest, SaveRefusesALevelPastTheBoundsAndKeepsTheOldFile) {
    const float past = std::nextafter(QuibLimits::MAX_COORDINATE, 2 * QuibLimits::MAX_COORDINATE);
    auto ring = [](int n, float cx) {
        QuibPolygon p;
        for (int i = 0; i < n; ++i) {
            const double a = 6.2831853 * i / n;
            p.vertices.emplace_back((float)(cx + std::cos(a)), (float)std::sin(a));
        }
        return p;
    };
    struct Case {
        const char* what;
        std::function<void(QuibLevel&)> spoil;
        const char* message;
    } cases[] = {
        {"vertex x past the bound", [&](QuibLevel& l) { l.polygons[0].vertices[1].x = past; },
         "a vertex lies outside the coordinate bound"},
        {"vertex y past the negative bound", [&](QuibLevel& l) { l.polygons[0].vertices[2].y = -past; },
         "a vertex lies outside the coordinate bound"},
        {"vertex not a number", [](QuibLevel& l) { l.polygons[0].vertices[0].x = std::nanf(""); },
         "a vertex lies outside the coordinate bound"},
        {"object past the bound", [](QuibLevel& l) { l.objects[0].y = 1e20f; },
         "an object lies outside the coordinate bound"},
        {"one vertex too many",
         [&](QuibLevel& l) { l.polygons.push_back(ring(QuibLimits::MAX_VERTICES - 3, 5)); },
         "more vertices than the vertex bound"},
        {"one polygon too many", [](QuibLevel& l) { l.polygons.resize(QuibLimits::MAX_POLYGONS + 1); },
         "more polygons than the polygon bound"},
        {"crossings past the bound",
         [](QuibLevel& l) { addCrossingTeeth(l, QuibLimits::MAX_CROSSINGS / 2 + 1); },
         "more edge crossings than the crossing bound"},
        {"one object too many",
         [](QuibLevel& l) { l.objects.resize(QuibLimits::MAX_OBJECTS + 1, QuibObject(0, 0, 2)); },
         "more objects than the object bound"},
    };
    const QuibLevel good = leveltest::loadText(leveltest::square(0, 0, 3) + "object Start 0 0\n");
    for (const auto& c : cases) {
        QuibLevel level = good;
        ASSERT_EQ(level.save(path("keep.quib")), 0);
        const std::string before = readFile(path("keep.quib"));
        const MD5Hash id = level.hash;
        c.spoil(level);
        testing::internal::CaptureStdout();
        EXPECT_EQ(level.save(path("keep.quib")), 2) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(readFile(path("keep.quib")), before) << c.what;
        EXPECT_EQ(level.hash, id) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(level.limitProblem(), c.message) << c.what;
    }
}

// What lies exactly on every bound saves and loads back unchanged.
TEST_F(QuibFileTest, ALevelOnEveryBoundSavesAndLoadsBack) {
    const float edge = QuibLimits::MAX_COORDINATE;
    QuibLevel level;
    QuibPolygon corners;
    corners.vertices = {{-edge, -edge}, {edge, -edge}, {edge, edge}, {-edge, edge}};
    level.polygons.push_back(corners);
    // Triangles up to the polygon bound, and the rest of the vertex bound in the last polygon.
    for (int k = 0; k < QuibLimits::MAX_POLYGONS - 2; ++k) {
        const float x = -9000 + 0.5f * (float)k;
        QuibPolygon t;
        t.vertices = {{x, 0}, {x + 0.25f, 0}, {x, 0.25f}};
        level.polygons.push_back(t);
    }
    // A zigzag, closed below itself so that no edges cross.
    QuibPolygon last;
    const int rest = QuibLimits::MAX_VERTICES - 4 - 3 * (QuibLimits::MAX_POLYGONS - 2);
    for (int i = 0; i < rest - 1; ++i)
        last.vertices.emplace_back(-9000 + 0.25f * (float)i, 5000.0f + (float)(i % 2));
    last.vertices.emplace_back(-9000.0f, 4000.0f);
    level.polygons.push_back(last);
    level.objects.assign(QuibLimits::MAX_OBJECTS, QuibObject(edge, -edge, 2));
    level.objects[0] = QuibObject(-edge, edge, 4);
    ASSERT_EQ(level.limitProblem(), "");

    testing::internal::CaptureStdout();
    const int saved = level.save(path("edge.quib"));
    QuibLevel back;
    const int loaded = back.loadFromFilesystem(path("edge.quib"));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(saved, 0) << out;
    EXPECT_EQ(loaded, 0) << out;
    EXPECT_EQ((int64_t)readFile(path("edge.quib")).size(), QuibLimits::MAX_FILE_BYTES);
    ASSERT_EQ(back.polygons.size(), level.polygons.size());
    EXPECT_EQ(back.polygons[0].vertices.size(), 4u);
    EXPECT_EQ(back.objects.size(), level.objects.size());
    EXPECT_EQ(back.objects[0].x, -edge);
    EXPECT_EQ(back.objects[1].y, -edge);
    EXPECT_EQ(back.hash, level.hash);
}

// A file larger than any level within the bounds is refused before it is read.
TEST(QuibFile, AFileLargerThanTheBoundsAllowIsRefusedUnread) {
    // No polygons, then objects enough to fill one byte more than the bound allows.
    const int64_t objects =
        (QuibLimits::MAX_FILE_BYTES - QuibLimits::MIN_FILE_BYTES) / QuibLimits::OBJECT_BYTES + 1;
    std::vector<int32_t> body = {0, (int32_t)objects};
    body.resize(2 + (objects * QuibLimits::OBJECT_BYTES + 3) / 4, 0);
    const std::vector<char> file = forgeFile(body);
    ASSERT_GT((int64_t)file.size(), QuibLimits::MAX_FILE_BYTES);
    QuibLevel level;
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadBytes(level, file), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Level refused: the file is larger than any level may be"), std::string::npos) << out;
    EXPECT_TRUE(level.objects.empty());
}
