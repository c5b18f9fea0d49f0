#pragma once
// One point object of a level: start, exit, coins, hazards, power-ups, gravity switches.
#include <cstdint>
#include <string>

namespace Qor {
class ReadFile;
class WriteFile;
}  // namespace Qor

class QuibObject {
public:
    float x;
    float y;
    uint8_t type;  // 0 to 17, named by getName
    uint8_t sub;   // stored and read back; nothing interprets it

    // Leaves every field unset, like the plain record it is.
    QuibObject() {}
    QuibObject(float x_, float y_, uint8_t type_, uint8_t sub_ = 0) : x(x_), y(y_), type(type_), sub(sub_) {}

    // Display name of a type; "UNUSED" for types outside 0..17.
    static const std::string& getName(int type);

    bool powerup() const;      // Thruster, Extender Beam, Shield, Magnifying Glass
    bool gravityDir() const;   // the four gravity arrows
    bool collectible() const;  // disappears when the ship touches it
    float radius() const;      // pick-up radius in level units

    // The 10-byte record of the level file: x, y (floats), type, sub.
    void load(Qor::ReadFile* file);
    void write(Qor::WriteFile* file) const;
};
