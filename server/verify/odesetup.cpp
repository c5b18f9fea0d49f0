/*
 * Initialises ODE a single time; threads calling meanwhile wait for it.
 */
#include "odesetup.h"

#include <ode/ode.h>

#include <mutex>

void setUpOdeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { dInitODE2(0); });
}
