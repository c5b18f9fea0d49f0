/*
 * Loads, checks and saves levels in a binary format whose body is scrambled with a seed kept in
 * the header. Loading unscrambles the bytes, reads polygons, objects and the identity, applies the
 * size bounds, and then derives tiers, winding and bounding box. Saving applies the same bounds
 * first, builds the whole file in memory, and replaces the target in one step. The level's hash
 * changes only after a load or save has succeeded, so it matches a file that was really read or
 * written.
 */
#include "quiblevel.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "atomicfile.h"
#include "diskpackage.h"
#include "edgecrossings.h"
#include "levelsavehook.h"
#include "memoryreadfile.h"
#include "qrandom.h"
#include "quiblimits.h"
#include "readfile.h"
#include "utils.h"
#include "vectorwritefile.h"

const int32_t QuibLevel::levelMagicNumber = magicFromString("QUIB");
// The loader demands this exact value, so changing it makes files written before answer
// LOAD_BAD_VERSION.
const int32_t QuibLevel::levelVersion = -4;
// Chosen once; the golden-byte test pins it, since every level identity depends on it.
const uint32_t QuibLevel::levelAddend = 0x5A17C3E9u;

namespace {

// Magic, version word, seed and the 16-byte trailer: the parts outside the body.
const int kHeaderBytes = (int)QuibLimits::HEADER_BYTES;
// The trailer holds the MD5 identity and stays unscrambled.
const int kTrailerBytes = (int)QuibLimits::TRAILER_BYTES;
const int kMinFileBytes = kHeaderBytes + kTrailerBytes;

// A steady clock, so that adjusting the system time cannot distort the measured load times.
int64_t nowUS() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Widened to 64 bits to be compared with count times record size, which can exceed an int.
int64_t remainingBytes(Qor::ReadFile& f) { return (int64_t)f.getSize() - f.tell(); }

// The bounds, as the loader's and the saver's messages name them.
std::string boundsText() {
    char text[160];
    snprintf(text, sizeof text,
             "at most %d vertices in %d polygons and %d objects, coordinates within +-%g, %d edge crossings",
             QuibLimits::MAX_VERTICES, QuibLimits::MAX_POLYGONS, QuibLimits::MAX_OBJECTS,
             (double)QuibLimits::MAX_COORDINATE, QuibLimits::MAX_CROSSINGS);
    return text;
}

void refuse(const char* why) { printAndLog("Level refused: %s (%s)", why, boundsText().c_str()); }

}  // namespace

// XORs each byte with the low byte of a running state, then feeds the stored byte back into it.
// With a state of 0x10, plain 0x41 is stored as 0x51, and the next low byte is (0x10 + 0x51) << 2,
// cut to 0x84. The arithmetic is unsigned so that it wraps in a defined way.
void QuibLevel::scramble(unsigned char* data, size_t len, int32_t seed) {
    uint32_t state = (uint32_t)seed + levelAddend;
    for (size_t i = 0; i < len; ++i) {
        unsigned char stored = data[i] ^ (unsigned char)(state & 0xFF);
        data[i] = stored;
        state = (state + stored) << 2;
    }
}

void QuibLevel::unscramble(unsigned char* data, size_t len, int32_t seed) {
    uint32_t state = (uint32_t)seed + levelAddend;
    for (size_t i = 0; i < len; ++i) {
        // The stored byte must be kept before it is overwritten: the state advances on it, not on
        // the plain byte, to follow the same sequence as scramble. Here 0x51 with state 0x10 gives
        // back 0x41.
        unsigned char stored = data[i];
        data[i] = stored ^ (unsigned char)(state & 0xFF);
        state = (state + stored) << 2;
    }
}

int QuibLevel::load(Qor::ReadFile* file) {
    // Cleared before any check, so a failed load leaves an empty level and not the previous one.
    polygons.clear();
    objects.clear();
    if (!file) return LOAD_NO_FILE;
    int size = file->getSize();
    if (size < kMinFileBytes) return LOAD_DAMAGED;
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > QuibLimits::MAX_FILE_BYTES) {
        refuse("the file is larger than any level may be");
        return LOAD_DAMAGED;
    }
    std::vector<char> bytes((size_t)size);
    if (file->read(bytes.data(), size) != size) return LOAD_DAMAGED;
    return loadBytes(bytes);
}

int QuibLevel::loadBytes(std::vector<char>& bytes) {
    int64_t start = nowUS();
    polygons.clear();
    objects.clear();
    // Also keeps the body length below, size minus kMinFileBytes, from wrapping around as an
    // unsigned value.
    if (bytes.size() < (size_t)kMinFileBytes) return LOAD_DAMAGED;
    Qor::MemoryReadFile f(bytes.data(), (int)bytes.size(), false);

    int32_t magic = 0, version = 0, seed = 0;
    f.read(&magic, 4);
    if (magic != levelMagicNumber) return LOAD_DAMAGED;
    f.read(&version, 4);
    if (version != levelVersion) return LOAD_BAD_VERSION;
    f.read(&seed, 4);
    // Works in place: afterwards bytes holds the plain body and is no longer a file image that
    // could be loaded again. Header and trailer are left as they were.
    unscramble((unsigned char*)bytes.data() + kHeaderBytes, bytes.size() - kMinFileBytes, seed);

    int32_t polyCount = 0;
    int32_t objCount = 0;
    MD5Hash identity;
    bool ok = f.read(&polyCount, 4) == 4;
    if (ok) {
        // The product is taken in 64 bits, since a large count times the record size would
        // overflow 32. A negative count is refused first, before it can reach reserve.
        printf("version=%d numPolys=%d \n", version, polyCount);
        // Counts come from the file: never allocate more than the bytes left can hold.
        ok = polyCount >= 0 && (int64_t)polyCount * QuibLimits::POLYGON_BYTES <= remainingBytes(f);
    }
    if (ok) {
        polygons.reserve(polyCount);
        // Stops at the first polygon that fails to load; the partly filled list is cleared further
        // down.
        for (int32_t i = 0; i < polyCount && ok; ++i) {
            polygons.emplace_back();
            ok = polygons.back().load(&f, version);
        }
    }
    if (ok) ok = f.read(&objCount, 4) == 4;
    if (ok) {
        printf("num_objs=%d\n", objCount);
        ok = objCount >= 0 && (int64_t)objCount * QuibLimits::OBJECT_BYTES <= remainingBytes(f);
    }
    if (ok) {
        objects.resize(objCount);
        for (auto& o : objects) o.load(&f);
        // Individual object reads are not checked one by one; the file's failure flag answers for
        // them all here.
        ok = f.read(identity.digest, kTrailerBytes) == kTrailerBytes && !f.failed();
    }
    // The file's size bound keeps what was read small: the bounds are checked
    // on the whole level, as the saver checks them.
    const std::string why = ok ? limitProblem() : "level data is damaged";
    if (!why.empty()) {
        refuse(why.c_str());
        polygons.clear();
        objects.clear();
        return LOAD_DAMAGED;
    }
    // Set only once every check has passed, so a refused file leaves the previous hash in place.
    hash = identity;

    int64_t mid = nowUS();
    // These are worked out from the loaded shapes on each load, after the bounds have limited how
    // much there is to process.
    calculatePolygonTiers();
    fixWindingOrder();
    computeBoundingBox();
    int64_t end = nowUS();
    printf("LOAD TIME in ms=%d computestuff time=%d\n", (int)((mid - start) / 1000),
           (int)((end - mid) / 1000));
    return LOAD_OK;
}

int QuibLevel::loadFromFilesystem(const std::string& p) {
    // Path and name are set even if loading fails, so the level still tells which file was meant.
    path = p;
    name = removeExtension(removePath(p));
    Qor::DiskPackage disk;
    disk.setPackage("");
    Qor::SmartPtr<Qor::ReadFile> file = disk.open(p);
    // A null file needs no test here, as load answers it with LOAD_NO_FILE.
    loadResult = load(file.get());
    return loadResult;
}

// Writes the fields in the order loadBytes reads them; the two must change together. The level
// itself stays untouched, and the caller decides whether to adopt the identity.
void QuibLevel::buildFile(int32_t seed, std::vector<char>& out, MD5Hash& identity) const {
    out.clear();
    out.reserve(5000);
    Qor::VectorWriteFile w(&out);
    int32_t magic = levelMagicNumber, version = levelVersion;
    w.write(&magic, 4);
    w.write(&version, 4);
    w.write(&seed, 4);
    int32_t polyCount = (int32_t)polygons.size();
    w.write(&polyCount, 4);
    for (const auto& p : polygons) p.write(&w);
    int32_t objCount = (int32_t)objects.size();
    w.write(&objCount, 4);
    for (const auto& o : objects) o.write(&w);
    // Taken over the plain bytes, header and seed included, before the trailer is added. The same
    // level built with another seed therefore gets another identity.
    identity.setPlainText(out.data(), (int)out.size());
    w.write(identity.digest, kTrailerBytes);
    // Must come after the digest. The length leaves out both header and trailer, so the loader can
    // read the seed before unscrambling.
    scramble((unsigned char*)out.data() + kHeaderBytes, out.size() - kMinFileBytes, seed);
}

// Returns the first broken bound as text, or an empty string if the level fits. Loader and saver
// share it, so whatever passes here on saving passes again on loading.
std::string QuibLevel::limitProblem() const {
    if (polygons.size() > (size_t)QuibLimits::MAX_POLYGONS) return "more polygons than the polygon bound";
    if (objects.size() > (size_t)QuibLimits::MAX_OBJECTS) return "more objects than the object bound";
    // Summed over all polygons: the vertex bound applies to the level as a whole, not to each
    // polygon.
    int64_t vertexCount = 0;
    for (const auto& p : polygons) {
        vertexCount += (int64_t)p.vertices.size();
        for (const auto& v : p.vertices)
            if (!QuibLimits::inRange(v)) return "a vertex lies outside the coordinate bound";
    }
    if (vertexCount > QuibLimits::MAX_VERTICES) return "more vertices than the vertex bound";
    for (const auto& o : objects)
        if (!QuibLimits::inRange(o.x) || !QuibLimits::inRange(o.y))
            return "an object lies outside the coordinate bound";
    // Last: the vertex bound above keeps this count's own cost bounded.
    if (EdgeCrossings::count(polygons, QuibLimits::MAX_CROSSINGS) > QuibLimits::MAX_CROSSINGS)
        return "more edge crossings than the crossing bound";
    return "";
}

int QuibLevel::save(const std::string& p) {
    // The loader would refuse such a file: writing it over a good one would
    // lose the level for good.
    const std::string why = limitProblem();
    if (!why.empty()) {
        printAndLog("Level %s not saved: %s (%s)", p.c_str(), why.c_str(), boundsText().c_str());
        return SAVE_FAILED;
    }
    std::vector<char> bytes;
    MD5Hash identity;
    // The seed is drawn from the game's random generator, so every save that gets this far
    // advances that generator.
    buildFile(Qor::qrand(), bytes, identity);
    // Written beside the target and renamed over it: a failed save keeps the
    // old file, and the level keeps the identity that file still has.
    if (!Qor::writeFileAtomic(p, bytes)) {
        printf("could not save level %s\n", p.c_str());
        return SAVE_FAILED;
    }
    // Adopted before the hook runs, so a hook that looks at this level already finds the new
    // identity.
    hash = identity;
    // The score cache learns which file now has this identity.
    levelSaved(identity, p);
    return SAVE_OK;
}

int QuibLevel::countObjects(int type) const {
    int n = 0;
    for (const auto& o : objects)
        if (o.type == type) ++n;
    return n;
}

// The first object of type 4 wins if there are several; without one the start is the origin.
Qor::Vector2<float> QuibLevel::getStart() const {
    for (const auto& o : objects)
        if (o.type == 4) return Qor::Vector2<float>(o.x, o.y);
    return Qor::Vector2<float>(0, 0);
}

void QuibLevel::computeBoundingBox() {
    // Starts inverted so that the first point sets all four sides: a lone object at (3, -2) gives
    // minX = maxX = 3. This relies on coordinates within 100000 of zero. With no objects or
    // vertices the box stays inverted, min above max.
    minX = minY = 100000.0f;
    maxX = maxY = -100000.0f;
    auto widen = [this](float x, float y) {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    };
    for (const auto& o : objects) widen(o.x, o.y);
    for (const auto& p : polygons)
        for (const auto& v : p.vertices) widen(v.x, v.y);
}
