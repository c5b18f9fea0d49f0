#pragma once
// Shared helpers for the texture recipes.
#include <functional>
#include <string>

#include "canvas.h"
#include "imagefiles.h"
#include "noise.h"

// u, v run 0..1 across and down through pixel centres.
Canvas shade(int w, int h, const std::function<Rgba(float u, float v)>& f);
// Signed distance to a rounded rectangle centred on (cx, cy) with half sizes
// (hw, hh) and corner radius r; negative inside.
float sdRoundRect(float x, float y, float cx, float cy, float hw, float hh, float r);
Rgba hsv(float h, float s, float v, float a = 1);
Rgba scaleRgb(const Rgba& c, float k);

// Every recipe writes one file below the media root and reports success.
bool saveJpg(const std::string& root, const std::string& name, const Canvas& c);
bool savePng(const std::string& root, const std::string& name, const Canvas& c, PngKind kind);
bool saveTga(const std::string& root, const std::string& name, const Canvas& c);

bool makeSceneTextures(const std::string& root);
bool makeRockTextures(const std::string& root);
bool makeHudTextures(const std::string& root);
bool makeKeyTextures(const std::string& root);
bool makeFrontTextures(const std::string& root);
