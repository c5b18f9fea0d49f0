#pragma once
// The ship's particle effects: the two exhaust plumes (ShipThrusterSystem), and
// the set-up and spawning of the fire burst and the sparks that the ship's
// drawing feeds each frame. Nothing here draws, so the effects can be driven
// and checked without a window.
#include "coneparticleemitter.h"
#include "levelaffecter.h"
#include "particlesystem.h"
#include "smartptr.h"
#include "vector2.h"
#include "vector3.h"

class QuibLevel;

// Two exhaust plumes from the ship's rear corners.
class ShipThrusterSystem : public Qor::ParticleSystem {
public:
    // Loads the texture (when a renderer exists), makes both emitters and the
    // level affecter and replaces the default curves with the exhaust curves.
    ShipThrusterSystem();

    // Puts the plumes at the rear corners of a ship at pos heading `heading`
    // (radians), carrying its velocity, and lets the level kill particles
    // that enter rock.
    void setShipData(const Qor::Vector2<float>& pos, const Qor::Vector2<float>& vel, float heading,
                     QuibLevel* level);

    Qor::SmartPtr<Qor::ConeParticleEmitter> exhaustEmitter1;  // heading - 2.6 rad
    Qor::SmartPtr<Qor::ConeParticleEmitter> exhaustEmitter2;  // heading + 2.6 rad
    Qor::SmartPtr<Qor::LevelAffecter> levelAffecter;
};

// Life curve of the burst and spark sizes: a spark pops up, grows a little and
// shrinks away as it dies.
void setSparkSizeCurve(Spline& curve);

// Nose burst when the beam is fired: one to three particles within a radian of
// the heading h, thrown from the nose of a ship at p moving at v. Stops early
// when the pool is full; returns how many were made.
int spawnBeamBurst(Qor::ParticleSystem& system, const Qor::Vector2<float>& p, const Qor::Vector2<float>& v,
                   float h);

// Sparks of a scrape (jittered around pos, life 0.6) or of a hard impact (at
// pos, life 0.4): `count` truncated, each thrown along dir at 0.3 to 1.0 of its
// length with a little sideways noise. Stops early when the pool is full;
// returns how many were made.
int spawnScrapeSparks(Qor::ParticleSystem& system, float count, const Qor::Vector3& pos,
                      const Qor::Vector3& dir);
int spawnImpactSparks(Qor::ParticleSystem& system, float count, const Qor::Vector3& pos,
                      const Qor::Vector3& dir);
