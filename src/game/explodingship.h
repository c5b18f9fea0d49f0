#pragma once
// The ship's death: its sixteen debris models fly apart as boxes in an ODE world
// of their own, tumble, bounce off the level's walls and off each other, and
// clatter. One explosion serves the whole run (globalExplodingShip()).
#include <ode/ode.h>

#include <map>
#include <vector>

#include "basicmodel.h"
#include "vector2.h"
#include "vector3.h"

class QuibLevel;

struct ShipPiece {
    Qor::BasicModel* model = nullptr;  // not owned
    dBodyID body = nullptr;
    dGeomID geom = nullptr;
    Qor::Vector3 centre;  // where the piece sat in the whole ship
};

class ExplodingShip {
public:
    // Simulation step limit and impact-sound spacing.
    static constexpr float MAX_STEP = 1.0f / 90.0f;
    static constexpr float SOUND_SPACING_MS = 500;
    // Side of the box given to a debris model that has no vertices.
    static constexpr float EMPTY_PIECE_SIDE = 0.01f;

    // No pieces, no mesh data, no level mesh.
    ExplodingShip();
    // Releases the world with its bodies, the space with its geometries, the
    // contact group and the mesh data. The run's explosion is never destroyed.
    ~ExplodingShip();
    ExplodingShip(const ExplodingShip&) = delete;
    ExplodingShip& operator=(const ExplodingShip&) = delete;

    // Builds the world, space, contact group, mesh data and one piece per debris
    // model of the resource list (centred and uploaded again). Once.
    void buildTrimeshes();
    // The same over given models; `upload` sends the centred models to the
    // graphics card (headless callers pass false). Once.
    void buildTrimeshes(std::vector<Qor::BasicModel>& models, bool upload);
    bool built() const { return world != nullptr; }

    // The walls the pieces bounce off; a and b are handed to the mesh builder,
    // which ignores them. The level must outlive the mesh.
    void setLevel(QuibLevel& level, const Qor::Vector2<float>& a, const Qor::Vector2<float>& b);
    // Starts at the ship's position, velocity and rotation; extra has no effect.
    void reset(const Qor::Vector2<float>& pos, const Qor::Vector2<float>& vel, float rot, float extra);
    // Advances dt seconds in steps of at most 1/90 s under the given gravity.
    void update(const Qor::Vector2<float>& gravity, float dt, bool soundsOn);
    void draw();

    // Near callback work for one pair of geometries.
    void collide(dGeomID o1, dGeomID o2);

    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contactGroup = nullptr;
    std::vector<ShipPiece> pieces;
    dTriMeshDataID meshData = nullptr;
    dGeomID levelMesh = nullptr;
    QuibLevel* level = nullptr;  // not owned

    // Steps run by the last update (for tests and benchmarks).
    int lastStepCount = 0;
};

// Time of the last impact sound per geometry, milliseconds.
struct SoundTimer {
    float time = 0;
};

extern std::map<dGeomID, SoundTimer> soundTimer;
extern bool soundOn;
extern float loudest_sound_this_frame;
extern Qor::Vector3 soundPos;

// The run's one explosion. The resource list's loading builds it
// (buildTrimeshes) once the debris models are loaded.
ExplodingShip& globalExplodingShip();

// The clock of the impact sounds, milliseconds; the device's by default.
// Replaceable so the sound spacing can be tested.
extern unsigned (*explosionClock)();
