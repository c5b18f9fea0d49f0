/*
 * Keeps the player list and the index of the current player, and turns both into the bytes of the
 * profile file and back. Loading parses whatever whole records the bytes hold, then ensureNotEmpty
 * repairs an empty list or an index out of range. A load that fails to keep a damaged file aside
 * records its path, and save checks that path before writing.
 */
#include "profilemanager.h"

#include <sys/stat.h>

#include <cstdio>

#include "atomicfile.h"
#include "memoryreadfile.h"
#include "recordio.h"
#include "utils.h"
#include "vectorwritefile.h"

int PROFILE_MAGIC = magicFromString("QVPR");

namespace {

// Writes 16 + 16 bytes of hashes, 6 * 4 of tiers and 6 * 16 of saved runs: 152, which must stay
// equal to RECORD_SIZE. Name and online flag are not written, as the GUID carries both.
void writeProfile(Qor::WriteFile& out, const PlayerProfile& p) {
    records::writeHash(out, p.GUID);
    records::writeHash(out, p.authToken);
    for (int u : p.unlocked) records::writeInt(out, u);
    for (const MainGameSave& s : p.saves) {
        records::writeInt(out, s.levelIndex);
        records::writeInt(out, s.continuesUsed);
        records::writeInt(out, s.timeUsed);
        records::writeInt(out, s.lives);
    }
}

// Must read the fields in writeProfile's order. After the first failed read the rest are skipped,
// and the name is decoded only from a complete record.
bool readProfile(Qor::ReadFile& in, PlayerProfile& p) {
    bool ok = records::readHash(in, p.GUID) && records::readHash(in, p.authToken);
    for (int& u : p.unlocked) ok = ok && records::readInt(in, u);
    for (MainGameSave& s : p.saves) {
        ok = ok && records::readInt(in, s.levelIndex) && records::readInt(in, s.continuesUsed) &&
             records::readInt(in, s.timeUsed) && records::readInt(in, s.lives);
    }
    if (ok) p.parseGUID();
    return ok;
}

}  // namespace

ProfileManager::ProfileManager() {
    defaultProfile.name = "Default";
    defaultProfile.online = 0;
    defaultProfile.buildGUID();
}

void ProfileManager::ensureNotEmpty() {
    // The list is filled before the index is checked, so that 0 is a valid fallback.
    if (profiles.empty()) profiles.push_back(defaultProfile);
    if (currentProfile < 0 || currentProfile >= static_cast<int>(profiles.size())) currentProfile = 0;
}

// The reference points into the vector: adding or deleting a profile can invalidate it.
PlayerProfile& ProfileManager::getCurrentProfile() {
    ensureNotEmpty();
    return profiles[static_cast<size_t>(currentProfile)];
}

bool ProfileManager::profileExists(const MD5Hash& guid) const {
    for (const PlayerProfile& p : profiles)
        if (p.GUID == guid) return true;
    return false;
}

bool ProfileManager::profileExistsCaseInsensitive(const MD5Hash& guid) const {
    PlayerProfile decoded;
    decoded.GUID = guid;
    decoded.parseGUID();
    for (const PlayerProfile& p : profiles)
        if (p.online == decoded.online && PlayerProfile::namesEqualIgnoringCase(p.name, decoded.name))
            return true;
    return false;
}

void ProfileManager::checkAddProfileCaseInsensitive(const MD5Hash& guid) {
    PlayerProfile decoded;
    decoded.GUID = guid;
    decoded.parseGUID();
    for (size_t i = 0; i < profiles.size(); ++i) {
        PlayerProfile& p = profiles[i];
        if (p.online == decoded.online && PlayerProfile::namesEqualIgnoringCase(p.name, decoded.name)) {
            // A stored "bob" becomes "Bob" when the server spells it so; the token, unlocked tiers
            // and saved runs stay.
            p.GUID = guid;
            p.parseGUID();
            currentProfile = static_cast<int>(i);
            return;
        }
    }
    profiles.push_back(decoded);
    currentProfile = static_cast<int>(profiles.size()) - 1;
}

void ProfileManager::deleteProfile(const MD5Hash& guid) {
    // Remembered by identity because erasing shifts the indexes: with A, B, C and C current,
    // deleting A moves C from 2 to 1.
    MD5Hash current = getCurrentProfile().GUID;
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (profiles[i].GUID == guid) {
            profiles.erase(profiles.begin() + static_cast<long>(i));
            break;
        }
    }
    // Stands when the search below finds nothing, that is, when the current profile was the one
    // deleted.
    currentProfile = 0;
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (profiles[i].GUID == current) {
            currentProfile = static_cast<int>(i);
            break;
        }
    }
    ensureNotEmpty();
}

std::vector<char> ProfileManager::buildFile() const {
    std::vector<char> bytes;
    bytes.reserve(HEADER_SIZE + RECORD_SIZE * profiles.size());
    Qor::VectorWriteFile out(&bytes);
    records::writeInt(out, PROFILE_MAGIC);
    records::writeInt(out, FILE_VERSION);
    records::writeInt(out, currentProfile);
    records::writeInt(out, static_cast<int32_t>(profiles.size()));
    for (const PlayerProfile& p : profiles) writeProfile(out, p);
    return bytes;
}

bool ProfileManager::save(const std::string& path) {
    if (blockedPath == path) {
        records::reportBlockedSave(path);
        return false;
    }
    if (static_cast<int64_t>(profiles.size()) > ProfileLimits::MAX_PROFILES) {
        // The reader would move such a file aside unread, and every player
        // with it: the old file stays.
        printAndLog("not saving %s: %lld profiles, more than it may hold (%lld)", path.c_str(),
                    static_cast<long long>(profiles.size()), static_cast<long long>(ProfileLimits::MAX_PROFILES));
        return false;
    }
    return Qor::writeFileAtomic(path, buildFile(), FILE_MODE);
}

bool ProfileManager::loadFromMemory(const char* data, int size) {
    profiles.clear();
    currentProfile = 0;
    bool whole = false;
    // Magic and version take 8 bytes; with fewer, or with null data, the result is just the
    // default profile.
    if (data && size >= 8) {
        Qor::MemoryReadFile in(data, size);
        int32_t magic = 0, version = 0, current = 0, count = 0;
        // The magic is not checked: a file with the right version reads as good.
        records::readInt(in, magic);
        records::readInt(in, version);
        if (version == FILE_VERSION && records::readInt(in, current) && records::readInt(in, count) &&
            count >= 0) {
            // Believe no more records than the bytes can hold.
            int64_t fit = records::bytesLeft(in) / RECORD_SIZE;
            // With a count of 5 and 350 bytes left, 350 / 152 gives 2 records: two are read and
            // the result is false. Bounding comes before the resize, so a huge count cannot size
            // the list.
            int64_t n = count < fit ? count : fit;
            profiles.resize(static_cast<size_t>(n));
            for (PlayerProfile& p : profiles) readProfile(in, p);
            // Taken as stored; ensureNotEmpty below turns an index outside the list into 0.
            currentProfile = current;
            whole = n == count;
        }
    }
    ensureNotEmpty();
    return whole;
}

void ProfileManager::load(const std::string& path) {
    readWhole = true;
    keptAside.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // No file yet: a first run, not a damaged one.
        loadFromMemory(nullptr, 0);
        return;
    }
    std::vector<char> bytes;
    bool ok = records::readWholeFile(path, bytes, ProfileLimits::MAX_FILE_SIZE);
    // The parse stands first in the condition so that it runs even after a failed read. The buffer
    // is then empty, and the list falls back to the default profile.
    ok = loadFromMemory(bytes.data(), static_cast<int>(bytes.size())) && ok;
    if (ok) return;
    readWhole = false;
    // With the path blocked, save refuses it, so the damaged bytes stay on disk.
    if (!records::keepDamagedAside(path, &keptAside, ProfileLimits::MAX_FILE_SIZE)) blockedPath = path;
}
