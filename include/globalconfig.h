#pragma once
// The program's configuration ("config.ini"), loaded with defaults by the
// application shell before the device is created and written back at exit.
#include "iniparse.h"

extern Qor::INIParse g_config;
