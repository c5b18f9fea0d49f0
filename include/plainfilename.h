#pragma once
// Names that come from outside (typed by the player, sent by a server) and are
// joined to a folder must stay one file in that folder.
#include <string>

// One path component naming a file: not empty, not "." or "..", and no
// separator ('/' or '\') or control character in it.
bool isPlainFileName(const std::string& name);
