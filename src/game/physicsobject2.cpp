/*
 * Wraps one ODE body as a flat object: setters write zero for the z parts, and getters drop z and
 * narrow to float. Angles go in as a rotation about z and come back through get_euler. A world
 * step can tilt the body, so restrictToZAxis projects the pose back into the plane.
 */
#include "physicsobject2.h"

#include <cmath>

// Copies share this handle and nothing here destroys it; the body goes with its world.
PhysicsObject2::PhysicsObject2(dWorldID world) : body(dBodyCreate(world)) {}

void PhysicsObject2::setPos(const Qor::Vector2<float>& p) { dBodySetPosition(body, p.x, p.y, 0); }

void PhysicsObject2::setVel(const Qor::Vector2<float>& v) { dBodySetLinearVel(body, v.x, v.y, 0); }

Qor::Vector2<float> PhysicsObject2::getPos(float lead) const {
    const dReal* p = dBodyGetPosition(body);
    Qor::Vector2<float> r(static_cast<float>(p[0]), static_cast<float>(p[1]));
    if (lead != 0) r += getVel() * lead;
    return r;
}

Qor::Vector2<float> PhysicsObject2::getVel() const {
    const dReal* v = dBodyGetLinearVel(body);
    return Qor::Vector2<float>(static_cast<float>(v[0]), static_cast<float>(v[1]));
}

void PhysicsObject2::setRot(float a) {
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, a);
    dBodySetRotation(body, R);
}

// ODE stores a 3x3 rotation as rows of four; element (r, c) sits at 4r + c.
void get_euler(const dReal* R, double& x, double& y, double& z) {
    auto m = [R](int r, int c) { return static_cast<double>(R[4 * r + c]); };
    double s = m(0, 2);
    if (s > -0.9999999 && s < 0.9999999) {
        // Keeps c at about 0.0045 or more, so the divisions below stay finite.
        if (s < -0.99999) s = -0.99999;
        if (s > 0.99999) s = 0.99999;
        y = -std::asin(s);
        const double c = std::cos(y);
        x = std::atan2(m(1, 2) / c, m(2, 2) / c);
        z = std::atan2(m(0, 1) / c, m(0, 0) / c);
    } else {
        // Near a quarter turn about y, x and z turn about one axis, so x takes it all.
        z = 0;
        y = -std::atan2(m(0, 2), 0.0);
        x = std::atan2(-m(2, 1), m(1, 1));
    }
}

float PhysicsObject2::getRot() const {
    double x, y, z;
    get_euler(dBodyGetRotation(body), x, y, z);
    // Element (0, 1) is -sin, so a heading of pi/2 gives z = -pi/2 and needs the sign flipped.
    return static_cast<float>(-z);
}

void PhysicsObject2::setRotVel(float w) { dBodySetAngularVel(body, 0, 0, w); }

float PhysicsObject2::getRotVel() const { return static_cast<float>(dBodyGetAngularVel(body)[2]); }

void PhysicsObject2::addForce(const Qor::Vector2<float>& f) { dBodyAddForce(body, f.x, f.y, 0); }

void PhysicsObject2::restrictToZAxis() {
    const dReal* p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0], p[1], 0);

    const dReal* q = dBodyGetQuaternion(body);
    const dReal w = q[0], qz = q[3];
    // Dropping the x and y parts shortens the quaternion; dividing by n restores unit length.
    const dReal n = std::sqrt(w * w + qz * qz);
    dQuaternion flat = {w / n, 0, 0, qz / n};
    dBodySetQuaternion(body, flat);

    const dReal* av = dBodyGetAngularVel(body);
    dBodySetAngularVel(body, 0, 0, av[2]);
}
