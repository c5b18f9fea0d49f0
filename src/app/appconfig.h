#pragma once
// Loading the program's configuration: "config.ini" from the current directory
// (the user data root) into g_config, a default registered for every setting the
// program knows, and the key bindings copied into their globals.
#include "globalconfig.h"
#include "keybindings.h"

extern const char* const CONFIG_FILE;  // "config.ini"
// The largest "config.ini" that is read. The program writes well under a
// kilobyte; a hand-edited file with comments stays far below this. A larger one
// is moved aside unread, as the other user files larger than their format are.
constexpr long CONFIG_MAX_FILE_SIZE = 1L << 20;

// Reads "config.ini" (a missing file leaves g_config as it is; one that is there
// but cannot be read is kept aside, as profiles are), registers every default,
// checks the sound settings, then loads the 21 bindings. A binding that is not
// one of the input's slots (0 .. Qor::Input::NUM_SLOTS - 1) takes its default,
// so no key query can reach outside the slot table; the file's text is kept as
// it was.
void loadConfig();
// Writes "config.ini" atomically; false when it was not written, as when an
// unreadable old file could not be kept aside.
bool saveConfig();

// The two halves of loadConfig after the file is read: the defaults of every
// setting (a value already there is kept), then the bindings from "Keys".
void registerConfigDefaults();
// Between the two: a volume outside 0..1 is clamped (one that is no number takes
// its default) and a negative sound mode takes its default, each with a line.
void checkSoundSettings();
void loadKeyBindings();

// The binding's value from g_config, or its default when that is out of range.
int bindingFromConfig(const KeyBinding& binding);
