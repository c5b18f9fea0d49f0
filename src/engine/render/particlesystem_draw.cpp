// Drawing of ParticleSystem: one immediate-mode quad batch per system. Needs a
// current OpenGL context.
#include <GL/gl.h>

#include "particlesystem.h"

namespace Qor {

void ParticleSystem::draw() {
    if (texture) texture->bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    static const float texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Particle& p : particles) {
        if (p.life <= 0.0f) continue;
        Vector3 corners[4];
        float s = sizeCurve.eval(p.life);
        if (!quadCorners(p, drawMode, referenceVelocity, s, corners)) continue;
        glColor4f(redCurve.eval(p.life) * p.color.x, greenCurve.eval(p.life) * p.color.y,
                  blueCurve.eval(p.life) * p.color.z, alphaCurve.eval(p.life));
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(texCoords[i][0], texCoords[i][1]);
            glVertex3f(corners[i].x, corners[i].y, corners[i].z);
        }
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace Qor
