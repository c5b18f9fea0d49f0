#pragma once
// The two folders the program works with. The user data root ("Vaultwing" in the
// documents folder) receives everything the program writes and is the current
// directory for the rest of the run; the program data root is the folder the
// program was started in, holding "data.dat" and "media/music/".

// Stores both roots and the replay folders in the global resource list, makes the
// user data root current and creates "lev", "lev/Named Replays",
// "unnamedreplays" and "lev/Custom Levels" under it (existing folders are left
// alone). Run once, right after createGlobalResources. The program cannot work
// without its user data root: when that folder cannot be made current, the
// process ends with a "Fatal Error" message naming it, on standard error and
// appended to "vaultwing/log.txt" of the state folder (getStateFolder), whose
// path the message gives when the line was written there.
void setupWorkingDir();
