#include "pictureprefetch.h"

#include <SDL.h>

#include "utils.h"

namespace Qor {

PicturePrefetch::~PicturePrefetch() { stop(); }

void PicturePrefetch::start(const std::vector<Picture>& pictures, Opener opener) {
    if (worker.joinable()) return;
    items.clear();
    for (const Picture& p : pictures) {
        items.emplace_back();
        items.back().picture = p;
    }
    open = std::move(opener);
    stopping = false;
    worker = std::thread([this] { work(); });
}

void PicturePrefetch::work() {
    for (Item& item : items) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) return;
            if (item.state != WAITING) continue;
            item.state = DECODING;
        }
        // The list is fixed once the worker runs, so the item is only read
        // and written here until it is marked done.
        const std::string& name = item.picture.name;
        SmartPtr<ReadFile> file = open(name);
        item.decoded.opened = (bool)file;
        item.decoded.loaded = item.decoded.image.decode(file.get(), getExtension(removePath(name)),
                                                        item.picture.bytesPerPixel, item.problem,
                                                        item.logProblem);
        file = SmartPtr<ReadFile>();
        {
            std::lock_guard<std::mutex> guard(lock);
            item.state = DONE;
        }
        finished.notify_all();
    }
}

bool PicturePrefetch::take(const std::string& name, int bytesPerPixel, Decoded& out) {
    std::unique_lock<std::mutex> guard(lock);
    for (Item& item : items) {
        if (item.picture.name != name || item.state == GONE) continue;
        if (item.picture.bytesPerPixel != bytesPerPixel || item.state == WAITING) {
            // Left to the caller; a surface already made is freed by stop().
            if (item.state == WAITING) item.state = GONE;
            return false;
        }
        finished.wait(guard, [&] { return item.state == DONE; });
        item.state = GONE;
        out = item.decoded;
        item.decoded.image.surface = nullptr;
        Image::reportProblem(item.problem, item.logProblem);
        return true;
    }
    return false;
}

void PicturePrefetch::stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    if (worker.joinable()) worker.join();
    for (Item& item : items) {
        if (item.decoded.image.surface) SDL_FreeSurface(item.decoded.image.surface);
        item.decoded.image.surface = nullptr;
    }
    items.clear();
}

}  // namespace Qor
