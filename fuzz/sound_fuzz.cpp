// LIBS: vw_audio
// Sound files come out of the data package: any bytes offered as the variants of
// a sound must load as a chunk or end the variant list, and a loaded chunk must
// play, stop and reload without harm.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fileninja.h"
#include "memoryreadfile.h"
#include "multisound.h"
#include "package.h"

namespace {

// Serves the fuzz input as every variant file of every sound.
class InputPackage : public Qor::Package {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    int setPackage(const std::string&) override { return 0; }
    Qor::SmartPtr<Qor::ReadFile> open(const std::string& name) override {
        if (name.compare(0, 13, "media/sounds/") != 0) return Qor::SmartPtr<Qor::ReadFile>();
        // The second variant is missing, so a sound holds at most one chunk.
        if (name.find("2.wav") != std::string::npos) return Qor::SmartPtr<Qor::ReadFile>();
        return Qor::SmartPtr<Qor::ReadFile>(Qor::smartNew<Qor::MemoryReadFile>(data, static_cast<int>(size)));
    }
    bool exists(const std::string&) override { return true; }
};

InputPackage* package = nullptr;
Qor::FileNinja* files = nullptr;

Qor::Package* makeInputPackage() { return package = new InputPackage(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    if (SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 1024) == 0) {
        MultiSound::initChannels();
    } else {
        disableAllSounds = true;
    }
    files = new Qor::FileNinja();
    Qor::FileNinja::registerPackageType("fuzzinput", makeInputPackage);
    files->addSearchPath("input", "fuzzinput");
    MultiSound::setFileSystem(files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    package->data = data;
    package->size = size;
    MultiSound sound;
    sound.load("fuzz", "", MultiSound::REPEAT_RESTART, false, &sound);
    sound.play(1.0f, Qor::Vector3(1, 0, 0));
    sound.stop();
    sound.load("fuzz", "", MultiSound::REPEAT_RESTART, false, &sound);  // replaces while it fades
    sound.unload();
    return 0;
}
