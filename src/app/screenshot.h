#pragma once
// The F8 screenshots: numbered BMP files in "Screenshots" under the user data root.
#include <string>

// The first free name among <userDataRoot>/Screenshots/screenshot.bmp,
// screenshot2.bmp ... screenshot99.bmp; "" when all 99 exist. Touches nothing.
std::string nextScreenshotPath(const std::string& userDataRoot);

// Creates the folder when missing and saves the frame buffer under the first free
// name (atomically). False when every name is taken or the file could not be written.
bool takeScreenshot(const std::string& userDataRoot);
