/*
 * Converts one key tick between its file bytes, its fields and a PlayerState. It takes 5 bytes in
 * the file, or 29 with the full state. Loading tests the bounds through toState, the same
 * conversion that playback uses.
 */
#include "replaytick.h"

#include <cmath>

#include "quiblimits.h"
#include "recordio.h"

// A ship may swing and fall a little past its level's outermost vertex.
static_assert(PlayerState::MAX_POSITION >= 2 * QuibLimits::MAX_COORDINATE, "no room beyond the level bound");

PlayerState ReplayTick::toState(bool withPhysics) const {
    PlayerState s;
    s.keyBits = keystate;
    s.hasPhysics = withPhysics ? 1 : 0;
    s.position = pos;
    s.velocity = vel;
    s.rotation = rot;
    s.rotationVelocity = rotVel;
    return s;
}

void ReplayTick::save(Qor::WriteFile& file) const {
    records::writeInt(file, tickNum);
    // Buttons 0x05 with a full state give 0x85; the mask keeps the buttons out of bit 7.
    uint8_t flags = static_cast<uint8_t>((keystate & 0x7f) | (fullData ? FULL_DATA_BIT : 0));
    file.write(&flags, 1);
    if (!fullData) return;
    records::writeFloat(file, pos.x);
    records::writeFloat(file, pos.y);
    records::writeFloat(file, vel.x);
    records::writeFloat(file, vel.y);
    records::writeFloat(file, rot);
    records::writeFloat(file, rotVel);
}

bool ReplayTick::load(Qor::ReadFile& file) {
    uint8_t flags = 0;
    if (!records::readInt(file, tickNum) || file.read(&flags, 1) != 1) return false;
    keystate = flags & 0x7f;
    fullData = (flags & FULL_DATA_BIT) != 0;
    if (!fullData) return true;
    float v[6];
    for (float& x : v)
        if (!records::readFloat(file, x)) return false;
    // Runs only after all six floats are read, so that a dropped state still leaves the reader at
    // the next key tick and the file's length adds up.
    for (float x : v) {
        if (!std::isfinite(x)) {
            fullData = false;
            return true;
        }
    }
    pos = Qor::Vector2<float>(v[0], v[1]);
    vel = Qor::Vector2<float>(v[2], v[3]);
    rot = v[4];
    rotVel = v[5];
    // No ship gets there: the file was made to harm whoever plays it.
    return toState(true).physicsInBounds();
}
