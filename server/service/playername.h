#pragma once
// Player names as an online account holds them: the name the player GUID
// carries (at most 15 bytes, zero-padded, the online flag 1 in the last byte),
// made only of the characters the game's name entry takes and its font shows.
#include <string>

#include "md5hash.h"

// The characters the game lets a player type into a name.
extern const char* const PLAYER_NAME_CHARACTERS;

// The name of an online player's GUID; false when the GUID is not one the game
// builds for an online player with a name it can show.
bool onlinePlayerName(const MD5Hash& guid, std::string& name);
// The name with A-Z upper-cased: names that differ only in letter case share it.
std::string nameKey(const std::string& name);
