#pragma once
// Sound effects are plain PCM WAV files. The mixer's decoder allocates whatever a
// chunk header claims and converts any sample rate, so a damaged or hostile file
// could ask for gigabytes; variants are checked with this before decoding.
#include <string>

// True for "RIFF....WAVE" whose chunks up to and including "data" all fit the
// file, with a "fmt " chunk of uncompressed PCM (8 or 16 bits, 1 or 2 channels,
// 4000 to 192000 Hz) before the "data" chunk.
bool isPlainWav(const std::string& bytes);
