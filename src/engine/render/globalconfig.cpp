// The configuration object belongs to the application shell; it lives here until
// the shell's own sources define it, because the renderer reads it at start-up.
#include "globalconfig.h"

Qor::INIParse g_config;
