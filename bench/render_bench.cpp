// LIBS: vw_render vw_core
// Frame time of a typical 2-D load on the real renderer: 1,000 textured quads and
// 200 characters of text per frame in a 1024x768 window (run it under Xvfb, or on
// a desktop). Prints the mean, median and 95th percentile frame times.
//
//   render_bench [FRAMES]
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmapfont.h"
#include "device.h"
#include "draw2d.h"
#include "fileninja.h"
#include "globalconfig.h"
#include "image.h"
#include "rendereropengl.h"

using namespace Qor;

namespace {

// The test font made by tools/fontgen lives beside the renderer's tests.
std::string fontFolder() {
    std::string here = __FILE__;
    // The path is fixed at compile time from where this source stood, so the font is found only
    // while the source tree is still there.
    return here.substr(0, here.find_last_of('/')) + "/../tests/engine/render/data/";
}

// The masks put red in the lowest byte and alpha in the highest, so 0xFF4080C0 is an opaque colour
// with red C0, green 80 and blue 40. The squares are 8 pixels wide.
SmartPtr<Texture> checkerTexture(Renderer* r) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x] =
                ((x / 8 + y / 8) & 1) ? 0xFFFFFFFFu : 0xFF4080C0u;
    Image image;
    image.surface = s;
    SmartPtr<Texture> t = r->createTexture(&image, "bench/checker");
    SDL_FreeSurface(s);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        std::fprintf(stderr,
                     "render_bench needs an X server, e.g. xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
        return 2;
    }
    // Text that is no number gives 0, which is raised to 1, so there is always a time to average
    // and to index below.
    int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    g_config.defaultInt("Sound", "frequency", 44100);
    g_config.defaultInt("Video", "vsync", 0);
    SmartPtr<Device> device = createDevice(1024, 768, false);
    device->fileNinja->addSearchPath(fontFolder(), "_directory");
    Renderer* r = device->renderer;
    std::vector<double> times;
    {
        SmartPtr<Texture> texture = checkerTexture(r);
        BitmapFont font(r, "testfont.fnt", 1.0f);
        const std::string line = "The quick brown fox jumps over the lazy.";  // 40 characters

        r->setMatrix(PROJECTION, Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -1, 1));
        r->setMatrix(MODELVIEW, Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        // These first frames are drawn but not timed; the loop runs that much longer, so exactly
        // `frames` times are kept.
        const int warmUp = 10;
        for (int f = 0; f < frames + warmUp; ++f) {
            r->clearScreen(true, true, false);
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, 1);
            texture->bind();
            for (int i = 0; i < 1000; ++i) {
                // The quads scatter by i and drift right by one unit a frame: quad 30 starts at x
                // = 1110 % 990 = 120, y = 1590 % 740 = 110. The wraps keep right edges within 1021
                // and top edges within 763, inside the 1024x768 window.
                float x = (float)((i * 37 + f) % 990), y = (float)((i * 53) % 740);
                drawRectangle(Vector2<float>(x, y), Vector2<float>(x + 32, y + 24));
            }
            for (int l = 0; l < 5; ++l) font.render(line, Vector3(20, 700 - 30.0f * l, 0));
            device->endFrame();
            if (f >= warmUp) times.push_back(device->frameLength * 1000.0);
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    double mean = sum / (double)times.size();
    std::printf("render_bench: 1024x768, 1000 textured quads + 200 characters per frame, %d frames\n",
                frames);
    // Both ranks index the sorted times from 0: of 300 frames, the median is entry 150 and the
    // 95th percentile entry 285.
    std::printf("  frame time mean %.3f ms, median %.3f ms, p95 %.3f ms (%.1f frames/s)\n", mean,
                sorted[sorted.size() / 2], sorted[(size_t)(sorted.size() * 0.95)], 1000.0 / mean);
    return 0;
}
