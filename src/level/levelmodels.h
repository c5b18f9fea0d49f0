#pragma once
// The object and prop models the level draws. They belong to the program's
// shared resources; whoever loads those registers them here, and the level
// renderer and the prop patches read them from here. Until then nothing is
// registered and only the wire squares of model-less objects are drawn.
#include <vector>

#include "basicmodel.h"

struct LevelModels {
    Qor::BasicModel* exit = nullptr;
    Qor::BasicModel* exitBlinkers = nullptr;
    Qor::BasicModel* coin = nullptr;
    Qor::BasicModel* killer = nullptr;
    Qor::BasicModel* start = nullptr;
    Qor::BasicModel* megaHealth = nullptr;
    Qor::BasicModel* megaHealthPlasma = nullptr;
    Qor::BasicModel* muffin = nullptr;
    Qor::BasicModel* propeller = nullptr;
    Qor::BasicModel* ultralong = nullptr;
    Qor::BasicModel* shield = nullptr;
    Qor::BasicModel* zoomout = nullptr;
    Qor::BasicModel* arrow = nullptr;
    Qor::BasicModel* noGrav = nullptr;
    // Scenery props; entries from firstSpecialProp on are the rare special ones.
    std::vector<Qor::BasicModel>* props = nullptr;
    int firstSpecialProp = 6;
};

// Registers the models (not owned; they must outlive their use). Null unregisters.
void setLevelModels(const LevelModels* models);
// The registered models, or null.
const LevelModels* levelModels();
