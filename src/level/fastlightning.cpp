/*
 * Builds bolts by repeatedly displacing the midpoints of a unit line, then stretches that line
 * between two points when drawing. The random pool is filled by setNumRandVars and moved on by
 * updateRandVars; setSubdivs sizes one bolt. updateDrawCache must follow a change of the pool
 * before it shows, because draw reads nothing but the cached points.
 */
#include "fastlightning.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qrandom.h"

std::vector<FastLightning::RandVar> FastLightning::randVars;

void FastLightning::setNumRandVars(int n) {
    printf("Fast lightning setting num rand vars to %d\n", n);
    randVars.resize(n);
    for (auto& v : randVars) {
        // A draw of 0 gives -1 and one of 32767 gives 1.
        v.value = 2.0f * Qor::qrand() / 32767.0f - 1.0f;
        bool negative = Qor::qrand() % 2 == 0;
        // The floor of 0.2 keeps an entry from standing still.
        float magnitude = 0.2f + 0.8f * Qor::qrand() / 32767.0f;
        v.speed = negative ? -magnitude : magnitude;
    }
}

void FastLightning::updateRandVars(float dt) {
    for (auto& v : randVars) {
        // At speed 1 a value crosses from -1 to 1 in 2/7 of a second, at 0.2 in about 1.4 seconds.
        v.value += v.speed * dt * 7.0f;
        if (v.value < -1.0f) {
            v.value = -1.0f;
            v.speed = std::fabs(v.speed);
        } else if (v.value > 1.0f) {
            v.value = 1.0f;
            v.speed = -std::fabs(v.speed);
        }
    }
}

void FastLightning::setSubdivs(int n) {
    subdivs = n;
    // Three subdivisions give 9 points. They all sit at the origin until updateDrawCache runs.
    points.assign(((size_t)1 << n) + 1, Qor::Vector3());
    start = (uint32_t)Qor::qrand();
}

void FastLightning::updateDrawCache() {
    if (points.size() < 2) return;
    // Restarting at the same place gives each point the same pool entries at every rebuild, so the
    // shape changes only as those values drift.
    cursor = start;
    points.front() = Qor::Vector3(0, 0, 0);
    points.back() = Qor::Vector3(1, 0, 0);
    subdivide(0, points.size() - 1);
}

void FastLightning::subdivide(size_t i, size_t j) {
    if (j <= i + 1) return;
    size_t m = (i + j) / 2;
    // The full span is displaced by up to 0.05 per axis, a half span by 0.03 and a quarter by
    // 0.02.
    float amplitude = std::min(0.1f, 0.04f * (float)(j - i) / (float)(points.size() - 1) + 0.01f);
    Qor::Vector3 mid = (points[i] + points[j]) * 0.5f;
    size_t r = randVars.size();
    // Without a pool there is nothing to displace by: the bolt stays straight
    // (and no index is taken modulo zero).
    if (r > 0) {
        // Takes three neighbouring entries and wraps round: with 5 entries and the cursor at 4
        // these are 4, 0 and 1, and the next midpoint starts at 2.
        size_t k0 = cursor % r, k1 = (k0 + 1) % r, k2 = (k1 + 1) % r;
        cursor = (uint32_t)(k2 + 1);
        mid += Qor::Vector3(randVars[k0].value, randVars[k1].value, randVars[k2].value) * amplitude;
    }
    // Must be stored before the two calls below, which both use it as an end point.
    points[m] = mid;
    subdivide(i, m);
    subdivide(m, j);
}

void FastLightning::draw(const Qor::Vector3& a, const Qor::Vector3& b) const {
    if (points.size() < 2) return;
    glPushMatrix();
    glTranslatef(a.x, a.y, a.z);
    glRotatef((float)(std::atan2(b.y - a.y, b.x - a.x) * 180.0 / 3.14159265358979), 0, 0, 1);
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    float root = std::sqrt(len);
    // Full length along x, sideways wriggle growing only with the square root.
    glScalef(len, root, root);
    // The rotation covers only the x, y plane, so the height difference is spread evenly over the
    // points. Dividing by root cancels the z scale above, and the last point lands at b.z.
    float rise = (b.z - a.z) / (float)(points.size() - 1) / root;
    glBegin(GL_LINE_STRIP);
    for (size_t k = 0; k < points.size(); ++k)
        glVertex3f(points[k].x, points[k].y, points[k].z + (float)k * rise);
    glEnd();
    glPopMatrix();
}
