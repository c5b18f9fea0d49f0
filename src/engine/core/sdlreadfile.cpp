/*
 * Wraps a ReadFile as an SDL_RWops so that SDL can read from it. The pointer travels in
 * hidden.unknown.data1, and the seek and read callbacks get it back through streamOf. Closing does
 * not touch the ReadFile, which has to outlive the wrapper.
 */
#include "sdlreadfile.h"

#include <climits>

static Qor::ReadFile* streamOf(SDL_RWops* rw) {
    return static_cast<Qor::ReadFile*>(rw->hidden.unknown.data1);
}

static int ninja_rw_seek(SDL_RWops* rw, int offset, int whence) {
    Qor::ReadFile* f = streamOf(rw);
    // 64 bits, so that adding an offset to the position or size cannot overflow before the clamp.
    long long pos;
    switch (whence) {
        case 0: pos = offset; break;
        case 1: pos = (long long)f->tell() + offset; break;
        case 2: pos = (long long)f->getSize() + offset; break;
        default:
            SDL_SetError("Unknown value for 'whence'");
            return -1;
    }
    // Clamped to 0..size: decoders that find a stream's length by seeking to
    // its end must get the whole length.
    long long size = f->getSize();
    if (pos < 0) pos = 0;
    if (pos > size) pos = size;
    f->seek((int)pos, 0);
    return (int)pos;
}

static int ninja_rw_read(SDL_RWops* rw, void* ptr, int size, int maxnum) {
    if (size <= 0 || maxnum <= 0) return 0;
    long long want = (long long)size * maxnum;
    if (want > INT_MAX) return 0;
    Qor::ReadFile* f = streamOf(rw);
    long long left = (long long)f->getSize() - f->tell();
    if (left <= 0) return 0;
    // Asks for no more than is left, since a ReadFile such as MemoryReadFile refuses a request
    // past its end outright.
    int n = (int)(want < left ? want : left);
    int got = f->read(ptr, n);
    if (got <= 0) return 0;
    // SDL counts whole items: 10 bytes at size 4 return 2.
    return got / size;
}

static int ninja_rw_close(SDL_RWops*) { return 0; }

SDL_RWops* SDL_RWFromReadFile(Qor::ReadFile* f) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->seek = ninja_rw_seek;
    rw->read = ninja_rw_read;
    rw->write = nullptr;
    rw->close = ninja_rw_close;
    rw->hidden.unknown.data1 = f;
    return rw;
}
