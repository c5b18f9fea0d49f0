#pragma once
// The players of this machine, the current one, and the built-in "Default"
// profile; reads and writes "profiles.dat". The list is never empty.
//
// No lock of its own: the online workers and the main thread must not use it at
// the same time.
#include <string>
#include <vector>

#include "md5hash.h"
#include "playerprofile.h"
#include "profilelimits.h"

// "QVPR", packed by magicFromString.
extern int PROFILE_MAGIC;

class ProfileManager {
public:
    static constexpr int FILE_VERSION = 4;
    static constexpr int HEADER_SIZE = ProfileLimits::HEADER_SIZE;
    static constexpr int RECORD_SIZE = ProfileLimits::RECORD_SIZE;
    // The file holds a login token: only its owner may read it.
    static constexpr int FILE_MODE = 0600;

    std::vector<PlayerProfile> profiles;  // in the order of creation
    int currentProfile = 0;
    PlayerProfile defaultProfile;  // "Default", local

    ProfileManager();

    // The profile at currentProfile.
    PlayerProfile& getCurrentProfile();
    bool profileExists(const MD5Hash& guid) const;
    // Same name (letter case ignored) and same online flag as `guid` encodes.
    bool profileExistsCaseInsensitive(const MD5Hash& guid) const;
    // After a login: gives the matching profile the server's letter case and
    // makes it current, or appends a new profile for `guid`.
    void checkAddProfileCaseInsensitive(const MD5Hash& guid);
    // Erases the profile with that identity and keeps the current one selected
    // (profile 0 when the current one went). The last profile is replaced by a
    // copy of "Default", so the list never runs empty.
    void deleteProfile(const MD5Hash& guid);

    // Writes the file atomically with mode 0600; true when it was written.
    // Refuses to replace a damaged file that load could not keep aside, and to
    // write more than ProfileLimits::MAX_PROFILES profiles, which the reader
    // would refuse.
    bool save(const std::string& path);
    // Reads the file. A file that exists but cannot be read whole is first
    // copied aside as <path>.damaged; the whole records it holds are used.
    void load(const std::string& path);
    // Parses the bytes of a profile file into the list (as load, without the
    // disk). False when the bytes are not a whole, good file.
    bool loadFromMemory(const char* data, int size);
    // The file's bytes.
    std::vector<char> buildFile() const;

    // False after a load that found a file it could not read whole. The real
    // players are then unknown, so score pruning must not drop anything.
    bool profilesReadWhole() const { return readWhole; }
    // Where the last load kept a damaged file aside; empty when it did not.
    std::string keptAside;
    // The last load found a damaged file that could not be kept aside, so this
    // run never writes over it.
    bool saveBlocked() const { return !blockedPath.empty(); }

private:
    void ensureNotEmpty();
    bool readWhole = true;
    // A damaged file that could be neither copied nor moved aside: never
    // overwritten in this run.
    std::string blockedPath;
};
