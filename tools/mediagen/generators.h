#pragma once
// The four kinds of media mediagen makes; each returns false after printing why.
#include <string>

bool makeTextures(const std::string& root);
bool makeSounds(const std::string& root);
bool makeMusic(const std::string& dir);
bool makeModels(const std::string& dir);

// Font post-processing (see fontcase.cpp); the descriptor is rewritten in place.
bool makeCapsFont(const std::string& fntPath);
bool makeSmallCapsFont(const std::string& fntPath, const std::string& smallFntPath);
