/*
 * Packs a float canvas into bytes and writes it as PNG, JPEG or TGA. Each writer works alone: it
 * opens the file, sets up the header, then fills one reused row buffer through toByte and passes
 * it row by row to libpng, libjpeg or fwrite. On success the result is that of the closing fclose,
 * which flushes what stdio still holds, so a disk error noticed only then still gives false.
 */
#include "imagefiles.h"

#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

// Rounds to the nearest step after clamping, so values outside 0..1 cannot wrap round: 0.5 gives
// 127.5, which lround takes to 128.
static unsigned char toByte(float v) { return (unsigned char)std::lround(clamp01(v) * 255.0f); }

bool writePng(const std::string& path, const Canvas& c, PngKind kind) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a failing png call further down ends in this
    // branch, which frees both structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "png error writing %s\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    int type = kind == PngKind::RGB ? PNG_COLOR_TYPE_RGB
               : kind == PngKind::RGBA ? PNG_COLOR_TYPE_RGBA
                                       : PNG_COLOR_TYPE_GRAY_ALPHA;
    // Must agree with the colour type above, because libpng reads width times channels bytes from
    // each row.
    int channels = kind == PngKind::RGB ? 3 : kind == PngKind::RGBA ? 4 : 2;
    png_set_IHDR(png, info, c.w, c.h, 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    std::vector<unsigned char> row((size_t)c.w * channels);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            const Rgba& p = c.at(x, y);
            unsigned char* o = &row[(size_t)x * channels];
            if (kind == PngKind::GreyAlpha) {
                // The weights add up to 1, so white stays at 255.
                o[0] = toByte(0.299f * p.r + 0.587f * p.g + 0.114f * p.b);
                o[1] = toByte(p.a);
            } else {
                o[0] = toByte(p.r);
                o[1] = toByte(p.g);
                o[2] = toByte(p.b);
                if (channels == 4) o[3] = toByte(p.a);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool writeJpeg(const std::string& path, const Canvas& c, int quality) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = c.w;
    cinfo.image_height = c.h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; the quality comes after, since the defaults load
    // their own tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row((size_t)c.w * 3);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            const Rgba& p = c.at(x, y);
            row[x * 3] = toByte(p.r);
            row[x * 3 + 1] = toByte(p.g);
            row[x * 3 + 2] = toByte(p.b);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

// Width and height each get two header bytes, low byte first, so neither may exceed 65535: 300 is
// stored as 44, 1.
bool writeTga(const std::string& path, const Canvas& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    unsigned char header[18] = {0};
    header[2] = 2;  // uncompressed true colour
    header[12] = c.w & 255;
    header[13] = c.w >> 8;
    header[14] = c.h & 255;
    header[15] = c.h >> 8;
    header[16] = 32;
    header[17] = 8;  // 8 alpha bits, origin bottom-left
    std::fwrite(header, 1, 18, f);
    std::vector<unsigned char> row((size_t)c.w * 4);
    for (int y = c.h - 1; y >= 0; --y) {
        for (int x = 0; x < c.w; ++x) {
            const Rgba& p = c.at(x, y);
            // TGA keeps its pixels in blue, green, red, alpha order.
            row[x * 4] = toByte(p.b);
            row[x * 4 + 1] = toByte(p.g);
            row[x * 4 + 2] = toByte(p.r);
            row[x * 4 + 3] = toByte(p.a);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}
