#pragma once
// The readable text form of a level that tools/levelc compiles into ".quib"
// files and prints them back as (see tools/README.md for the format).
#include <string>

class QuibLevel;

// Replaces the polygons and objects of `level` with those described by `text`.
// On failure `error` holds "line N: what is wrong" and `level` is unchanged.
bool parseLevelText(const std::string& text, QuibLevel& level, std::string& error);

// The polygons and objects of `level` as text that parseLevelText reads back
// to the same values (floats are written with enough digits to round-trip).
std::string levelToText(const QuibLevel& level);
