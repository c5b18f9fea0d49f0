// The object and menu sound tables of the resource list and the free functions
// the game and the menus play them through.
#include "soundregistry.h"

#include <cstdint>

#include "multisound.h"
#include "quibobject.h"
#include "resourcelist.h"
#include "tetherixsound.h"

// The beam effect is the ship's, a layer above this one. Referenced weakly so
// that programs without the ship (tools, tests) still link; the beam sound then
// plays without it.
extern void tetherix_effect(int channel, void* stream, int length, void* userData) __attribute__((weak));

namespace {

struct ObjectSoundRow {
    int id;
    const char* name;
    int repeatPolicy;
    bool loop;
};

// In the order of registration; 995 (debris) is registered with the menu sounds.
const ObjectSoundRow OBJECT_SOUNDS[] = {
    {2, "coin", MultiSound::REPEAT_RESTART, false},
    {17, "gravity", MultiSound::REPEAT_RESTART, false},
    {5, "health", MultiSound::REPEAT_RESTART, false},
    {9, "propeller", MultiSound::REPEAT_RESTART, false},
    {11, "shield", MultiSound::REPEAT_RESTART, false},
    {10, "ultralong", MultiSound::REPEAT_RESTART, false},
    {8, "yummy", MultiSound::REPEAT_RESTART, false},
    {12, "zoomout", MultiSound::REPEAT_RESTART, false},
    {SOUND_PROPULSION, "propulsion", MultiSound::REPEAT_SINGLE, true},
    {SOUND_HIT, "hit", MultiSound::REPEAT_UNLIMITED, false},
    {SOUND_TETHERIX, "tetherix", MultiSound::REPEAT_SINGLE, true},
    {SOUND_EXPLOSION, "explosion", MultiSound::REPEAT_RESTART, false},
    {SOUND_LEVELCOMPLETE, "levelcomplete", MultiSound::REPEAT_RESTART, false},
    {SOUND_ZOOMIN, "zoomin", MultiSound::REPEAT_RESTART, false},
};

// The gravity arrows (object types 13 to 16) sound like "Gravity Off" (17).
int mapObjectId(int id) {
    if (id < 0 || id > UINT8_MAX) return id;
    QuibObject scratch;
    scratch.type = static_cast<uint8_t>(id);
    return scratch.gravityDir() ? 17 : id;
}

MultiSound* findSound(std::map<int, MultiSound>& table, int id) {
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

MultiSound* objectSound(int id) {
    if (disableAllSounds || !globalResources()) return nullptr;
    return findSound(globalResources()->objectSounds, mapObjectId(id));
}

}  // namespace

void ResourceList::registerSounds() {
    struct MenuRow {
        int id;
        const char* name;
        int repeatPolicy;
    };
    const MenuRow menu[] = {
        {0, "menu_move", MultiSound::REPEAT_RESTART},
        {1, "menu_enter", MultiSound::REPEAT_RESTART},
        {3, "falling_letter", 2},
        {2, "level_menu_move", MultiSound::REPEAT_RESTART},
    };
    for (const MenuRow& r : menu) {
        MultiSound& s = menuSounds[r.id];
        s.load(r.name, "", r.repeatPolicy, false, &s);
    }
    MultiSound& debris = objectSounds[SOUND_SHIPPART];
    debris.load("shippart", "", 4, false, &debris);
    reloadSounds(true);
}

void ResourceList::reloadSounds(bool normalSet) {
    const std::string set = normalSet ? "normal/" : "goofy/";
    for (const ObjectSoundRow& r : OBJECT_SOUNDS) {
        MultiSound& s = objectSounds[r.id];
        s.load(r.name, set, r.repeatPolicy, r.loop, &s);
    }
    if (tetherix_effect) objectSounds[SOUND_TETHERIX].registerEffect(tetherix_effect);
}

void playObjectSound(int id, float volume) {
    if (MultiSound* s = objectSound(id)) s->play(volume);
}

void playObjectSound(int id, float volume, const Qor::Vector3& position) {
    if (MultiSound* s = objectSound(id)) s->play(volume, position);
}

void stopObjectSound(int id) {
    if (MultiSound* s = objectSound(id)) s->stop();
}

void updateObjectSoundPosition(int id, const Qor::Vector3& position) {
    if (MultiSound* s = objectSound(id)) s->updatePosition(position);
}

void stopObjectSounds() {
    if (disableAllSounds || !globalResources()) return;
    for (auto& entry : globalResources()->objectSounds) entry.second.stop();
}

void playMenuSound(int id, float volume) {
    if (disableAllSounds || !globalResources()) return;
    if (MultiSound* s = findSound(globalResources()->menuSounds, id)) s->play(volume);
}
