#include "imagecheck.h"

#include <cstring>
#include <string>

#include "bytefields.h"

namespace {

unsigned char byteAt(const std::string& b, uint64_t at) { return static_cast<unsigned char>(b[at]); }

bool startsWith(const std::string& b, const char* magic, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

bool isTgaName(const std::string& ext) {
    return ext.size() == 3 && (ext[0] | 0x20) == 't' && (ext[1] | 0x20) == 'g' && (ext[2] | 0x20) == 'a';
}

std::string sizeProblem(int64_t width, int64_t height, int64_t maxPixels) {
    if (width < 1 || height < 1) return "the picture has no pixels";
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > maxPixels)
        return "the picture is " + std::to_string(width) + "x" + std::to_string(height) + ", larger than " +
               std::to_string(MAX_IMAGE_SIDE) + " a side or " + std::to_string(maxPixels) + " pixels";
    return std::string();
}

std::string pngProblem(const std::string& b, int64_t maxPixels) {
    const uint64_t size = b.size();
    // libpng reads chunk after chunk and never gives up on one that runs past
    // the end, so every chunk up to IEND must lie inside the file.
    uint64_t pos = 8, imageData = 0;
    int64_t width = 0, height = 0, bitsPerPixel = 0;
    bool header = false;
    for (;;) {
        if (pos + 12 > size) return "a PNG chunk runs past the end of the file";
        const uint64_t length = be32(b, pos);
        if (length > 0x7fffffffu || length > size - pos - 12) return "a PNG chunk runs past the end of the file";
        const std::string type = b.substr(pos + 4, 4);
        if (!header) {
            if (type != "IHDR" || length != 13) return "the PNG does not start with its header chunk";
            width = be32(b, pos + 8);
            height = be32(b, pos + 12);
            const int depth = byteAt(b, pos + 16), colour = byteAt(b, pos + 17);
            const int channels = colour == 0 || colour == 3 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
            if (channels == 0 || depth < 1 || depth > 16) return "the PNG header is damaged";
            bitsPerPixel = static_cast<int64_t>(depth) * channels;
            header = true;
            std::string why = sizeProblem(width, height, maxPixels);
            if (!why.empty()) return why;
        }
        if (type == "IDAT") imageData += length;
        if (type == "IEND") break;
        pos += 12 + length;
    }
    // Deflate packs at most 1032 bytes into one, so the compressed data bounds
    // how many pixels an honest file can hold.
    const int64_t rawBytes = width * height / 8 * bitsPerPixel;
    if (rawBytes > static_cast<int64_t>(imageData) * 1100 + 1100) return "the PNG holds fewer pixels than it declares";
    return std::string();
}

bool isStartOfFrame(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

std::string jpegProblem(const std::string& b, int64_t maxPixels) {
    const uint64_t size = b.size();
    uint64_t pos = 2;
    // The segments before the frame header must fit; the frame header gives the size.
    for (;;) {
        if (pos + 2 > size || byteAt(b, pos) != 0xFF) return "the JPEG has no frame header";
        while (pos + 1 < size && byteAt(b, pos + 1) == 0xFF) ++pos;  // fill bytes
        if (pos + 2 > size) return "the JPEG has no frame header";
        const int marker = byteAt(b, pos + 1);
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return "the JPEG has no frame header";
        if (pos + 2 > size) return "the JPEG has no frame header";
        const uint64_t length = be16(b, pos);
        if (length < 2 || length > size - pos) return "a JPEG segment runs past the end of the file";
        if (isStartOfFrame(marker)) {
            if (length < 8) return "the JPEG frame header is damaged";
            return sizeProblem(be16(b, pos + 5), be16(b, pos + 3), maxPixels);
        }
        pos += length;
    }
}

// Colour masks of a BMP whose pixels are read through them: SDL's converter
// takes each mask to be one run of bits inside the pixel, apart from the others,
// and runs off its tables on anything else.
std::string bmpMaskProblem(const std::string& b, int bits) {
    if (bits != 16 && bits != 32) return "the BMP colour masks are damaged";
    if (b.size() < 54 + 12) return "the BMP header is cut short";
    uint32_t seen = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = le32(b, 54 + 4 * i);
        if (mask == 0 || (mask & seen) != 0) return "the BMP colour masks are damaged";
        if (bits == 16 && (mask >> 16) != 0) return "the BMP colour masks are damaged";
        const uint32_t run = mask >> __builtin_ctz(mask);
        if ((run & (run + 1)) != 0) return "the BMP colour masks are damaged";
        seen |= mask;
    }
    return std::string();
}

std::string bmpProblem(const std::string& b, int64_t maxPixels) {
    const uint64_t size = b.size();
    if (size < 26) return "the BMP header is cut short";
    const uint64_t offset = le32(b, 10), headerSize = le32(b, 14);
    int64_t width, height;
    int bits, compression = 0;
    if (headerSize == 12) {
        width = le16(b, 18);
        height = le16(b, 20);
        bits = le16(b, 24);
    } else {
        if (headerSize < 40 || size < 54) return "the BMP header is cut short";
        width = static_cast<int32_t>(le32(b, 18));
        height = static_cast<int32_t>(le32(b, 22));
        if (height < 0) height = -height;  // rows stored top first
        bits = le16(b, 28);
        compression = static_cast<int>(le32(b, 30));
    }
    if (14 + headerSize > size) return "the BMP header is cut short";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "the BMP pixel size is damaged";
    std::string why;
    // SDL reads uncompressed rows (with or without colour masks) only.
    if (compression != 0 && compression != 3) return "the BMP is compressed";
    if (compression == 3) {
        why = bmpMaskProblem(b, bits);
        if (!why.empty()) return why;
    }
    why = sizeProblem(width, height, maxPixels);
    if (!why.empty()) return why;
    const int64_t rowBytes = (width * bits + 31) / 32 * 4;
    if (offset > size || rowBytes * height > static_cast<int64_t>(size - offset))
        return "the BMP holds fewer pixels than it declares";
    return std::string();
}

std::string tgaProblem(const std::string& b, int64_t maxPixels) {
    const uint64_t size = b.size();
    if (size < 18) return "the TGA header is cut short";
    const int idLength = byteAt(b, 0), mapType = byteAt(b, 1), type = byteAt(b, 2);
    const int mapLength = le16(b, 5), mapBits = byteAt(b, 7);
    const int64_t width = le16(b, 12), height = le16(b, 14);
    const int bits = byteAt(b, 16);
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return "the TGA image type is not one of the picture types";
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return "the TGA pixel size is damaged";
    std::string why = sizeProblem(width, height, maxPixels);
    if (!why.empty()) return why;
    const uint64_t data = 18 + idLength + (mapType ? static_cast<uint64_t>(mapLength) * ((mapBits + 7) / 8) : 0);
    if (data > size) return "the TGA header runs past the end of the file";
    const int64_t pixelBytes = (bits + 7) / 8, pixels = width * height;
    // Stored pixels take their full size; a run-length packet (a byte and one
    // pixel) covers at most 128 of them.
    const int64_t least = type >= 9 ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (least > static_cast<int64_t>(size - data)) return "the TGA holds fewer pixels than it declares";
    return std::string();
}

}  // namespace

std::string imageProblem(const std::string& bytes, const std::string& extension, int64_t maxPixels) {
    // SDL_image tries a TGA, which has no signature, only when asked for one by
    // name, and before it looks at the content.
    if (isTgaName(extension)) return tgaProblem(bytes, maxPixels);
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return pngProblem(bytes, maxPixels);
    if (startsWith(bytes, "\xFF\xD8", 2)) return jpegProblem(bytes, maxPixels);
    if (startsWith(bytes, "BM", 2)) return bmpProblem(bytes, maxPixels);
    return "not a PNG, JPEG, BMP or TGA picture";
}
