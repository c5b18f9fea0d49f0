/*
 * Reads the header values of the chunk classes: numbers, quoted strings, bracketed tuples, faces
 * and weights. These readers run before Chunk::parse looks for children, so they must leave the
 * closing brace for it. Broken input is tolerated: a tuple that breaks off is stored with what was
 * read, while a count that the remaining text could not hold makes the reader give up on the rest
 * of the chunk.
 */
#include "an8chunks.h"

#include <cstdint>
#include <cstdio>

namespace Qor {

// Values of a header run until the chunk's "}", which is left for the chunk
// parser, or until the end of the text.
static bool atHeaderEnd(AN8Scanner& in) {
    in.skipSpace();
    return in.atEnd() || in.peek() == '}';
}

// A count read from the scene is trusted only when the bytes left could hold
// that many items of at least `minBytes` each.
static bool countFits(AN8Scanner& in, int count, int minBytes) {
    // With 10 bytes left and 3 bytes per item, 3 items need 9 and pass, while 4 need 12 and fail.
    // The product is taken in 64 bits because a large count would overflow an int, and negative
    // counts are turned away before the cast.
    return count >= 0 && (uint64_t)count * (uint64_t)minBytes <= (uint64_t)in.remaining();
}

void NumberChunk::parseHeader(AN8Scanner& in) {
    while (!atHeaderEnd(in)) {
        float v;
        if (in.readFloat(v))
            values.push_back(v);
        else
            in.skipBadToken();  // a stray word must not stall the reader
    }
}

void StringChunk::parseHeader(AN8Scanner& in) { value = in.readQuoted(); }

// Steps to the '(' of the next tuple; false at the chunk's "}" or the end.
static bool nextTuple(AN8Scanner& in) {
    if (in.skipUntilEither('(', '}') != '(') return false;
    // skipUntilEither stops in front of the bracket, so it is consumed here.
    in.get();
    return true;
}

void VectorChunk::parseHeader(AN8Scanner& in) {
    while (nextTuple(in)) {
        // The chain below stops at the first value it cannot read, but the vector is stored
        // anyway: faces refer to points by position, and a dropped one would shift all that
        // follow.
        Vector3 v;
        (void)(in.readFloat(v.x) && in.readFloat(v.y) && in.readFloat(v.z) && in.accept(')'));
        vectors.push_back(v);
    }
}

void UVChunk::parseHeader(AN8Scanner& in) {
    while (nextTuple(in)) {
        AN8UV uv;
        (void)(in.readFloat(uv.u) && in.readFloat(uv.v) && in.accept(')'));
        uvs.push_back(uv);
    }
}

void QuatChunk::parseHeader(AN8Scanner& in) {
    while (nextTuple(in)) {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
        (void)(in.readFloat(x) && in.readFloat(y) && in.readFloat(z) && in.readFloat(w) && in.accept(')'));
        // The text gives x, y, z, w, while the constructor takes w first. An empty tuple yields
        // the identity rotation.
        quats.push_back(Quaternion(w, x, y, z));
    }
}

void FaceChunk::parseHeader(AN8Scanner& in) {
    while (!atHeaderEnd(in)) {
        AN8Face face;
        // A face is a corner count, flags, a material and a normal index, followed by a bracketed
        // list with one bracket per corner. With only the texcoord flag set, "(5 9)" means point 5
        // and texcoord 9; with both flags, the normal stands between the two.
        if (!in.readInt(face.numPoints)) {
            in.skipBadToken();
            continue;
        }
        (void)(in.readInt(face.flags) && in.readInt(face.material) && in.readInt(face.normalIndex));
        // The shortest corner, such as "(0)", takes three bytes. This must come before the reserve
        // below, which would otherwise allocate whatever the text asks for.
        if (!countFits(in, face.numPoints, 3)) {
            printf("an8: refused a face with %d corners\n", face.numPoints);
            in.skipToChunkEnd();
            return;
        }
        if (!in.skipPast('(')) return;
        bool normals = (face.flags & AN8Face::FLAG_NORMALS) != 0;
        bool texcoords = (face.flags & AN8Face::FLAG_TEXCOORDS) != 0;
        face.corners.reserve((size_t)face.numPoints);
        for (int i = 0; i < face.numPoints; ++i) {
            // Leaving early keeps the corners read so far, so corners.size() can be smaller than
            // numPoints; go by the former when walking a face.
            if (!in.skipPast('(')) break;
            PointData pd;
            if (normals && texcoords) {
                (void)(in.readInt(pd.point) && in.readInt(pd.normal) && in.readInt(pd.texcoord));
            } else if (texcoords) {
                (void)(in.readInt(pd.point) && in.readInt(pd.texcoord));
            } else if (normals) {
                (void)(in.readInt(pd.point) && in.readInt(pd.normal));
            } else {
                (void)in.readInt(pd.point);
            }
            in.accept(')');
            face.corners.push_back(pd);
        }
        in.skipPast(')');
        faces.push_back(std::move(face));
    }
}

void WeightChunk::parseHeader(AN8Scanner& in) {
    name = in.readQuoted();
    // The bracket is only seen here and not consumed; parseWeightlist steps past it.
    while (in.skipUntilEither('(', '}') == '(') {
        AN8WeightList list;
        if (!parseWeightlist(in, list)) {
            in.skipToChunkEnd();
            return;
        }
        weightLists.push_back(std::move(list));
    }
}

bool WeightChunk::parseWeightlist(AN8Scanner& in, AN8WeightList& out) {
    in.skipPast('(');
    int count = 0;
    in.readInt(count);
    if (!countFits(in, count, 3)) {
        printf("an8: refused a weight list of %d entries\n", count);
        return false;
    }
    // The list has its full length from the start, so entries missing from the text remain as
    // default weights.
    out.assign((size_t)count, AN8Weight());
    for (AN8Weight& w : out) {
        if (!in.skipPast('(')) break;
        (void)(in.readInt(w.bone) && in.readFloat(w.weight) && in.accept(')'));
    }
    return true;
}

void FloatkeyChunk::parseHeader(AN8Scanner& in) {
    (void)(in.readInt(frame) && in.readFloat(keyValues[0]) && in.readFloat(keyValues[1]) &&
           in.readFloat(keyValues[2]));
    // The trailing string is read and dropped, so that Chunk::parse does not take it for the name
    // of a child.
    in.readQuoted();
}

void JointangleChunk::parseHeader(AN8Scanner& in) {
    first = in.readQuoted();
    second = in.readQuoted();
}

}  // namespace Qor
