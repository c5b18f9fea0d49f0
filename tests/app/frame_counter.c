/* Preloaded into the program the end-to-end tests start: counts the frames it
 * shows (each buffer swap) and, when the program ends in order, prints how
 * many and over how long, so that a test can tell the frame rate it ran at
 * ("frame counter: N frames in S s"). Plain C without the sanitizers: it is
 * loaded beside the program's own runtime, not built into it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static unsigned long frames;
static double firstSeconds, lastSeconds;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void SDL_GL_SwapBuffers(void) {
    static void (*swap)(void);
    if (!swap) swap = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    if (swap) swap();
    /* Only the program's main thread draws. */
    lastSeconds = now();
    if (frames++ == 0) firstSeconds = lastSeconds;
}

__attribute__((destructor)) static void report(void) {
    if (frames > 1)
        fprintf(stderr, "frame counter: %lu frames in %.3f s\n", frames - 1, lastSeconds - firstSeconds);
}
