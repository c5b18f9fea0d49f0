/*
 * Turns an encoded picture file into an SDL surface whose bytes and row order suit OpenGL.
 * loadFromFile runs decode and then prints whatever problem it handed back. decode reads the
 * bytes, has imageProblem check them before SDL_image sees them, chooses a pixel size, converts
 * only if the layout differs, and flips the rows. The result is left in the surface member, which
 * getPixelFormat reads.
 */
#include "image.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagecheck.h"
#include "utils.h"

namespace Qor {

namespace {

// An 8-bit picture whose palette holds only greys (R = G = B) loses nothing as
// one-channel luminance; any other palette would lose its colours.
bool hasGreyPalette(const SDL_Surface* s) {
    const SDL_Palette* pal = s->format->palette;
    // A surface without a palette has no colours to lose here, so it counts as grey.
    if (!pal) return true;
    for (int i = 0; i < pal->ncolors; ++i) {
        const SDL_Color& c = pal->colors[i];
        if (c.r != c.g || c.g != c.b) return false;
    }
    return true;
}

}  // namespace

// Goes through RGBA so that red, green and blue sit at known bytes; convert does not call back
// here for four bytes. Alpha is dropped. The caller owns the result and still owns decoded.
SDL_Surface* Image::luminanceOf(SDL_Surface* decoded) {
    SDL_Surface* wide = convert(decoded, 4);
    if (!wide) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurface(SDL_SWSURFACE, wide->w, wide->h, 8, 0xFF, 0xFF, 0xFF, 0);
    if (out && SDL_LockSurface(wide) == 0) {
        for (int y = 0; y < wide->h; ++y) {
            // Rows are stepped by pitch, since each surface may pad its rows differently.
            const Uint8* src = (const Uint8*)wide->pixels + (size_t)y * wide->pitch;
            Uint8* dst = (Uint8*)out->pixels + (size_t)y * out->pitch;
            // Weights summing to 256: a grey pixel keeps its exact value.
            for (int x = 0; x < wide->w; ++x, src += 4) dst[x] = (Uint8)((77 * src[0] + 150 * src[1] + 29 * src[2]) >> 8);
        }
        SDL_UnlockSurface(wide);
    }
    SDL_FreeSurface(wide);
    return out;
}

// -1 lets the picture decide. A coloured palette becomes 3 bytes, or 4 with a colour key, because
// transparency needs an alpha channel. Requests other than 1, 2 or 4 end as 3.
int Image::targetBytesPerPixel(const SDL_Surface* decoded, int bytesPerPixel) {
    int n = bytesPerPixel;
    if (n == -1) {
        n = decoded->format->BytesPerPixel;
        if (n == 1 && !hasGreyPalette(decoded)) n = (decoded->flags & SDL_SRCCOLORKEY) ? 4 : 3;
    }
    return (n == 1 || n == 2 || n == 4) ? n : 3;
}

namespace {

// Little-endian layouts that OpenGL reads as RGB, RGBA, LUMINANCE and
// LUMINANCE_ALPHA bytes. No palette, no colour key, surface alpha 0.
SDL_PixelFormat layoutFor(int bytesPerPixel) {
    SDL_PixelFormat fmt;
    // Zero also suits the loss fields, as each channel has its full 8 bits, and Rshift, as red is
    // the lowest byte.
    std::memset(&fmt, 0, sizeof(fmt));
    fmt.BytesPerPixel = (Uint8)bytesPerPixel;
    fmt.BitsPerPixel = (Uint8)(bytesPerPixel * 8);
    switch (bytesPerPixel) {
        case 1:
            fmt.Rmask = fmt.Gmask = fmt.Bmask = 0xFF;
            break;
        case 2:
            fmt.Rmask = fmt.Gmask = fmt.Bmask = 0x00FF;
            fmt.Amask = 0xFF00;
            fmt.Ashift = 8;
            break;
        case 4:
            fmt.Rmask = 0x000000FF;
            fmt.Gmask = 0x0000FF00;
            fmt.Bmask = 0x00FF0000;
            fmt.Amask = 0xFF000000;
            fmt.Gshift = 8;
            fmt.Bshift = 16;
            fmt.Ashift = 24;
            break;
        default:
            fmt.Rmask = 0x0000FF;
            fmt.Gmask = 0x00FF00;
            fmt.Bmask = 0xFF0000;
            fmt.Gshift = 8;
            fmt.Bshift = 16;
            break;
    }
    return fmt;
}

}  // namespace

SDL_Surface* Image::convert(SDL_Surface* decoded, int bytesPerPixel) {
    // SDL's converter reads past its tables when it narrows deeper pixels to
    // one byte, so luminance is taken here from the RGBA layout instead.
    if (bytesPerPixel == 1 && decoded->format->BytesPerPixel != 1) return luminanceOf(decoded);
    SDL_PixelFormat fmt = layoutFor(bytesPerPixel);
    return SDL_ConvertSurface(decoded, &fmt, SDL_SWSURFACE);
}

// Tells whether a decoded surface can be kept as it is, which saves a copy. Masks are compared as
// well as size, because BGR and RGB both take three bytes.
bool Image::hasLayout(const SDL_Surface* decoded, int bytesPerPixel) {
    // A one-byte picture reads through its palette, so it is always converted.
    if (bytesPerPixel < 2 || bytesPerPixel > 4) return false;
    const SDL_PixelFormat* f = decoded->format;
    const SDL_PixelFormat want = layoutFor(bytesPerPixel);
    // Rows rounded up to four bytes, OpenGL's default unpack alignment: 5 pixels of 3 bytes take
    // 15, padded to 16.
    const int paddedRow = (decoded->w * bytesPerPixel + 3) & ~3;
    return f->BytesPerPixel == bytesPerPixel && !f->palette && !(decoded->flags & SDL_SRCCOLORKEY) &&
           f->Rmask == want.Rmask && f->Gmask == want.Gmask && f->Bmask == want.Bmask && f->Amask == want.Amask &&
           decoded->pitch == paddedRow && decoded->pixels && !(decoded->flags & SDL_RLEACCEL);
}

// OpenGL takes the first row as the bottom one. Rows are swapped in place, padding included; with
// 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays. False means the row buffer could not
// be allocated and nothing was moved.
bool Image::flipRows(SDL_Surface* s) {
    // A picture without pixels has no rows to swap (and a null pixel pointer).
    if (s->h < 2 || s->pitch <= 0 || !s->pixels) return true;
    int pitch = s->pitch;
    unsigned char* row = (unsigned char*)std::malloc((size_t)pitch);
    if (!row) return false;
    unsigned char* pixels = (unsigned char*)s->pixels;
    for (int i = 0; i < s->h / 2; ++i) {
        unsigned char* a = pixels + (size_t)i * pitch;
        unsigned char* b = pixels + (size_t)(s->h - 1 - i) * pitch;
        std::memcpy(row, a, pitch);
        std::memcpy(a, b, pitch);
        std::memcpy(b, row, pitch);
    }
    std::free(row);
    return true;
}

bool Image::loadFromFile(ReadFile* file, const std::string& extension, int bytesPerPixel) {
    std::string problem;
    bool logProblem = false;
    const bool loaded = decode(file, extension, bytesPerPixel, problem, logProblem);
    reportProblem(problem, logProblem);
    return loaded;
}

void Image::reportProblem(const std::string& problem, bool logProblem) {
    if (problem.empty()) return;
    // The text goes through "%s", so a percent sign in it is printed as it stands.
    if (logProblem)
        printAndLog("%s", problem.c_str());
    else
        std::printf("%s\n", problem.c_str());
}

bool Image::decode(ReadFile* file, const std::string& extension, int bytesPerPixel, std::string& problem,
                   bool& logProblem) {
    surface = nullptr;
    problem.clear();
    // Problems are logged unless the decoder itself fails, which clears this below. A null file
    // leaves the problem empty, so nothing is reported.
    logProblem = true;
    if (!file) return false;
    // Counts from the current position, so a picture may start partway through the file.
    const int64_t size = (int64_t)file->getSize() - file->tell();
    // Checked before the buffer is allocated. The limit, 135266304 bytes, also fits an int, which
    // the casts below need.
    if (size > MAX_IMAGE_FILE_BYTES) {
        problem = "IMG_Load: the file is " + std::to_string((long long)size) + " bytes, more than a picture may have";
        return false;
    }
    // With nothing left to read the string is empty, and imageProblem refuses it.
    std::string bytes(size > 0 ? (size_t)size : 0, '\0');
    if (size > 0 && file->read(&bytes[0], (int)size) != (int)size) {
        problem = "IMG_Load: the file could not be read whole";
        return false;
    }
    const std::string unfit = imageProblem(bytes, extension);
    if (!unfit.empty()) {
        problem = "IMG_Load: " + unfit;
        return false;
    }
    // The stream reads straight from bytes, which must stay alive and unchanged until the stream
    // is freed.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
    SDL_Surface* decoded = nullptr;
    if (rw) {
        if (extension.empty()) {
            decoded = IMG_Load_RW(rw, 0);
        } else {
            // SDL_image takes the type as a non-const char pointer, hence a writable copy with its
            // own terminator.
            std::vector<char> type(extension.begin(), extension.end());
            type.push_back('\0');
            decoded = IMG_LoadTyped_RW(rw, 0, type.data());
        }
    }
    if (!decoded) {
        problem = std::string("IMG_Load: ") + IMG_GetError();
        logProblem = false;
        if (rw) SDL_FreeRW(rw);
        return false;
    }
    SDL_FreeRW(rw);
    // Most pictures decode straight into the layout wanted; copying those
    // would only cost time at start-up.
    const int bytesWanted = targetBytesPerPixel(decoded, bytesPerPixel);
    // One surface survives either way: the decoded one is kept, or it is freed once its converted
    // copy has been made.
    if (hasLayout(decoded, bytesWanted)) {
        surface = decoded;
    } else {
        surface = convert(decoded, bytesWanted);
        SDL_FreeSurface(decoded);
    }
    // A failed conversion still returns true, with surface null and the SDL error set, so the
    // return value alone does not promise a surface.
    if (!surface) {
        SDL_SetError("Surface is NULL");
        return true;
    }
    if (!flipRows(surface)) SDL_SetError("Not enough memory for image inversion");
    return true;
}

// Needs a non-null surface. The byte count alone decides, which works because decode leaves one of
// the layouts from layoutFor.
PixelFormat Image::getPixelFormat() const {
    switch (surface->format->BytesPerPixel) {
        case 4:
            return RGBA;
        case 3:
            return RGB;
        case 1:
            return L;
        case 2:
            return LA;
        default:
            return OTHER;
    }
}

}  // namespace Qor
