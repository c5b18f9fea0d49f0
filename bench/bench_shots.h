#pragma once
// Screenshots of the benchmarked screens as binary PPM files, and the peak
// signal-to-noise ratio of two of them: the check that a faster frame still
// shows what the player saw before.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace bench {

// Below this two pictures differ visibly.
constexpr double MIN_PSNR_DB = 40.0;

// "level Zesty (rain)" -> "level-Zesty-rain.ppm".
inline std::string shotFileName(const std::string& screen) {
    std::string out;
    for (char c : screen) {
        if (std::isalnum((unsigned char)c)) out += c;
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out + ".ppm";
}

// `rgb` holds the rows bottom-up as OpenGL reads them; the file has them top-down.
inline bool writePpm(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    bool ok = true;
    for (int y = h - 1; y >= 0 && ok; --y) ok = std::fwrite(&rgb[(size_t)y * w * 3], 1, (size_t)w * 3, f) == (size_t)w * 3;
    return std::fclose(f) == 0 && ok;
}

// Reads what writePpm writes: "P6", width, height, 255, then the samples.
inline bool readPpm(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxValue = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxValue) == 3 && maxValue == 255 && w > 0 && h > 0 &&
              w <= 16384 && h <= 16384 && std::fgetc(f) != EOF;
    if (ok) {
        rgb.resize((size_t)w * h * 3);
        ok = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    }
    std::fclose(f);
    return ok;
}

// PSNR in dB over all samples; infinity for identical pictures. False, with
// `error` set, when a file cannot be read or the sizes differ.
inline bool ppmPsnr(const std::string& a, const std::string& b, double& psnr, std::string& error) {
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<unsigned char> pa, pb;
    if (!readPpm(a, wa, ha, pa)) return error = "cannot read " + a, false;
    if (!readPpm(b, wb, hb, pb)) return error = "cannot read " + b, false;
    if (wa != wb || ha != hb) return error = "sizes differ", false;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i) {
        const double d = (double)pa[i] - (double)pb[i];
        sum += d * d;
    }
    const double mse = sum / (double)pa.size();
    psnr = mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
    return true;
}

// The ".ppm" files of a folder, sorted.
inline std::vector<std::string> listShots(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".ppm") == 0) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace bench
