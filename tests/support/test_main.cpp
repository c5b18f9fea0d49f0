// Test entry point shared by every test program: ODE must be initialised once
// per process before any world or geom exists.
#include <gtest/gtest.h>
#include <ode/ode.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    dInitODE2(0);
    int rc = RUN_ALL_TESTS();
    dCloseODE();
    return rc;
}
