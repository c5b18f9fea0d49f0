/*
 * Sorts objects into names, groups and radii by type number, and moves them to and from a level
 * file. These share one numbering, and load and write share one field order, so change them
 * together.
 */
#include "quibobject.h"

#include <vector>

#include "readfile.h"
#include "writefile.h"

namespace {

// Must match the number of entries in names.
const int kTypeCount = 18;

}  // namespace

const std::string& QuibObject::getName(int type) {
    // Built once and kept, so the returned reference stays valid.
    static const std::vector<std::string> names = {
        "UNUSED",           "Exit",          "Coin",       "Spike Ball",   "Start",         "Mega Health",
        "Black Hole",       "White Hole",    "Cupcake",    "Thruster",     "Extender Beam", "Shield",
        "Magnifying Glass", "Gravity Right", "Gravity Up", "Gravity Left", "Gravity Down",  "Gravity Off"};
    if (type < 0 || type >= kTypeCount) return names[0];
    return names[type];
}

bool QuibObject::powerup() const { return type >= 9 && type <= 12; }

bool QuibObject::gravityDir() const { return type >= 13 && type <= 16; }

bool QuibObject::collectible() const {
    // 17 (Gravity Off) is collected too, though gravityDir covers only 13 to 16.
    return type == 2 || type == 5 || type == 8 || (type >= 9 && type <= 17);
}

float QuibObject::radius() const {
    switch (type) {
        case 5:
            return 0.13f;
        case 11:
            return 0.12f;
        case 12:
            return 0.11f;
        default:
            return 0.1f;
    }
}

void QuibObject::load(Qor::ReadFile* file) {
    // The default constructor sets nothing, so a short read would otherwise leave garbage.
    x = 0;
    y = 0;
    file->read(&x, 4);
    file->read(&y, 4);
    // A byte past the end reads as 0; the caller sees the failed stream.
    type = 0;
    sub = 0;
    file->read(&type, 1);
    file->read(&sub, 1);
}

void QuibObject::write(Qor::WriteFile* file) const {
    float fx = x, fy = y;
    uint8_t t = type, s = sub;
    file->write(&fx, 4);
    file->write(&fy, 4);
    file->write(&t, 1);
    file->write(&s, 1);
}
