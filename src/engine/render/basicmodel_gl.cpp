// Uploading and drawing of BasicModel: everything here needs a current OpenGL
// context.
#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "basicmodel.h"
#include "rendereropengl.h"

namespace Qor {

// The four pointers are either all set or all null, which is why the rest of the code tests
// glGenBuffersARB alone.
PFNGLGENBUFFERSARBPROC BasicModel::glGenBuffersARB = nullptr;
PFNGLBINDBUFFERARBPROC BasicModel::glBindBufferARB = nullptr;
PFNGLBUFFERDATAARBPROC BasicModel::glBufferDataARB = nullptr;
PFNGLDELETEBUFFERSARBPROC BasicModel::glDeleteBuffersARB = nullptr;

bool BasicModel::fetchBufferEntryPoints() {
    // Cleared first, so that a failed fetch leaves no pointers from an earlier context behind.
    glGenBuffersARB = nullptr;
    glBindBufferARB = nullptr;
    glBufferDataARB = nullptr;
    glDeleteBuffersARB = nullptr;
    // The extension has to be checked as well, because a non-null address alone does not prove
    // that the context supports the call.
    if (!RendererOpenGL::checkExtension("GL_ARB_vertex_buffer_object")) return false;
    PFNGLGENBUFFERSARBPROC gen = (PFNGLGENBUFFERSARBPROC)SDL_GL_GetProcAddress("glGenBuffersARB");
    PFNGLBINDBUFFERARBPROC bind = (PFNGLBINDBUFFERARBPROC)SDL_GL_GetProcAddress("glBindBufferARB");
    PFNGLBUFFERDATAARBPROC data = (PFNGLBUFFERDATAARBPROC)SDL_GL_GetProcAddress("glBufferDataARB");
    PFNGLDELETEBUFFERSARBPROC del = (PFNGLDELETEBUFFERSARBPROC)SDL_GL_GetProcAddress("glDeleteBuffersARB");
    // Half a set would send draws through a null pointer: use buffers only with all four.
    if (!gen || !bind || !data || !del) return false;
    glGenBuffersARB = gen;
    glBindBufferARB = bind;
    glBufferDataARB = data;
    glDeleteBuffersARB = del;
    return true;
}

// Overwrites the fourth colour byte read from the file with the model's alpha: 0.5 gives 127.5,
// stored as 127.
void BasicModel::Material::bind(float alpha) {
    float a = alpha * 255.0f;
    // Written as a negation so that NaN also lands on 0. The range is settled before the cast
    // because converting an out-of-range float to unsigned char is undefined.
    if (!(a > 0.0f))
        colour[3] = 0;
    else if (a >= 255.0f)
        colour[3] = 255;
    else
        colour[3] = (unsigned char)a;
    glColor4ubv(colour);
    if (texture) {
        glEnable(GL_TEXTURE_2D);
        texture->bind();
    } else {
        // Otherwise an untextured material would be drawn with the texture of the one before it.
        glDisable(GL_TEXTURE_2D);
    }
}

// Only vertices go into the buffer; the face indices stay in the model's own memory. The model
// must therefore keep its face lists for as long as it is drawn from the buffer.
void BasicModel::sendToCard() {
    if (vertices.empty()) return;
    if (glGenBuffersARB) {
        printf("send to card with vbos\n");
        GLuint buffer = 0;
        glGenBuffersARB(1, &buffer);
        vbo = buffer;
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, (GLsizeiptrARB)(vertices.size() * sizeof(Vertex)),
                        vertices.data(), GL_STATIC_DRAW_ARB);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    } else {
        printf("send to card with display lists\n");
        displayList = glGenLists(1);
        glNewList(displayList, GL_COMPILE);
        // Compiling the list reads the arrays now, so it holds its own copy of the geometry, with
        // material colours and alpha as they are at this moment. Later changes show only after
        // another sendToCard.
        draw();
        glEndList();
    }
    fflush(stdout);
}

void BasicModel::resendAllToCard() {
    // Has to come before the loop, since sendToCard chooses between buffers and display lists by
    // these pointers.
    fetchBufferEntryPoints();
    for (BasicModel* m : allModels) m->sendToCard();
}

// Texture coordinates at +0, normals at +8, positions at +20 of each 32-byte
// record; `base` is the vertex memory, or 0 for offsets into the bound buffer
// (hence integer arithmetic: offsets from a null pointer are not pointers).
void BasicModel::setArrayPointers(const char* base) {
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(b));
    glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(b + 8));
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(b + 20));
}

static void enableArrays() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // With a colour array enabled, the single colour set by Material::bind would not apply.
    glDisableClientState(GL_COLOR_ARRAY);
}

static void disableArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

static void drawList(const BasicModel::FaceList& fl) {
    // The indices are read from client memory, so no element array buffer may be bound, or GL
    // would take the pointer for an offset. Twelve faces give 36 indices.
    glDrawElements(GL_TRIANGLES, (GLsizei)(fl.faces.size() * 3), GL_UNSIGNED_INT, fl.faces.data());
}

// Without materials, or with an index outside them, a list is drawn in whatever colour and texture
// are current.
void BasicModel::drawFaceLists(bool withMaterials) {
    for (const FaceList& fl : faceLists) {
        if (withMaterials && fl.material >= 0 && (size_t)fl.material < materials.size())
            materials[(size_t)fl.material].bind(alpha);
        drawList(fl);
    }
}

void BasicModel::draw() {
    if (vertices.empty()) return;
    enableArrays();
    // These are real addresses, so no array buffer may be bound here.
    setArrayPointers(reinterpret_cast<const char*>(vertices.data()));
    drawFaceLists(true);
    disableArrays();
}

void BasicModel::drawNoMaterial() {
    if (vertices.empty()) return;
    enableArrays();
    setArrayPointers(reinterpret_cast<const char*>(vertices.data()));
    drawFaceLists(false);
    disableArrays();
}

void BasicModel::drawFromCard() {
    if (vertices.empty()) return;
    // A model that never got a buffer draws its list (list 0 draws nothing).
    if (!glGenBuffersARB || vbo == 0) {
        glCallList(displayList);
        return;
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo);
    enableArrays();
    setArrayPointers(nullptr);
    // The pointers set above remember the buffer that was bound at that time, so the binding can
    // be dropped after drawing without touching them.
    drawFaceLists(true);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    disableArrays();
}

// Saves setup when the same model is drawn repeatedly: the arrays stay enabled and keep pointing
// into its buffer between calls. End a run with disableAllStates before other code draws or
// changes the arrays, because a matching modelID is taken as proof that the setup still holds.
void BasicModel::drawFromCardFast() {
    if (vertices.empty()) return;
    if (!glGenBuffersARB || vbo == 0) {
        glCallList(displayList);
        lastDrawnModelID = modelID;
        return;
    }
    bool fresh = lastDrawnModelID != modelID;
    if (fresh) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        enableArrays();
        setArrayPointers(nullptr);
    }
    if (faceLists.size() == 1) {
        const FaceList& fl = faceLists[0];
        // A model with one face list binds its material only on the first draw of a run, so a
        // changed alpha shows once a run starts anew. Several lists rebind on each draw.
        if (fresh && fl.material >= 0 && (size_t)fl.material < materials.size())
            materials[(size_t)fl.material].bind(alpha);
        drawList(fl);
    } else {
        drawFaceLists(true);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    lastDrawnModelID = modelID;
}

void BasicModel::disableAllStates() {
    if (glGenBuffersARB) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    disableArrays();
    // Makes the next fast draw set everything up again, even for the model drawn last.
    lastDrawnModelID = -1;
}

}  // namespace Qor
