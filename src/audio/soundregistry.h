#pragma once
// The sound calls every part of the game uses. Sounds are registered under small
// ids in the resource list's two tables: object sounds (keyed by the level-object
// type that causes them; 993-999 are the ship's and the game's own) and menu
// sounds. An id that is not registered is ignored. While disableAllSounds is set
// every call returns at once.
#include "vector3.h"

// Object-sound ids the game plays that no object type causes.
enum ObjectSoundId {
    SOUND_ZOOMIN = 993,
    SOUND_LEVELCOMPLETE = 994,
    SOUND_SHIPPART = 995,
    SOUND_EXPLOSION = 996,
    SOUND_TETHERIX = 997,
    SOUND_HIT = 998,
    SOUND_PROPULSION = 999,
};

// The four directional gravity objects share the "Gravity Off" sound, so callers
// pass the type of the object that was touched.
void playObjectSound(int id, float volume);
void playObjectSound(int id, float volume, const Qor::Vector3& position);
void stopObjectSound(int id);
void updateObjectSoundPosition(int id, const Qor::Vector3& position);
// Fades out every object sound, in ascending id order.
void stopObjectSounds();
void playMenuSound(int id, float volume);
