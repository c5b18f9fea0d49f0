/*
 * Helpers for path strings, file lookup, folder creation, per-user folders and messages. Splitting
 * a path is pure string work and accepts either slash, while the file functions go through POSIX
 * calls and report failure in their return value. The lookup that ignores case supplies the
 * candidates from which other spellings of a file are removed, without deleting the file that is
 * kept. The user data path grows out of the documents folder, which comes from the environment,
 * then the home folder, then the working directory.
 */
#include "utils.h"

#include <SDL.h>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logger.h"

// Formats minutes, seconds and hundredths: 61230 ms gives s = 61, h = 23, then m = 1 and s = 1, so
// "1:01:23". Minutes are not carried into hours.
std::string timeStr(int ms) {
    int s = ms / 1000;
    int h = (ms - 1000 * s) / 10;
    int m = s / 60;
    s -= 60 * m;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d:%d%d:%d%d", m, s / 10, s % 10, h / 10, h % 10);
    return buf;
}

static size_t lastSeparator(const std::string& p) { return p.find_last_of("/\\"); }

std::string removePath(const std::string& p) {
    size_t i = lastSeparator(p);
    return i == std::string::npos ? p : p.substr(i + 1);
}

std::string removeFilename(const std::string& p) {
    size_t i = lastSeparator(p);
    return i == std::string::npos ? std::string() : p.substr(0, i);
}

std::string removeExtension(const std::string& p) {
    // Just the last dot counts: "a.tar.gz" becomes "a.tar".
    size_t i = p.rfind('.');
    return i == std::string::npos ? p : p.substr(0, i);
}

std::string getExtension(const std::string& p) {
    size_t i = p.rfind('.');
    // The dot itself is not returned. The result is empty both without a dot and when the dot
    // comes last.
    return i == std::string::npos ? std::string() : p.substr(i + 1);
}

void convertToForwardSlashes(std::string& p) {
    for (char& c : p)
        if (c == '\\') c = '/';
}

bool fileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    // Opening a folder for reading can succeed on Linux, so the type has to be checked as well.
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    return regular;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

std::vector<std::string> filesNamedIgnoringCase(const std::string& path) {
    std::vector<std::string> found;
    const std::string folder = removeFilename(path);
    const std::string name = removePath(path);
    if (name.empty()) return found;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return found;
    while (const dirent* e = readdir(dir)) {
        if (!equalIgnoringCase(e->d_name, name)) continue;
        const std::string file = folder.empty() ? std::string(e->d_name) : folder + "/" + e->d_name;
        if (!fileExists(file)) continue;
        // The exact spelling goes to the front, so a caller that takes the first entry prefers it;
        // the others keep the folder's own order.
        if (file == path)
            found.insert(found.begin(), file);
        else
            found.push_back(file);
    }
    closedir(dir);
    return found;
}

// True when the folder of `path` lists an entry spelled exactly as its name.
static bool listedAsItself(const std::string& path) {
    const std::string folder = removeFilename(path);
    const std::string name = removePath(path);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool listed = false;
    while (const dirent* e = readdir(dir))
        if (name == e->d_name) {
            listed = true;
            break;
        }
    closedir(dir);
    return listed;
}

bool removeUnlessSameFile(const std::string& path, const std::string& kept) {
    // On a case-insensitive folder another spelling opens the kept file itself.
    // A shared inode says so on most; exFAT over FUSE gives each spelling an
    // inode of its own, but lists only the spelling the file has.
    if (path == kept || !listedAsItself(path)) return false;
    struct stat a, b;
    // Either sign is enough to keep the file: both names share device and inode, or the kept name
    // opens but is not listed in that spelling. If either stat fails, there is nothing to compare
    // and the removal goes ahead.
    if (stat(path.c_str(), &a) == 0 && stat(kept.c_str(), &b) == 0 &&
        ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) || !listedAsItself(kept)))
        return false;
    return std::remove(path.c_str()) == 0;
}

void removeOtherSpellings(const std::string& path) {
    // The list is complete and its folder closed before the first removal, so deleting does not
    // disturb a running readdir.
    for (const std::string& other : filesNamedIgnoringCase(path))
        if (other != path) removeUnlessSameFile(other, path);
}

// The mode is cut down by the process umask. A folder that already exists also gives -1, which is
// why createDirectories tests first.
int createDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 ? 0 : -1; }

static bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createDirectories(const std::string& path) {
    if (path.empty()) return false;
    // One level at a time, each parent before its child.
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
        // For "/a/b/c" the search starts at index 1, past the root slash, so the parts are "/a"
        // and "/a/b"; the full path follows after the loop.
        std::string part = path.substr(0, i);
        if (!isDirectory(part)) createDirectory(part);
    }
    if (!isDirectory(path)) createDirectory(path);
    // The answer comes from a fresh look and not from mkdir, so a folder that another process made
    // in the meantime counts as success.
    return isDirectory(path);
}

// The size test keeps the root "/" from becoming an empty string.
static std::string withoutTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string getWorkingDirectory() {
    char* cwd = getcwd(nullptr, 0);  // no fixed buffer: long paths work too
    if (!cwd) {
        // Only when the folder was removed or is unreachable; the shell needs an
        // absolute path, and $PWD is the best remaining guess.
        const char* pwd = std::getenv("PWD");
        return withoutTrailingSlashes(pwd && pwd[0] == '/' ? pwd : "/");
    }
    std::string p = cwd;
    // getcwd allocated this buffer with malloc because it was given a null one, so it must be
    // freed here, after the copy.
    std::free(cwd);
    convertToForwardSlashes(p);
    return withoutTrailingSlashes(p);
}

bool setWorkingDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string getProgramDataPath(const std::string& name) {
    (void)name;
    return getWorkingDirectory();
}

static std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0]) return home;
    // getpwuid_r places its strings in buf, so pw_dir dies with this call; the std::string result
    // copies it in time.
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

std::string getDocumentsFolder() {
    std::string docs;
    const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
    if (xdg && xdg[0]) {
        docs = xdg;
    } else {
        std::string home = homeFolder();
        docs = (home.empty() ? getWorkingDirectory() : home) + "/Documents";
    }
    // A relative folder is anchored at the working directory. docs cannot be empty here, since the
    // first branch requires text and the second appends some.
    if (docs[0] != '/') docs = getWorkingDirectory() + "/" + docs;
    return withoutTrailingSlashes(docs);
}

std::string getStateFolder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // A relative path is no state folder at all.
    if (xdg && xdg[0] == '/') return withoutTrailingSlashes(xdg);
    const std::string home = homeFolder();
    return (home.empty() ? getWorkingDirectory() : home) + "/.local/state";
}

std::string getUserDataPath(const std::string& name) {
    std::string docs = getDocumentsFolder();
    // The documents folder is made with all its parents first, because the later createDirectory
    // call adds a single level.
    createDirectories(docs);
    std::string path = docs + "/" + name;
    convertToForwardSlashes(path);
    createDirectory(path);
    return withoutTrailingSlashes(path);
}

void printAndLog(const char* format, ...) {
    char line[Qor::Logger::LINE_BUFFER];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to LINE_BUFFER - 1 characters, still with its terminator.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    std::printf("%s\n", line);
    std::fflush(stdout);
    // The finished line is passed as an argument and not as the format, so a percent sign in it is
    // not expanded a second time.
    Qor::Logger::print(0, "%s", line);
}

// No window appears: the text goes to stderr and the log, and the result is always 1.
int messageBox(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    Qor::Logger::print(0, "%s: %s", caption.c_str(), text.c_str());
    return 1;
}

void messageBoxAndQuit(const std::string& caption, const std::string& text) {
    // SDL is shut down before std::exit runs the exit handlers and static destructors.
    SDL_Quit();
    messageBox(caption, text);
    std::exit(1);
}
