/*
 * Menu sounds go to playMenuSound until another function is assigned.
 */
#include "frontendsound.h"

#include "soundregistry.h"

void (*frontendMenuSound)(int id, float volume) = playMenuSound;
