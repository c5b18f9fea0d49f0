#include "rendereropengl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basicmodel.h"
#include "device.h"
#include "globalconfig.h"
#include "image.h"
#include "mipmaplevels.h"
#include "soundswitch.h"
#include "textureopengl.h"
#include "utils.h"
#include "windowicon.h"

namespace Qor {

std::set<std::string> RendererOpenGL::hiddenExtensions;

namespace {

// The driver may report more; nothing sensible needs it and some drivers
// report nonsense.
const float ANISOTROPY_CAP = 1024.0f;

Uint32 videoFlags(bool fullscreen) {
    return SDL_OPENGL | SDL_HWSURFACE | SDL_DOUBLEBUF | (fullscreen ? SDL_FULLSCREEN : 0);
}

GLenum glMode(PrimitiveType type) {
    switch (type) {
        case POINTS:
            return GL_POINTS;
        case LINES:
            return GL_LINES;
        case QUAD_STRIP:
            return GL_QUAD_STRIP;
        case TRIANGLES:
        default:
            return GL_TRIANGLES;
    }
}

GLenum glStack(MatrixType type) { return type == PROJECTION ? GL_PROJECTION : GL_MODELVIEW; }

unsigned int nextPowerOfTwo(int n) {
    unsigned int p = 1;
    while ((int)p < n) p <<= 1;
    return p;
}

// Runs `step` with the given matrix stack selected and restores the mode after.
template <class F>
void withMatrixMode(MatrixType type, F step) {
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(glStack(type));
    step();
    glMatrixMode((GLenum)mode);
}

// The desktop's size, read before the first video mode replaces it; 0 when SDL
// cannot tell.
int desktopWidth = 0, desktopHeight = 0;

// SDL 1.2 reads a side of 0 as "the desktop's" and succeeds, and a window far
// larger than the desktop dies with an X error; neither is a size anyone chose.
bool usableWindowSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    return desktopWidth <= 0 || desktopHeight <= 0 || (width <= desktopWidth && height <= desktopHeight);
}

// The mixer converts every sound to the device rate, and SDL's converter crashes
// or hangs on rates no sound card offers; keep to the range the sound checker
// accepts for files (4000-192000 Hz), which covers every real device.
int usableAudioRate(int configured) {
    if (configured >= 4000 && configured <= 192000) return configured;
    printAndLog("[Sound] frequency=%d in config.ini is outside 4000-192000 Hz; using 44100", configured);
    return 44100;
}

// Asks for the mode unless its size is refused; false when there is no window.
bool openVideoMode(int width, int height, bool fullscreen) {
    if (!usableWindowSize(width, height)) {
        printAndLog("Window size %dx%d refused: not between 1x1 and the desktop's %dx%d", width, height,
                    desktopWidth, desktopHeight);
        return false;
    }
    return SDL_SetVideoMode(width, height, 32, videoFlags(fullscreen)) != nullptr;
}

}  // namespace

void initOpenGLState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
}

RendererOpenGL::RendererOpenGL(int width, int height, bool fullscreen) : Renderer(width, height) {
    printf("Creating opengl renderer\n");
    fflush(stdout);
    if (SDL_Init(0) < 0) {
        printf("Couldn't initialize SDL\n");
        fflush(stdout);
        messageBoxAndQuit("Error", "Unable to initialize SDL.");
    }

    const int frequency = usableAudioRate(g_config.getInt("Sound", "frequency"));
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(frequency, AUDIO_S16LSB, 2, 1024) < 0) {
        disableAllSounds = true;
        printf("Error initializing sound system\n");
        fflush(stdout);
        messageBox(
            "Error",
            "Unable to initialize sound system. Please check your sound drivers. Vaultwing will attempt to "
            "continue without sound");
    } else {
        audioOpened = true;
    }

    // Without a video driver SDL 1.2 would crash on the attribute calls below.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
        printf("Error initializing video: %s\n", SDL_GetError());
        fflush(stdout);
        messageBoxAndQuit("Error",
                          "Unable to initialize video. Please check your OpenGL compatible drivers.");
    }
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (g_config.getInt("Video", "vsync")) SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);

    // SDL 1.2 takes the icon only before the first video mode.
    if (!icon) icon = createWindowIcon();
    if (icon) SDL_WM_SetIcon(icon, nullptr);

    if (const SDL_VideoInfo* desktop = SDL_GetVideoInfo()) {
        desktopWidth = desktop->current_w;
        desktopHeight = desktop->current_h;
    }
    if (!openVideoMode(width, height, fullscreen)) {
        printf("Error initializing video, trying 640x480 window\n");
        fflush(stdout);
        if (!SDL_SetVideoMode(640, 480, 32, videoFlags(false))) {
            printf("Error initializing video\n");
            fflush(stdout);
            messageBoxAndQuit("Error",
                              "Unable to initialize video. Please check your OpenGL compatible drivers.");
        }
        g_config.setInt("Video", "width", 640);
        g_config.setInt("Video", "height", 480);
        g_config.setInt("Video", "fullscreen", 0);
        if (!g_config.writeFile("config.ini")) printAndLog("Could not save config.ini");
        width = 640;
        height = 480;
        fullscreen = false;
    }
    useWindowSize(width, height);
    initOpenGLState();
    if (fullscreen) SDL_ShowCursor(SDL_DISABLE);

    queryMaxAnisotropy();
    anisotropy = 0;
}

RendererOpenGL::~RendererOpenGL() {
    if (audioOpened) Mix_CloseAudio();
    SDL_Quit();
    textureList.clear();
}

void RendererOpenGL::queryMaxAnisotropy() {
    maxAnisotropy = 0;
    if (checkExtension("GL_EXT_texture_filter_anisotropic")) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        if (maxAnisotropy > ANISOTROPY_CAP) maxAnisotropy = ANISOTROPY_CAP;
    }
}

void RendererOpenGL::swapBuffers() { SDL_GL_SwapBuffers(); }

void RendererOpenGL::clearScreen(bool color, bool depth, bool stencil) {
    GLbitfield mask = 0;
    if (color) mask |= GL_COLOR_BUFFER_BIT;
    if (depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

void RendererOpenGL::drawXYCircle(float radius) {
    glBegin(GL_LINE_LOOP);
    for (float a = 0; a < 6.283184f; a += 0.01f) glVertex3f(std::sin(a) * radius, std::cos(a) * radius, 0.0f);
    glEnd();
}

void RendererOpenGL::drawPrimitives(PrimitiveType type, void* vertices, const int* layout, void* indices,
                                    int indexSize, int count) {
    // Integer arithmetic: the base may be null (an empty buffer, or offsets into
    // a bound vertex buffer).
    uintptr_t base = (uintptr_t)vertices;
    auto at = [base](int offset) { return (const void*)(base + (uintptr_t)offset); };
    GLsizei stride = layout[0];
    if (layout[1] == -1) {
        glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, at(layout[1]));
    }
    if (layout[2] == -1) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, at(layout[2]));
    }
    if (layout[3] == -1) {
        glDisableClientState(GL_NORMAL_ARRAY);
    } else {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, at(layout[3]));
    }
    if (!indices) {
        glDrawArrays(glMode(type), 0, count);
    } else {
        GLenum indexType = indexSize == 1   ? GL_UNSIGNED_BYTE
                           : indexSize == 2 ? GL_UNSIGNED_SHORT
                                            : GL_UNSIGNED_INT;
        if (indexSize == 1 || indexSize == 2 || indexSize == 4)
            glDrawElements(glMode(type), count, indexType, indices);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

SmartPtr<Texture> RendererOpenGL::createTexture(Image* image, const std::string& name) {
    SmartPtr<Texture> result;
    if (!image || !image->surface) {
        result = SmartPtr<Texture>(smartNew<TextureOpenGL>(this, name, 0, false, (int)GL_RGB));
        addTextureKey(WeakPtr<Texture>(result), name);
        return result;
    }
    GLenum format = GL_RGB;
    switch (image->getPixelFormat()) {
        case RGB:
            format = GL_RGB;
            break;
        case RGBA:
            format = GL_RGBA;
            break;
        case L:
            format = GL_LUMINANCE;
            break;
        case LA:
            format = GL_LUMINANCE_ALPHA;
            break;
        default:
            printf("RendererOpenGL::createTexture() error unknown pixel format!\n");
            break;
    }
    SDL_Surface* s = image->surface;
    glEnable(GL_TEXTURE_2D);
    // SDL pads each row to 4 bytes, which is OpenGL's default unpack alignment.
    unsigned int id = createTexture(0, s->w, s->h, (int)format, useMipMaps, s->pixels, true);
    glDisable(GL_TEXTURE_2D);
    result = SmartPtr<Texture>(smartNew<TextureOpenGL>(this, name, (int)id, useMipMaps, (int)format));
    addTextureKey(WeakPtr<Texture>(result), name);
    return result;
}

unsigned int RendererOpenGL::createTexture(unsigned int id, int width, int height, int format, bool mipmapped,
                                           void* pixels, bool generateId) {
    GLuint name = id;
    if (generateId) glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    int components = TextureOpenGL::bytesPerPixel(format);
    // A power-of-two picture goes to the card as it is, with its mip-maps made
    // below. Other sizes are first scaled to powers of two, as the oldest cards need.
    const bool powerOfTwo = nextPowerOfTwo(width) == (unsigned)width && nextPowerOfTwo(height) == (unsigned)height;
    if (!mipmapped) {
        if (powerOfTwo) {
            glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, (GLenum)format, GL_UNSIGNED_BYTE, pixels);
            return name;
        }
        unsigned int w = nextPowerOfTwo(width), h = nextPowerOfTwo(height);
        // Rows of the scaled copy follow the pack alignment, which is at most 4,
        // so 4 bytes per texel always leave room.
        std::vector<unsigned char> scratch((size_t)w * h * 4);
        gluScaleImage((GLenum)format, width, height, GL_UNSIGNED_BYTE, pixels, (GLint)w, (GLint)h,
                      GL_UNSIGNED_BYTE, scratch.data());
        glTexImage2D(GL_TEXTURE_2D, 0, format, (GLsizei)w, (GLsizei)h, 0, (GLenum)format, GL_UNSIGNED_BYTE,
                     scratch.data());
        return name;
    }
    if (anisotropy > 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    // The rows given to us follow the current unpack alignment; the levels
    // made below are packed tightly and go to the card with alignment 1.
    GLint align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    if (align < 1) align = 1;
    const size_t tight = (size_t)width * (size_t)components;
    const size_t stride = (tight + (size_t)align - 1) / (size_t)align * (size_t)align;
    if (powerOfTwo && width > 0 && height > 0) {
        // The levels are halved here, as GLU halves them, without GLU's slow
        // copies and without the shaders a driver builds to make them itself.
        glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, (GLenum)format, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<unsigned char> level;
        const unsigned char* from = (const unsigned char*)pixels;
        size_t fromStride = stride;
        int w = width, h = height;
        for (int k = 1; w > 1 || h > 1; ++k) {
            int nw = 0, nh = 0;
            // Read from the level before, which this assignment then frees.
            level = halvedLevel(from, w, h, components, fromStride, nw, nh);
            w = nw;
            h = nh;
            from = level.data();
            fromStride = (size_t)w * (size_t)components;
            glTexImage2D(GL_TEXTURE_2D, k, components, w, h, 0, (GLenum)format, GL_UNSIGNED_BYTE, from);
        }
    } else {
        // GLU uploads the levels it makes with the caller's unpack alignment
        // although it packs them tightly, so a level whose rows are not a
        // multiple of 4 bytes (1 or 2 texels wide, say) would be read past its
        // end: it gets tight rows and alignment 1.
        std::vector<unsigned char> packed(tight * (size_t)height);
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + (size_t)y * tight, (const unsigned char*)pixels + (size_t)y * stride, tight);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, (GLenum)format, GL_UNSIGNED_BYTE,
                          packed.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    return name;
}

Matrix4 RendererOpenGL::getMatrix(MatrixType type) {
    if (type == MODELVIEW_PROJECTION) return getMatrix(PROJECTION) * getMatrix(MODELVIEW);
    float m[16];
    glGetFloatv(type == PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX, m);
    return Matrix4(m).transpose();
}

void RendererOpenGL::setMatrix(MatrixType type, const Matrix4& m) {
    Matrix4 t = m.transpose();
    withMatrixMode(type, [&] { glLoadMatrixf(t.m); });
}

void RendererOpenGL::multMatrix(MatrixType type, const Matrix4& m) {
    Matrix4 t = m.transpose();
    withMatrixMode(type, [&] { glMultMatrixf(t.m); });
}

void RendererOpenGL::pushMatrix(MatrixType type) {
    withMatrixMode(type, [] { glPushMatrix(); });
}

void RendererOpenGL::popMatrix(MatrixType type) {
    withMatrixMode(type, [] { glPopMatrix(); });
}

void RendererOpenGL::setViewPort(const Vector2<float>& position, const Vector2<float>& size) {
    glViewport((GLint)std::lround(position.x), (GLint)std::lround(position.y), (GLsizei)std::lround(size.x),
               (GLsizei)std::lround(size.y));
}

void RendererOpenGL::getViewPort(Vector2<float>& position, Vector2<float>& size) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    position = Vector2<float>((float)vp[0], (float)vp[1]);
    size = Vector2<float>((float)vp[2], (float)vp[3]);
}

bool RendererOpenGL::checkExtension(const std::string& name) {
    if (name.empty() || hiddenExtensions.count(name)) return false;
    const char* all = (const char*)glGetString(GL_EXTENSIONS);
    if (!all) return false;
    const char* p = all;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if ((size_t)(end - p) == name.size() && std::strncmp(p, name.c_str(), name.size()) == 0) return true;
        p = end;
    }
    return false;
}

void RendererOpenGL::setAnisotropy(float value) {
    if (maxAnisotropy < 2) return;
    anisotropy = value < 2 ? 1.0f : std::fmin(value, maxAnisotropy);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (TextureOpenGL* t : textureList) {
        if (!t->mipmapped) continue;
        glBindTexture(GL_TEXTURE_2D, t->glId);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    if (anisotropy == 1.0f) anisotropy = 0;
}

void RendererOpenGL::cacheTextures() {
    // The copies are tightly packed: with the default alignment of 4 a texture
    // one or two texels wide would be written past its buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (TextureOpenGL* t : textureList) {
        delete[] t->pixels;
        t->pixels = nullptr;
        t->width = t->height = 0;
        // A texture without image has nothing to keep; it stays texture 0.
        if (!t->glId) continue;
        glBindTexture(GL_TEXTURE_2D, t->glId);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        t->width = w;
        t->height = h;
        size_t bytes = (size_t)w * (size_t)h * (size_t)TextureOpenGL::bytesPerPixel(t->format);
        t->pixels = new unsigned char[bytes ? bytes : 1];
        if (bytes) glGetTexImage(GL_TEXTURE_2D, 0, (GLenum)t->format, GL_UNSIGNED_BYTE, t->pixels);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void RendererOpenGL::restoreTextures() {
    // The saved copies are tightly packed; the scaler writes with the pack
    // alignment and the upload reads with the unpack one, so both are 1 here.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_TEXTURE_2D);
    for (TextureOpenGL* t : textureList) {
        if (!t->pixels || !t->glId || t->width <= 0 || t->height <= 0) {
            delete[] t->pixels;
            t->pixels = nullptr;
            t->glId = 0;
            continue;
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        t->glId = createTexture(name, t->width, t->height, t->format, t->mipmapped, t->pixels, false);
        delete[] t->pixels;
        t->pixels = nullptr;
    }
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void RendererOpenGL::deleteCachedTextures() {
    for (TextureOpenGL* t : textureList) {
        delete[] t->pixels;
        t->pixels = nullptr;
    }
}

void RendererOpenGL::recoverLostContext() {
    // The new context may offer a different maximum; it gets the same cap.
    queryMaxAnisotropy();
    if (maxAnisotropy < anisotropy) anisotropy = maxAnisotropy;
    restoreTextures();
    BasicModel::resendAllToCard();
}

void RendererOpenGL::useWindowSize(int width, int height) {
    if (SDL_Surface* screen = SDL_GetVideoSurface()) {
        width = screen->w;
        height = screen->h;
    }
    if (globalDevice()) globalDevice()->updateFakeSize(width, height);
    glViewport(0, 0, width, height);
    this->width = (float)width;
    this->height = (float)height;
}

void RendererOpenGL::resizeVideo(int width, int height, bool fullscreen) {
    printf("Attempting to set the video size to %d %d %s: ", width, height,
           fullscreen ? "fullscreen" : "not fullscreen");
    fflush(stdout);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, g_config.getInt("Video", "vsync") ? 1 : 0);
    cacheTextures();

    // If this name is gone after the mode change, so is every other texture.
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);

    if (!openVideoMode(width, height, fullscreen)) {
        printf("failed, trying 640x480window: ");
        fflush(stdout);
        width = 640;
        height = 480;
        fullscreen = false;
        if (!SDL_SetVideoMode(width, height, 32, videoFlags(false))) {
            printf("failed, quitting\n");
            fflush(stdout);
            messageBoxAndQuit("Error",
                              "Unable to reopen video. Please check your OpenGL compatible drivers.");
        }
    }
    printf("success.\n");
    fflush(stdout);
    useWindowSize(width, height);

    if (!glIsTexture(probe)) {
        recoverLostContext();
    } else {
        glDeleteTextures(1, &probe);
        deleteCachedTextures();
    }
    initOpenGLState();
}

}  // namespace Qor
