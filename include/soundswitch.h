#pragma once
// Set when the audio device cannot be opened; every sound and music call then does
// nothing. The renderer sets it at start-up.
extern bool disableAllSounds;
