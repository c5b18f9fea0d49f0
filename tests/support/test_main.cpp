// Test entry point shared by every test program: ODE must be initialised once
// per process before any world or geom exists.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdlib>

// Mesa's software driver is unloaded when a test closes its window, taking its
// symbols with it; the few allocations it keeps until exit would then show up as
// anonymous leaks. Keeping it loaded lets the leak checker name (and the
// suppression file skip) them, while our own leaks are still reported.
static void pinSoftwareGLDriver() {
    if (!getenv("DISPLAY")) return;
    const char* paths[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"};
    for (const char* p : paths)
        if (dlopen(p, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) return;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pinSoftwareGLDriver();
    dInitODE2(0);
    int rc = RUN_ALL_TESTS();
    dCloseODE();
    return rc;
}
