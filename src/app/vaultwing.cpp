// The program's main function: start-up in its fixed order, the loading screen
// that builds every screen object, the frame loop and the orderly exit.
#include "vaultwing.h"

#include <SDL/SDL_net.h>
#include <ode/ode.h>

#include "loadingscreen.h"
#include "programstart.h"

namespace {

int run() {
    Qor::SmartPtr<Qor::Device> device = startEngine();

    ScreenObjects objects;
    Shell shell(objects.screens());
    {
        LoadingScreen loading;
        loading.begin();
        for (int k = 0; k < LoadingScreen::NUM_STEPS; ++k) {
            // Closing the window while loading ends the run without saving.
            if (!loading.step(k)) return 0;
            loadStep(k, objects, shell);
        }
        loading.end();
    }
    startMenus();

    // The shell's state starts afresh, now with every screen object in place.
    shell = Shell(objects.screens());
    SDLNet_Init();
    device->resetFrameLength();

    while (shell.frame()) {
    }
    orderlyExit();
    return 0;
}

}  // namespace

int vaultwingMain() {
    dInitODE2(0);
    const int rc = run();
    dCloseODE();
    return rc;
}
