#pragma once
// Decodes a list of pictures on a worker thread while the caller does other
// work (uploading the pictures already decoded, building the screens), so that
// start-up spends its two cores at once. A picture is either decoded here or by
// whoever asks for it before the worker has begun it; never both.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image.h"
#include "readfile.h"
#include "smartptr.h"

namespace Qor {

class PicturePrefetch {
public:
    struct Picture {
        std::string name;
        int bytesPerPixel;  // as Image::loadFromFile takes it
    };
    // Opens a file by name; must be safe to call from the worker thread.
    using Opener = std::function<SmartPtr<ReadFile>(const std::string&)>;

    // What the worker made of one picture; the surface becomes the taker's.
    struct Decoded {
        Image image;
        bool opened = false;  // the file was found
        bool loaded = false;  // Image::loadFromFile's result
    };

    PicturePrefetch() = default;
    PicturePrefetch(const PicturePrefetch&) = delete;
    PicturePrefetch& operator=(const PicturePrefetch&) = delete;
    ~PicturePrefetch();

    // Starts the worker on the pictures, in their order. Once only.
    void start(const std::vector<Picture>& pictures, Opener open);
    // True with the picture when the worker decoded (or is decoding, which is
    // waited for) `name` with these bytes per pixel; any message the decoding
    // had is printed now, on the caller's thread. False when the name is not
    // listed, was taken before, or its decoding has not begun: the caller
    // decodes it itself and the worker leaves it out.
    bool take(const std::string& name, int bytesPerPixel, Decoded& out);
    // Ends the worker after the picture it is on and frees what nobody took.
    void stop();

private:
    enum State { WAITING, DECODING, DONE, GONE };
    struct Item {
        Picture picture;
        State state = WAITING;
        Decoded decoded;
        std::string problem;  // printed by take
        bool logProblem = false;
    };
    void work();

    std::vector<Item> items;
    Opener open;
    std::mutex lock;
    std::condition_variable finished;
    bool stopping = false;
    std::thread worker;
};

}  // namespace Qor
