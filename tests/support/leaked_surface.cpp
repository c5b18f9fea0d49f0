// Leaks one SDL surface on purpose. Run by the test "leak_rules_catch_a_surface"
// under the test environment's leak rules (scripts/test-env.sh), which must
// report it: a rule that skips every allocation made inside SDL would hide the
// surfaces our image loading, 2-D drawing and window icon make.
#include <SDL.h>

int main() {
    SDL_Surface* leaked = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 32, 0, 0, 0, 0);
    return leaked ? 0 : 1;
}
