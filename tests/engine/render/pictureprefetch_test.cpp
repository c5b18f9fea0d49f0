// Pictures decoded ahead on a worker thread: each is decoded exactly once, by
// the worker or by whoever asks first, and what the worker made is what a
// decode on the caller's thread makes.
#include "pictureprefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "fixture_bytes.h"
#include "memoryreadfile.h"

using namespace Qor;

namespace {

// Files from memory; every open is counted, and opens of `gate` wait until
// the test lets them through.
struct Files {
    std::map<std::string, std::string> bytes;
    std::string gate;
    std::mutex lock;
    std::condition_variable opened;
    bool gateOpen = true;
    std::map<std::string, int> opens;

    PicturePrefetch::Opener opener() {
        return [this](const std::string& name) {
            std::unique_lock<std::mutex> guard(lock);
            ++opens[name];
            opened.notify_all();
            opened.wait(guard, [&] { return name != gate || gateOpen; });
            auto it = bytes.find(name);
            if (it == bytes.end()) return SmartPtr<ReadFile>();
            char* copy = new char[it->second.size()];
            std::memcpy(copy, it->second.data(), it->second.size());
            return SmartPtr<ReadFile>(smartNew<MemoryReadFile>(copy, (int)it->second.size(), true));
        };
    }
    void waitForOpen(const std::string& name) {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [&] { return opens[name] > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        gateOpen = true;
        opened.notify_all();
    }
};

std::string pixels(const Image& image) {
    const SDL_Surface* s = image.surface;
    return std::string((const char*)s->pixels, (size_t)s->pitch * s->h);
}

}  // namespace

TEST(PicturePrefetch, TakenPicturesMatchADecodeOnTheCallersThread) {
    Files files;
    files.bytes = {{"a.png", fixture("image_rgba_3x3.png")},
                   {"b.png", fixture("image_palette_colour.png")},
                   {"bad.png", "not a picture at all"}};
    PicturePrefetch prefetch;
    prefetch.start({{"a.png", -1}, {"b.png", 3}, {"bad.png", -1}, {"missing.png", -1}, {"untaken.png", -1}},
                   files.opener());
    struct Case {
        const char* name;
        int bytesPerPixel;
        bool opened, loaded;
    } cases[] = {{"a.png", -1, true, true}, {"b.png", 3, true, true}, {"bad.png", -1, true, false},
                 {"missing.png", -1, false, false}};
    // Once the last is opened, every other is decoded or being decoded.
    files.waitForOpen("untaken.png");
    for (const Case& c : cases) {
        PicturePrefetch::Decoded got;
        ASSERT_TRUE(prefetch.take(c.name, c.bytesPerPixel, got)) << c.name;
        EXPECT_EQ(got.opened, c.opened) << c.name;
        EXPECT_EQ(got.loaded, c.loaded) << c.name;
        if (!c.loaded) {
            EXPECT_EQ(got.image.surface, nullptr) << c.name;
            continue;
        }
        const std::string& bytes = files.bytes[c.name];
        MemoryReadFile file(bytes.data(), (int)bytes.size());
        Image here;
        ASSERT_TRUE(here.loadFromFile(&file, "png", c.bytesPerPixel));
        ASSERT_TRUE(got.image.surface && here.surface) << c.name;
        EXPECT_EQ(got.image.surface->format->BytesPerPixel, here.surface->format->BytesPerPixel) << c.name;
        EXPECT_EQ(pixels(got.image), pixels(here)) << c.name;
        SDL_FreeSurface(got.image.surface);
        SDL_FreeSurface(here.surface);
        PicturePrefetch::Decoded again;
        EXPECT_FALSE(prefetch.take(c.name, c.bytesPerPixel, again)) << "taken twice: " << c.name;
    }
    PicturePrefetch::Decoded none;
    EXPECT_FALSE(prefetch.take("not-listed.png", -1, none));
    // "untaken.png" is freed by stop (the leak checker sees to it).
    prefetch.stop();
    for (const auto& n : files.opens) EXPECT_EQ(n.second, 1) << n.first;
}

TEST(PicturePrefetch, APictureAskedForBeforeTheWorkerReachesItIsLeftToTheCaller) {
    Files files;
    files.bytes = {{"slow.png", fixture("image_rgba_3x3.png")}, {"next.png", fixture("image_rgba_3x3.png")}};
    files.gate = "slow.png";
    files.gateOpen = false;
    PicturePrefetch prefetch;
    prefetch.start({{"slow.png", -1}, {"next.png", -1}}, files.opener());
    files.waitForOpen("slow.png");
    PicturePrefetch::Decoded got;
    // The worker is held on the first picture: the second is the caller's now.
    EXPECT_FALSE(prefetch.take("next.png", -1, got));
    // Asked with other bytes per pixel, the first is not the one wanted.
    EXPECT_FALSE(prefetch.take("slow.png", 4, got));
    files.release();
    EXPECT_TRUE(prefetch.take("slow.png", -1, got));
    ASSERT_NE(got.image.surface, nullptr);
    SDL_FreeSurface(got.image.surface);
    prefetch.stop();
    EXPECT_EQ(files.opens["next.png"], 0) << "the worker left out the picture the caller took over";
}

TEST(PicturePrefetch, StoppingWhileTheWorkerDecodesEndsCleanly) {
    Files files;
    files.bytes = {{"a.png", fixture("image_rgba_3x3.png")}, {"b.png", fixture("image_rgba_3x3.png")}};
    files.gate = "a.png";
    files.gateOpen = false;
    PicturePrefetch prefetch;
    prefetch.start({{"a.png", -1}, {"b.png", -1}}, files.opener());
    files.waitForOpen("a.png");
    // Whichever comes first, the stop or the end of the first picture, stop
    // returns and nothing decoded is left behind (the leak checker sees to it).
    std::thread stopper([&] { prefetch.stop(); });
    files.release();
    stopper.join();
    EXPECT_LE(files.opens["b.png"], 1);
    PicturePrefetch::Decoded got;
    EXPECT_FALSE(prefetch.take("a.png", -1, got));
}
