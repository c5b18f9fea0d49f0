/*
 * Runs the five texture recipes in turn; a failure does not stop later ones.
 */
#include "generators.h"
#include "recipes.h"

bool makeTextures(const std::string& root) {
    bool ok = makeSceneTextures(root);
    ok &= makeRockTextures(root);
    ok &= makeHudTextures(root);
    ok &= makeKeyTextures(root);
    ok &= makeFrontTextures(root);
    return ok;
}
