// Letter-case variants of the bitmap fonts fontgen makes:
//   caps:      lower-case letters reuse the capitals' glyphs;
//   smallcaps: lower-case letters get the capitals of a second, smaller
//              rendering, whose page is stacked under the first one.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generators.h"
#include "imagefiles.h"

namespace {

// A font description as text, with the numbers the merging needs read out of its common line.
// Lines that need no change go back out as they came in.
struct Fnt {
    std::vector<std::string> lines;  // every line, char lines included
    int lineHeight = 0, base = 0, scaleW = 0, scaleH = 0;
};

// Drops the first word, the line's kind, and splits the others at their first '='. It breaks at
// every space, so a quoted value containing one would be cut; the callers here pass only char and
// common lines.
std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> f;
    std::istringstream in(line);
    std::string tok;
    in >> tok;
    while (in >> tok) {
        size_t eq = tok.find('=');
        if (eq != std::string::npos) f[tok.substr(0, eq)] = tok.substr(eq + 1);
    }
    return f;
}

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::string(p).size(), p) == 0; }

bool readFnt(const std::string& path, Fnt& fnt) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Windows line ends would otherwise stay in the kept lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (startsWith(line, "common ")) {
            auto f = fields(line);
            fnt.lineHeight = std::atoi(f["lineHeight"].c_str());
            fnt.base = std::atoi(f["base"].c_str());
            fnt.scaleW = std::atoi(f["scaleW"].c_str());
            fnt.scaleH = std::atoi(f["scaleH"].c_str());
        }
        fnt.lines.push_back(line);
    }
    // A file without a common line that gives a positive page size counts as unreadable.
    return fnt.scaleW > 0 && fnt.scaleH > 0;
}

// The space in the prefix keeps the "chars" count line out. The -1 lies outside both letter
// ranges, so callers treat such lines as no letter.
int charId(const std::string& line) {
    if (!startsWith(line, "char ")) return -1;
    return std::atoi(fields(line)["id"].c_str());
}

// Takes the map by value, so setting the id leaves the caller's copy alone. Fields missing from
// the map are skipped, and those not in the order list are dropped.
std::string charLine(std::map<std::string, std::string> f, int id) {
    static const char* const order[] = {"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page", "chnl"};
    f["id"] = std::to_string(id);
    std::string s = "char";
    for (const char* k : order)
        if (f.count(k)) s += std::string(" ") + k + "=" + f[k];
    return s;
}

bool writeFnt(const std::string& path, const Fnt& fnt) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : fnt.lines) out << l << "\n";
    return (bool)out;
}

// "a/big.fnt" gives "a/big_00.png", so the font's single page must lie beside it under that name.
std::string pagePath(const std::string& fntPath) { return fntPath.substr(0, fntPath.rfind('.')) + "_00.png"; }

bool readPage(const std::string& path, Canvas& c) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    // Asking for this format makes libpng convert whatever the file holds to four 8-bit channels,
    // which the indexing by 4 below relies on.
    img.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return false;
    c = Canvas((int)img.width, (int)img.height);
    for (size_t i = 0; i < c.px.size(); ++i)
        c.px[i] = Rgba(px[i * 4] / 255.0f, px[i * 4 + 1] / 255.0f, px[i * 4 + 2] / 255.0f, px[i * 4 + 3] / 255.0f);
    return true;
}

// The smallest power of two not below v: 300 gives 512, 256 stays 256.
int pow2(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

}  // namespace

// Rewrites the description in place and leaves the page alone: a lower-case id, 32 above its
// capital, points at the capital's own rectangle with the same metrics. A lower-case letter whose
// capital is absent disappears from the font.
bool makeCapsFont(const std::string& fntPath) {
    Fnt fnt;
    if (!readFnt(fntPath, fnt)) return false;
    std::map<int, std::string> caps;
    std::vector<std::string> kept;
    for (const std::string& l : fnt.lines) {
        int id = charId(l);
        if (id >= 'A' && id <= 'Z') caps[id] = l;
        if (id >= 'a' && id <= 'z') continue;  // replaced below
        kept.push_back(l);
    }
    for (int id = 'a'; id <= 'z'; ++id)
        if (caps.count(id - 32)) kept.push_back(charLine(fields(caps[id - 32]), id));
    fnt.lines = kept;
    return writeFnt(fntPath, fnt);
}

// Reads all four files before writing anything, so a failed read leaves the big font as it was.
// The result replaces the big font's description and page; the small font's files are only read.
bool makeSmallCapsFont(const std::string& fntPath, const std::string& smallPath) {
    Fnt big, small;
    Canvas bigPage(1, 1), smallPage(1, 1);
    if (!readFnt(fntPath, big) || !readFnt(smallPath, small) || !readPage(pagePath(fntPath), bigPage) ||
        !readPage(pagePath(smallPath), smallPage))
        return false;
    // Page heights of 256 and 128 add up to 384 and make a page 512 high.
    int W = pow2(std::max(big.scaleW, small.scaleW)), H = pow2(big.scaleH + small.scaleH);
    // Drawing onto fully transparent pixels takes over the source's colour and alpha unchanged,
    // and whatever no glyph covers stays transparent white.
    Canvas page(W, H, Rgba(1, 1, 1, 0));
    page.draw(bigPage, 0, 0);
    page.draw(smallPage, 0, big.scaleH);
    std::vector<std::string> kept;
    for (const std::string& l : big.lines) {
        int id = charId(l);
        if (id >= 'a' && id <= 'z') continue;
        // Rebuilt because the page has grown: readers scale glyph positions by these sizes.
        if (startsWith(l, "common ")) {
            auto f = fields(l);
            f["scaleW"] = std::to_string(W);
            f["scaleH"] = std::to_string(H);
            kept.push_back("common lineHeight=" + f["lineHeight"] + " base=" + f["base"] + " scaleW=" + f["scaleW"] +
                           " scaleH=" + f["scaleH"] + " pages=1 packed=0");
            continue;
        }
        kept.push_back(l);
    }
    for (const std::string& l : small.lines) {
        int id = charId(l);
        if (id < 'A' || id > 'Z') continue;
        auto f = fields(l);
        // Both pages start at column 0, so only y moves, by the height of the first page. The
        // offset below makes up for the differing baselines: bases of 30 and 22 push the small
        // glyph down by 8.
        f["y"] = std::to_string(std::atoi(f["y"].c_str()) + big.scaleH);
        // Sit the small capitals on the big font's baseline.
        f["yoffset"] = std::to_string(std::atoi(f["yoffset"].c_str()) + big.base - small.base);
        kept.push_back(charLine(f, id + 32));
    }
    big.lines = kept;
    // The page is written only once the description has been.
    return writeFnt(fntPath, big) && writePng(pagePath(fntPath), page, PngKind::RGBA);
}
