#pragma once
// Contacts between the ship's physics sphere and level edges.
#include <ode/ode.h>

#include <vector>

#include "vector2.h"

// One contact of the ship's sphere with one level edge.
struct ContactData {
    Qor::Vector2<float> pos;         // foot of the perpendicular, or the edge's end point
    Qor::Vector2<float> normal;      // unit, from the level towards the sphere centre
    Qor::Vector2<float> lineNormal;  // the edge's own unit normal (its front side)
    bool corner = false;             // set for a contact with an edge's end point
};

// What the ship hands to the level for one physics step.
struct ContactSearchInfo {
    dGeomID geom = nullptr;             // the ship's sphere: position x, y and radius are read
    std::vector<ContactData> contacts;  // receives the contacts; emptied by the caller
};
