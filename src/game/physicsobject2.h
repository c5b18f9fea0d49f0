#pragma once
// One ODE rigid body kept in the level's plane. The game's types stay float;
// values are converted to ODE's double where they cross into it.
#include <ode/ode.h>

#include "vector2.h"

class PhysicsObject2 {
public:
    dBodyID body = nullptr;  // owned by the Player that created it

    PhysicsObject2() = default;
    explicit PhysicsObject2(dWorldID world);

    void setPos(const Qor::Vector2<float>& p);
    void setVel(const Qor::Vector2<float>& v);
    // Position, advanced by the velocity times lead (the drawing's leftover
    // tick time; the simulation passes 0).
    Qor::Vector2<float> getPos(float lead = 0) const;
    Qor::Vector2<float> getVel() const;
    // Rotation about z; getRot gives the angle wrapped into (-pi, pi].
    void setRot(float a);
    float getRot() const;
    void setRotVel(float w);
    float getRotVel() const;
    // Force at the centre of mass for the next world step.
    void addForce(const Qor::Vector2<float>& f);
    // Pulls the body back into the plane: z 0, rotation about z only, spin about z only.
    void restrictToZAxis();
};

// Euler angles of an ODE rotation matrix (3x4, row-major).
void get_euler(const dReal* R, double& x, double& y, double& z);
