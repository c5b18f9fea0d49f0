#pragma once
// The program's main function: start-up, the loading screen, the frame loop and
// the orderly exit. Returns the process's exit code (0, also when the window is
// closed during loading); a missing data package ends the process with 1.
int vaultwingMain();
