// Notes the test file of every test that starts a thread, for the check that
// each such file is in the ThreadSanitizer build (scripts/threaded-files-check.sh):
// a race needs two threads, so that build compiles only the files marked as
// starting them, and a file left unmarked would never be checked for races.
//
// A thread counts when it runs our code: one a test starts itself, or the
// sound's mixing thread once our code hands the mixer a function to call
// there (a finished-music hook, a channel's effect); not the OpenGL driver's
// own, nor the mixing thread every real device opens while it mixes only
// the mixer's code.
//
// Linked into the sanitized build's test programs only. The sanitizer's own
// pthread_create is a weak symbol that the program exports, so this one takes
// its place for every caller, the shared libraries too, and hands each
// thread on to the sanitizer's, which still tracks it.
//
// VW_THREAD_REPORT names the file to append to, one test file a line (as the
// compiler named it); unset, nothing is noted.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>

extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

namespace {

// Where a thread's first function lives.
bool startsIn(void* (*start)(void*), std::initializer_list<const char*> parts) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(start), &info) || !info.dli_fname) return false;
    for (const char* part : parts)
        if (std::strstr(info.dli_fname, part)) return true;
    return false;
}
// Threads that run none of our code unless it hands them some: the OpenGL
// driver's (Mesa's queues), and SDL's, which is the sound's mixing thread
// that every real device opens. A race needs our code on both sides, so
// such a thread counts once our code gives the mixer a function to call
// there (below).
bool runsNoneOfOurs(void* (*start)(void*)) {
    return startsIn(start, {"/dri/", "mesa", "glapi", "gallium", "LLVM", "libSDL-"});
}

// The file of the test running now, or of the suite whose shared set-up runs;
// null outside any.
const char* currentTestFile() {
    testing::UnitTest* unit = testing::UnitTest::GetInstance();
    if (const testing::TestInfo* test = unit->current_test_info()) return test->file();
    if (const testing::TestSuite* suite = unit->current_test_suite())
        if (suite->total_test_count() > 0) return suite->GetTestInfo(0)->file();
    return nullptr;
}

// Notes the current test's file.
void note() {
    static const char* const report = std::getenv("VW_THREAD_REPORT");
    if (!report || !*report) return;
    const char* file = currentTestFile();
    if (!file) return;
    static std::mutex lock;
    static std::set<std::string> noted;
    std::lock_guard<std::mutex> hold(lock);
    if (!noted.insert(file).second) return;
    // One write of a whole line to a file opened for appending: lines of
    // test processes running at once do not mix.
    const std::string line = std::string(file) + "\n";
    const int fd = open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // Writable by everyone: a test may drop its rights in a child process (a
    // database its user may not write), and that child's threads count too.
    struct stat made {};
    if (fd >= 0 && fstat(fd, &made) == 0 && made.st_uid == geteuid() && (made.st_mode & 0666) != 0666)
        fchmod(fd, 0666);
    const bool written = fd >= 0 && write(fd, line.data(), line.size()) == (ssize_t)line.size();
    if (fd >= 0) close(fd);
    if (!written) {
        // A file left out would pass the check unseen: the test fails instead.
        std::fprintf(stderr, "thread report: cannot append to %s: %s\n", report, std::strerror(errno));
        std::abort();
    }
}

// The mixer's own function `name`, which the one of that name here stands in for.
// Looked up by name: a program that does not link the mixer has none.
template <typename Function>
Function mixer(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
// Our code gives the mixer `callback` to run on its thread: a thread of ours
// from now on when the sound is open.
void mixerRuns(const void* callback) {
    static const auto querySpec = mixer<decltype(&Mix_QuerySpec)>("Mix_QuerySpec");
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (callback && querySpec && querySpec(&frequency, &format, &channels)) note();
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    if (!runsNoneOfOurs(start)) note();
    return __interceptor_pthread_create(thread, attr, start, arg);
}

// The mixer's ways of running our code on its thread, each handed on to the
// mixer's own.
extern "C" void Mix_HookMusicFinished(void (*musicFinished)()) {
    mixerRuns(reinterpret_cast<const void*>(musicFinished));
    if (auto real = mixer<decltype(&Mix_HookMusicFinished)>("Mix_HookMusicFinished")) real(musicFinished);
}
extern "C" void Mix_ChannelFinished(void (*channelFinished)(int)) {
    mixerRuns(reinterpret_cast<const void*>(channelFinished));
    if (auto real = mixer<decltype(&Mix_ChannelFinished)>("Mix_ChannelFinished")) real(channelFinished);
}
extern "C" int Mix_RegisterEffect(int channel, Mix_EffectFunc_t effect, Mix_EffectDone_t done, void* arg) {
    mixerRuns(reinterpret_cast<const void*>(effect));
    auto real = mixer<decltype(&Mix_RegisterEffect)>("Mix_RegisterEffect");
    return real ? real(channel, effect, done, arg) : 0;
}
extern "C" void Mix_SetPostMix(void (*mix)(void*, Uint8*, int), void* arg) {
    mixerRuns(reinterpret_cast<const void*>(mix));
    if (auto real = mixer<decltype(&Mix_SetPostMix)>("Mix_SetPostMix")) real(mix, arg);
}
extern "C" void Mix_HookMusic(void (*mix)(void*, Uint8*, int), void* arg) {
    mixerRuns(reinterpret_cast<const void*>(mix));
    if (auto real = mixer<decltype(&Mix_HookMusic)>("Mix_HookMusic")) real(mix, arg);
}
