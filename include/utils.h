#pragma once
// Paths, time text, the two data roots and the platform layer (message boxes,
// folders, the current directory). Stateless; the path functions are safe on any
// thread.
#include <string>
#include <vector>

// "%d:%d%d:%d%d": minutes (unpadded), two-digit seconds, two-digit hundredths.
std::string timeStr(int ms);

// Name helpers. They search the whole path, accept '/' and '\', and never touch
// the disk. Note that the last '.' may lie in a folder name: a caller that needs
// a file's own extension takes getExtension(removePath(p)).
std::string removePath(const std::string& p);       // after the last separator, else all
std::string removeFilename(const std::string& p);   // before the last separator, else ""
std::string removeExtension(const std::string& p);  // before the last '.', else all
std::string getExtension(const std::string& p);     // after the last '.', else ""
void convertToForwardSlashes(std::string& p);       // in place

// True when `path` is a regular file that can be opened for reading.
bool fileExists(const std::string& path);
// ASCII letters compared without their case; every other byte as it is.
bool equalIgnoringCase(const std::string& a, const std::string& b);
// The regular files in the folder of `path` (the current one when it names
// none) whose names equal its name but for letter case, `path` itself first
// when it exists. For names the player chooses: on a case-sensitive disk
// "run.rep" and "RUN.rep" would otherwise be two files under one name.
std::vector<std::string> filesNamedIgnoringCase(const std::string& path);
// Deletes the file `path` unless it may be the very file `kept`: on a
// case-insensitive folder another spelling of a name is the file itself. So it
// goes only when its folder lists it as an entry of its own, apart from a `kept`
// that is listed too and is not the same device and inode. True when a file
// was deleted.
bool removeUnlessSameFile(const std::string& path, const std::string& kept);
// After the player agreed to replace a file whose name differs from `path`
// only in letter case and `path` was written: the other spellings go, unless
// the folder ignores case and one is the file at `path` itself.
void removeOtherSpellings(const std::string& path);
// Creates one folder (not its parents); 0 or -1, and callers may ignore it, so an
// existing folder is no error.
int createDirectory(const std::string& path);
// Creates `path` and any missing parents, one level at a time; true when the
// folder exists afterwards.
bool createDirectories(const std::string& path);

// The current directory, forward slashes, no trailing slash.
std::string getWorkingDirectory();
// Makes `path` the current directory; false when that fails.
bool setWorkingDirectory(const std::string& path);
// The folder the program was started in (the current directory at the call);
// `name` is not used.
std::string getProgramDataPath(const std::string& name);
// <documents>/<name>, created with its parents where missing. The documents
// folder is $XDG_DOCUMENTS_DIR when set, else $HOME/Documents.
std::string getUserDataPath(const std::string& name);
// The documents folder as above, without creating anything.
std::string getDocumentsFolder();
// Where a program keeps its logs and other state between runs:
// $XDG_STATE_HOME when it is an absolute path, else $HOME/.local/state.
// Nothing is created.
std::string getStateFolder();

// One line for the player and the log: standard output and every log listener
// (log.txt in the game). For refused or repaired input.
void printAndLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The caption and text go to standard error and the log; nothing blocks.
// Returns 1 (the "OK" of a one-button box).
int messageBox(const std::string& caption, const std::string& text);
// Shuts SDL down, reports like messageBox, and ends the process with status 1.
[[noreturn]] void messageBoxAndQuit(const std::string& caption, const std::string& text);
