// The sound module defines the switch; this weak fallback lets programs that link
// the renderer without the sound module (tools, tests, benchmarks) still link.
#include "soundswitch.h"

__attribute__((weak)) bool disableAllSounds = false;
