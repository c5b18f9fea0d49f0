/*
 * Probes the disk for the first unused screenshot name and saves the frame buffer under it. The
 * search restarts at 1 for each shot, so a gap left by a deleted file is filled first.
 */
#include "screenshot.h"

#include <GL/gl.h>

#include "draw2d.h"
#include "utils.h"

std::string nextScreenshotPath(const std::string& userDataRoot) {
    for (int n = 1; n <= 99; ++n) {
        const std::string suffix = n == 1 ? std::string() : std::to_string(n);
        const std::string path = userDataRoot + "/Screenshots/screenshot" + suffix + ".bmp";
        if (!fileExists(path)) return path;
    }
    return std::string();
}

bool takeScreenshot(const std::string& userDataRoot) {
    createDirectory(userDataRoot + "/Screenshots");
    const std::string path = nextScreenshotPath(userDataRoot);
    if (path.empty()) return false;
    glFinish();
    glFlush();
    return glBufferToBMP(path);
}
