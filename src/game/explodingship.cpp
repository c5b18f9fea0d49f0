// The ship's explosion: debris boxes in their own ODE world, bouncing off the
// level's wall mesh and off each other, with one impact sound per update.
#include "explodingship.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "device.h"
#include "objectsoundsink.h"
#include "qrandom.h"
#include "quiblevel.h"
#include "resourcelist.h"
#include "soundregistry.h"

std::map<dGeomID, SoundTimer> soundTimer;
bool soundOn = true;
// Scratch shared by update and collide: update clears it, collide raises it together with
// soundPos, and update plays the result.
float loudest_sound_this_frame = 0;
Qor::Vector3 soundPos;

namespace {

// Stiffness the game was tuned on (the single-precision builds' default).
const dReal WORLD_CFM = 1e-5;
const dReal SURFACE_LAYER = 0.001;
const int MAX_CONTACTS = 4;
const float BOX_SCALE = 0.4f;
const dReal PIECE_DENSITY = 1;
const dReal PIECE_RADIUS = 0.03;
const dReal PIECE_MASS = 0.1;
const float SPREAD = 1.2f;

unsigned deviceClock() {
    Qor::Device* device = Qor::globalDevice();
    return device ? device->getTime() : 0;
}

void nearCallback(void* data, dGeomID o1, dGeomID o2) { static_cast<ExplodingShip*>(data)->collide(o1, o2); }

float random01() { return static_cast<float>(Qor::qrand()) / static_cast<float>(Qor::QRAND_MAX); }

// The level mesh has no body; a null body counts as standing still.
Qor::Vector3 bodyVelocity(dBodyID body) {
    if (!body) return Qor::Vector3(0, 0, 0);
    const dReal* v = dBodyGetLinearVel(body);
    return Qor::Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

Qor::Vector3 bodyPosition(dBodyID body) {
    const dReal* p = dBodyGetPosition(body);
    return Qor::Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

}  // namespace

unsigned (*explosionClock)() = deviceClock;

ExplodingShip::ExplodingShip() = default;

ExplodingShip::~ExplodingShip() {
    if (!world) return;
    // The contact joints go before the world they act in, and the mesh data after the space, whose
    // level mesh still refers to it.
    dJointGroupDestroy(contactGroup);
    dSpaceDestroy(space);  // with the boxes and the level mesh in it
    dGeomTriMeshDataDestroy(meshData);
    dWorldDestroy(world);  // with the bodies
}

void ExplodingShip::buildTrimeshes() {
    ResourceList* resources = globalResources();
    if (!resources) return;
    buildTrimeshes(resources->brokenShipParts, true);
}

void ExplodingShip::buildTrimeshes(std::vector<Qor::BasicModel>& models, bool upload) {
    // A second run would centre already centred models and lose their places in the ship. The
    // pieces keep pointers into the models' vector, so it must neither grow nor go away
    // afterwards.
    if (world) return;
    world = dWorldCreate();
    space = dSimpleSpaceCreate(nullptr);
    contactGroup = dJointGroupCreate(0);
    dWorldSetContactSurfaceLayer(world, SURFACE_LAYER);
    dWorldSetCFM(world, WORLD_CFM);
    meshData = dGeomTriMeshDataCreate();

    pieces.resize(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        ShipPiece& piece = pieces[i];
        Qor::BasicModel& model = models[i];
        piece.model = &model;
        piece.body = dBodyCreate(world);
        piece.centre = model.calcCenter();
        // Moves the model's centre to the origin, so it turns about its body; the kept centre lets
        // reset put it back in place. The upload has to follow, to carry the moved vertices.
        model.offsetVerts(-piece.centre);
        if (upload) model.sendToCard();
        Qor::Vector3 side(EMPTY_PIECE_SIDE, EMPTY_PIECE_SIDE, EMPTY_PIECE_SIDE);
        // A missing debris model loads empty; its "bounding box" would be
        // inside out, and a box with negative sides stops ODE.
        if (!model.vertices.empty()) {
            Qor::Vector3 min, max;
            model.calcBoundingBox(min, max);
            side = (max - min) * BOX_SCALE;
        }
        piece.geom = dCreateBox(space, side.x, side.y, side.z);
        dBodySetPosition(piece.body, 0, 0, 0);
        dGeomSetBody(piece.geom, piece.body);
        dMass mass;
        dMassSetZero(&mass);
        dMassSetSphere(&mass, PIECE_DENSITY, PIECE_RADIUS);
        // Scales the sphere's mass to 0.1 and its inertia along with it, so the density drops out
        // and each piece resists turning alike, whatever its box size.
        dMassAdjust(&mass, PIECE_MASS);
        dBodySetMass(piece.body, &mass);
    }
}

// Needs buildTrimeshes first; before that, or for a level without polygons, the level is noted but
// there are no walls.
void ExplodingShip::setLevel(QuibLevel& newLevel, const Qor::Vector2<float>& a, const Qor::Vector2<float>& b) {
    printf("Exploding ship Set level!!!\n");
    if (levelMesh) {
        // Must go before the mesh data it refers to is filled again.
        dGeomDestroy(levelMesh);
        levelMesh = nullptr;
    }
    level = &newLevel;
    if (!space || newLevel.polygons.empty()) return;
    newLevel.fillTriMeshODE(meshData, a, b);
    levelMesh = dCreateTriMesh(space, meshData, nullptr, nullptr, nullptr);
}

void ExplodingShip::reset(const Qor::Vector2<float>& pos, const Qor::Vector2<float>& vel, float rot, float extra) {
    (void)extra;
    printf("Exploding ship reset!!!\n");
    soundTimer.clear();

    dQuaternion q;
    dQFromAxisAndAngle(q, 0, 0, 1, rot);
    const float speed = vel.length();
    // A ship at speed 1 gives factors from 1.3 to 1.6; the upper end is held at 2.
    const float low = speed + 0.3f;
    const float high = std::min(speed + 0.6f, 2.0f);
    const float c = std::cos(rot), s = std::sin(rot);

    for (ShipPiece& piece : pieces) {
        // Turns the piece's place by the ship's rotation and moves it out by a fifth: centre (1,
        // 0) at a quarter turn starts at (0, 1.2).
        const Qor::Vector2<float> o(
            (piece.centre.x * c - piece.centre.y * s) * SPREAD, (piece.centre.x * s + piece.centre.y * c) * SPREAD);
        const float factor = low + (high - low) * random01();
        dBodySetPosition(piece.body, pos.x + o.x, pos.y + o.y, SPREAD * piece.centre.z);
        dBodySetQuaternion(piece.body, q);
        dBodySetLinearVel(piece.body, o.x * factor + vel.x, o.y * factor + vel.y, 0);
        // Drawn before the call, as C++ leaves the evaluation order of arguments open. A draw of
        // 0.5 means no spin, the ends 0.8 either way.
        const float r1 = random01(), r2 = random01(), r3 = random01();
        dBodySetAngularVel(piece.body, 1.6f * r3 - 0.8f, 1.6f * r2 - 0.8f, 1.6f * r1 - 0.8f);
    }
}

void ExplodingShip::update(const Qor::Vector2<float>& gravity, float dt, bool soundsOn) {
    lastStepCount = 0;
    // Written this way round, the test turns away a NaN as well as zero and negative times.
    if (!(dt > 0) || !world) return;
    soundOn = soundsOn;
    loudest_sound_this_frame = 0;
    dWorldSetGravity(world, gravity.x, gravity.y, 0);
    // 0.025 s takes three steps: two of 1/90 s and a last one of about 0.0028 s. The old contact
    // joints are emptied first, since they hold for a single step.
    while (dt > 0) {
        dJointGroupEmpty(contactGroup);
        dSpaceCollide(space, this, nearCallback);
        dWorldStep(world, std::min(dt, MAX_STEP));
        dt -= MAX_STEP;
        ++lastStepCount;
    }
    if (loudest_sound_this_frame != 0)
        objectSoundSink().playAt(SOUND_SHIPPART, loudest_sound_this_frame, soundPos);
}

void ExplodingShip::collide(dGeomID o1, dGeomID o2) {
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;

    dContact contacts[MAX_CONTACTS];
    std::memset(contacts, 0, sizeof contacts);
    for (dContact& c : contacts) {
        c.surface.mode = dContactBounce | dContactSoftCFM;
        c.surface.mu = 0.5;
        c.surface.mu2 = 0;
        c.surface.bounce = 0.6;
        c.surface.bounce_vel = 0.1;
        c.surface.soft_cfm = 0.01;
    }
    // The geoms sit inside larger dContact records, so the stride is that of the whole record.
    const int n = dCollide(o1, o2, MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
    const float now = static_cast<float>(explosionClock());
    for (int i = 0; i < n; ++i) {
        if (soundOn) {
            SoundTimer& t1 = soundTimer[o1];
            SoundTimer& t2 = soundTimer[o2];
            // One quiet side is enough: at 1000 ms, last times of 400 and 800 let it through, 600
            // and 800 do not. Both are then stamped, so further contacts of this pair in the same
            // step stay silent.
            if (now - t1.time > SOUND_SPACING_MS || now - t2.time > SOUND_SPACING_MS) {
                t1.time = now;
                t2.time = now;
                // A relative speed below 0.05 gives 0 and stays silent; 2.05 gives 0.2, and from
                // 10.05 it is full.
                float strength = ((bodyVelocity(b1) - bodyVelocity(b2)).length() - 0.05f) * 0.1f;
                strength = std::max(0.0f, std::min(1.0f, strength));
                if (strength > loudest_sound_this_frame) {
                    loudest_sound_this_frame = strength;
                    soundPos = bodyPosition(b1 ? b1 : b2);
                }
            }
        }
        dJointID joint = dJointCreateContact(world, contactGroup, &contacts[i]);
        // A null body ties the joint to the fixed world, which is how pieces rebound from the
        // walls.
        dJointAttach(joint, b1, b2);
    }
}

ExplodingShip& globalExplodingShip() {
    // Lives for the whole run: destroying it at exit would come after ODE closed.
    static ExplodingShip* explosion = new ExplodingShip;
    return *explosion;
}
