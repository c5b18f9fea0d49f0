#include "runpath.h"

#include <cstring>

RunPath::RunPath(const MD5Hash& level) {
    bytes.reserve(1024);
    bytes.insert(bytes.end(), level.digest, level.digest + sizeof level.digest);
}

void RunPath::addInt(int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

void RunPath::addFloat(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    addInt(bits);
}

void RunPath::addStateOn(int tick, const PlayerState& s) {
    addInt(tick);
    addFloat(s.position.x);
    addFloat(s.position.y);
    addFloat(s.velocity.x);
    addFloat(s.velocity.y);
    addFloat(s.rotation);
    addFloat(s.rotationVelocity);
}

void RunPath::addState(int tick, const PlayerState& ship) {
    bytes.push_back('S');
    addStateOn(tick, ship);
}

void RunPath::addWin(int tick, const PlayerState& ship) {
    bytes.push_back('W');
    addStateOn(tick, ship);
}

MD5Hash RunPath::digest() const {
    MD5Hash h;
    h.setPlainText(bytes.data(), static_cast<int>(bytes.size()));
    return h;
}
