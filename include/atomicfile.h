#pragma once
// Safe saving of user files (config.ini, levels, replays, profiles.dat,
// scorecache.dat, screenshots): the bytes go to a temporary file in the same folder,
// are flushed to disk and renamed over the old file. A save that fails leaves the
// old file as it was and reports failure; it never reports success.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace Qor {

// Writes `size` bytes to `path` atomically. `mode` (e.g. 0600 for a file that
// holds a secret) sets the new file's permissions exactly; -1 uses the usual
// 0666 less the umask.
bool writeFileAtomic(const std::string& path, const void* data, std::size_t size, int mode = -1);
bool writeFileAtomic(const std::string& path, const std::string& bytes, int mode = -1);
bool writeFileAtomic(const std::string& path, const std::vector<char>& bytes, int mode = -1);

// For writers that need a C stream (writeString, SDL_SaveBMP_RW over
// SDL_RWFromFP): open(), write to file(), then commit(). Without a successful
// commit the temporary file is removed and the target is untouched.
class AtomicFile {
public:
    AtomicFile() {}
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `path`; false when that fails.
    bool open(const std::string& path, int mode = -1);
    FILE* file() const { return fp; }
    // Flushes, syncs, closes and renames over the target; false on any failure
    // (including an earlier write error on the stream), and then the target is
    // untouched.
    bool commit();
    // Like commit, but the file becomes a damaged copy of `path` under the first
    // free name of path.damaged, path.damaged.1, ...: it never replaces a file,
    // not even one another program made a moment ago. The name goes to *name.
    bool commitAsDamagedCopy(const std::string& path, std::string* name = nullptr);
    // Drops the temporary file.
    void discard();

private:
    // Flushes, syncs and closes the temporary file; false on any failure.
    bool finishTemp();

    FILE* fp = nullptr;
    std::string target;
    std::string temp;
};

// Copies the file at `path` to the first of `path`.damaged, `path`.damaged.1,
// `path`.damaged.2, ... that no file has, so a user file that could not be read
// whole survives the next save, and every earlier copy stays: the copy takes its
// name in one step that fails on an existing file, and then tries the next.
// True when the copy was written; its name then goes to *copyName.
bool copyDamagedAside(const std::string& path, std::string* copyName = nullptr);
// Moves the file at `path` itself aside, under a name chosen as above, for one
// that cannot even be read. True when it was moved; its name goes to *name.
bool moveDamagedAside(const std::string& path, std::string* name = nullptr);

// Deletes the temporary files that a save killed before its rename left in
// `dir` (not below): names of exactly the form <name>.tmp<pid>_<n>, whose
// process is not running (or is this one, which has no save in progress when
// this is called). Returns how many were deleted.
int removeStaleTempFiles(const std::string& dir);

}  // namespace Qor
