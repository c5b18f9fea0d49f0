// The Anim8or scene reader: chunk classes, skipping of unknown chunks and
// comments, and its behaviour on damaged or hostile text (it must always end,
// and never keep more than the text could hold).
#include <gtest/gtest.h>

#include <string>

#include "an8chunks.h"
#include "an8loader.h"

using namespace Qor;

namespace {

// Reads `text` and returns the loader (the tree is in loader.root).
struct Scene {
    // The loader owns the tree, so the chunk pointers handed out below are valid only while this
    // Scene lives.
    AN8Loader loader;
    explicit Scene(const std::string& text) { loader.loadFromText(text); }
    Chunk* root() const { return loader.root.get(); }
    template <class T>
    T* child(const std::string& name, Chunk* in = nullptr) const {
        // The result is null both when there is no such child and when the child has another
        // class, so a null check in a test covers the class too. A null `in` means the root: a
        // parent that was not found makes this search the top level instead.
        Chunk* c = (in ? in : root())->findChildByType(name);
        return dynamic_cast<T*>(c);
    }
};

TEST(AN8Reader, EmptyTextGivesEmptyRootAnd24Fps) {
    Scene s("");
    // Even empty text gives a root, so null is left to mean that no text was read.
    ASSERT_NE(s.root(), nullptr);
    EXPECT_EQ(s.root()->type, "root");
    EXPECT_TRUE(s.root()->children.empty());
    EXPECT_FLOAT_EQ(s.loader.fps, 24.0f);
}

TEST(AN8Reader, FramerateOfTheEnvironmentSetsFps) {
    // The frame rate is taken from inside the environment chunk and replaces the default of 24.
    Scene s("environment {\n  grid { 1 10 50 50 }\n  framerate { 30 }\n}\n");
    EXPECT_FLOAT_EQ(s.loader.fps, 30.0f);
}

TEST(AN8Reader, UnknownChunksAreSkippedWithTheirNestedBraces) {
    Scene s(
        "camera { \"c\" { inner { 1 } } loc { (1 2 3) } }\n"
        "/* a comment with { braces } */\n"
        "object { \"ship\" }\n");
    // Only the object is left: the camera goes with everything nested in it, and the braces inside
    // the comment are not counted.
    ASSERT_EQ(s.root()->children.size(), 1u);
    StringChunk* obj = s.child<StringChunk>("object");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->value, "ship");
}

TEST(AN8Reader, ChunkClassesHoldTheirValues) {
    // A face starts with its number of corners, flags, material and normal index. Flag 4 adds a
    // texcoord to each corner, flag 2 a normal, and the three faces here have flags 4, 0 and 6.
    Scene s(
        "object { \"o\"\n"
        "  material { \"m\" surface { diffuse { rgb { 255 128 0 } } } }\n"
        "  mesh {\n"
        "    base { origin { (1 2 3) } orientation { (0 0 0 1) } }\n"
        "    points { (0 0 0) (1 0 0) (0 1 0) }\n"
        "    texcoords { (0.5 0.25) (1 1) }\n"
        "    faces {\n"
        "      3 4 0 -1 ( (0 0) (1 1) (2 2) )\n"
        "      3 0 1 -1 ( (0) (1) (2) )\n"
        "      3 6 2 -1 ( (0 5 6) (1 7 8) (2 9 10) )\n"
        "    }\n"
        "  }\n"
        "}\n");
    Chunk* obj = s.root()->findChildByType("object");
    ASSERT_NE(obj, nullptr);
    Chunk* material = obj->findChildByType("material");
    ASSERT_NE(material, nullptr);
    NumberChunk* rgb = dynamic_cast<NumberChunk*>(
        material->findChildByType("surface")->findChildByType("diffuse")->findChildByType("rgb"));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->values, (std::vector<float>{255, 128, 0}));

    Chunk* mesh = obj->findChildByType("mesh");
    ASSERT_NE(mesh, nullptr);
    Chunk* base = mesh->findChildByType("base");
    VectorChunk* origin = s.child<VectorChunk>("origin", base);
    ASSERT_NE(origin, nullptr);
    ASSERT_EQ(origin->vectors.size(), 1u);
    EXPECT_EQ(origin->vectors[0], Vector3(1, 2, 3));
    QuatChunk* orient = s.child<QuatChunk>("orientation", base);
    ASSERT_NE(orient, nullptr);
    ASSERT_EQ(orient->quats.size(), 1u);
    // The file writes the quaternion as x y z w, so the 1 at the end of (0 0 0 1) is w.
    EXPECT_FLOAT_EQ(orient->quats[0].w, 1.0f);
    EXPECT_FLOAT_EQ(orient->quats[0].x, 0.0f);

    UVChunk* uv = s.child<UVChunk>("texcoords", mesh);
    ASSERT_NE(uv, nullptr);
    ASSERT_EQ(uv->uvs.size(), 2u);
    EXPECT_FLOAT_EQ(uv->uvs[0].u, 0.5f);
    EXPECT_FLOAT_EQ(uv->uvs[0].v, 0.25f);

    FaceChunk* faces = s.child<FaceChunk>("faces", mesh);
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->faces.size(), 3u);
    // With flag 4 alone the second number of a corner is the texcoord, and the normal that is not
    // given reads as -1.
    const AN8Face& withUV = faces->faces[0];
    EXPECT_EQ(withUV.numPoints, 3);
    EXPECT_EQ(withUV.flags, 4);
    EXPECT_EQ(withUV.normalIndex, -1);
    ASSERT_EQ(withUV.corners.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(withUV.corners[i].point, i);
        EXPECT_EQ(withUV.corners[i].texcoord, i);
        EXPECT_EQ(withUV.corners[i].normal, -1);
    }
    // Without flags a corner is only a point in its own brackets, and both other indices are -1.
    const AN8Face& bare = faces->faces[1];
    EXPECT_EQ(bare.material, 1);
    for (const PointData& c : bare.corners) {
        EXPECT_EQ(c.texcoord, -1);
        EXPECT_EQ(c.normal, -1);
    }
    // With both bits the file order is point, normal, texcoord.
    const AN8Face& both = faces->faces[2];
    ASSERT_EQ(both.corners.size(), 3u);
    EXPECT_EQ(both.corners[1].point, 1);
    // The corner (1 7 8) keeps normal 7 and texcoord 8 although the mesh has no normals and only
    // two texcoords. The reader does not check indices against the lists, so whoever uses them
    // must.
    EXPECT_EQ(both.corners[1].normal, 7);
    EXPECT_EQ(both.corners[1].texcoord, 8);
}

TEST(AN8Reader, OtherHeaderKinds) {
    // These chunks put other things before or between their children: two strings for jointangle,
    // numbers and a string for floatkey, a name and bracketed lists for weights.
    Scene s(
        "figure { \"f\"\n"
        "  bone { \"b\" length { 2.5 }\n"
        "    weightedby { \"obj\" }\n"
        "  }\n"
        "}\n"
        "sequence { \"s\" frames { 10 }\n"
        "  jointangle { \"b\" \"X\" track { floatkey { 3 1.5 2 -4 \"Z\" } } }\n"
        "}\n"
        "object { \"o\" weights { \"mesh\" (2 (0 0.25) (3 0.75)) (1 (1 1)) } }\n");
    Chunk* seq = s.root()->findChildByType("sequence");
    ASSERT_NE(seq, nullptr);
    JointangleChunk* ja = s.child<JointangleChunk>("jointangle", seq);
    ASSERT_NE(ja, nullptr);
    EXPECT_EQ(ja->first, "b");
    EXPECT_EQ(ja->second, "X");
    FloatkeyChunk* key = s.child<FloatkeyChunk>("floatkey", ja->findChildByType("track"));
    ASSERT_NE(key, nullptr);
    // In { 3 1.5 2 -4 "Z" } the first number is the frame and the next three are the key values.
    EXPECT_EQ(key->frame, 3);
    EXPECT_FLOAT_EQ(key->keyValues[0], 1.5f);
    EXPECT_FLOAT_EQ(key->keyValues[2], -4.0f);

    WeightChunk* w = s.child<WeightChunk>("weights", s.root()->findChildByType("object"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name, "mesh");
    // Each list starts with its count, followed by pairs of bone and weight: (2 (0 0.25) (3 0.75))
    // is one list of two pairs, the second being bone 3 with 0.75.
    ASSERT_EQ(w->weightLists.size(), 2u);
    ASSERT_EQ(w->weightLists[0].size(), 2u);
    EXPECT_EQ(w->weightLists[0][1].bone, 3);
    EXPECT_FLOAT_EQ(w->weightLists[0][1].weight, 0.75f);
    ASSERT_EQ(w->weightLists[1].size(), 1u);
}

TEST(AN8Reader, FindChildByTypeReturnsTheFirstOfTwo) {
    Scene s("object { \"first\" } object { \"second\" }");
    ASSERT_EQ(s.root()->children.size(), 2u);
    EXPECT_EQ(s.child<StringChunk>("object")->value, "first");
    EXPECT_EQ(s.root()->findChildByType("mesh"), nullptr);
}

TEST(AN8Reader, QuotedStringsTakeEscapedCharacters) {
    // The texts are escaped once more for C++, so the first scene really holds two backslashes. In
    // the third a backslash stands before the quote, and the string still ends there without
    // either of them.
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"file { \"a\\\\b\" }", "a\\b"},  // a doubled backslash gives one
        {"file { \"x\\qy\" }", "xqy"},    // an escaped letter is taken literally
        {"file { \"ab\\\" }", "ab"},      // an escaped quote ends the string
        {"file { \"cut", "cut"},          // the end of the text ends it too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Scene s(c.text);
        // The chunk is kept even in the last case, where neither its string nor its brace is
        // closed.
        ASSERT_NE(s.child<StringChunk>("file"), nullptr);
        EXPECT_EQ(s.child<StringChunk>("file")->value, c.value);
    }
}

TEST(AN8Reader, AStrayWordInANumberChunkIsSkipped) {
    Scene s("environment { framerate { 12 oops 30 } }\nobject { \"after\" }\n");
    Chunk* env = s.root()->findChildByType("environment");
    NumberChunk* rate = s.child<NumberChunk>("framerate", env);
    ASSERT_NE(rate, nullptr);
    // The word is dropped and the numbers on both sides of it stay, so it neither ends the list
    // nor leaves a zero in it.
    EXPECT_EQ(rate->values, (std::vector<float>{12, 30}));
    ASSERT_NE(s.child<StringChunk>("object"), nullptr);
    EXPECT_EQ(s.child<StringChunk>("object")->value, "after");
}

TEST(AN8Reader, TokensAndStringsAreCutTo255Bytes) {
    std::string longName(5000, 'n');
    std::string longString(400, 's');
    // An overlong chunk name, string and number, one after another. Each has to be passed over to
    // its real end, or the chunks after it would not be found.
    Scene s(longName + " { 1 }\nobject { \"" + longString + "\" }\n" + "rgb { " + std::string(3000, '1') +
            " }");
    StringChunk* obj = s.child<StringChunk>("object");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->value, std::string(255, 's'));
    NumberChunk* rgb = s.child<NumberChunk>("rgb");
    ASSERT_NE(rgb, nullptr);
    // The number has far more digits than one token keeps; the test asks only that some value is
    // read, not which.
    EXPECT_FALSE(rgb->values.empty());
}

// Counts that the rest of the text cannot hold (each corner or weight needs
// at least 3 bytes) are refused without allocating; parsing goes on after the
// chunk.
TEST(AN8Reader, ImpossibleCountsAreRefused) {
    struct Case {
        const char* name;
        std::string faces;
    } cases[] = {
        {"negative corners", "-3 0 0 -1 ( (0) (1) (2) )"},
        {"huge corners", "2000000000 0 0 -1 ( (0) (1) (2) )"},
        {"more corners than bytes", "40 0 0 -1 ( (0) (1) (2) )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good face comes before the bad one, so a count of 1 shows that the refusal costs only
        // the face with the impossible count. 40 corners would need at least 120 bytes, and about
        // 40 are left.
        Scene s("mesh { faces { 3 0 0 -1 ( (0) (1) (2) ) " + c.faces + " } }\nobject { \"after\" }\n");
        FaceChunk* faces = s.child<FaceChunk>("faces", s.root()->findChildByType("mesh"));
        ASSERT_NE(faces, nullptr);
        EXPECT_EQ(faces->faces.size(), 1u);
        ASSERT_NE(s.child<StringChunk>("object"), nullptr);
    }

    // The same three kinds for weights: negative, huge, and 20 pairs that need 60 bytes where
    // about 30 remain.
    const char* weights[] = {"(-1 (0 1))", "(1000000000 (0 1))", "(20 (0 1))"};
    for (const char* w : weights) {
        SCOPED_TRACE(w);
        Scene s(std::string("object { \"o\" weights { \"m\" (1 (2 0.5)) ") + w +
                " } }\nobject { \"after\" }");
        WeightChunk* wc = s.child<WeightChunk>("weights", s.root()->findChildByType("object"));
        ASSERT_NE(wc, nullptr);
        EXPECT_EQ(wc->weightLists.size(), 1u);
        // Both objects are there, so the refused list has not swallowed the text behind it.
        EXPECT_EQ(s.root()->children.size(), 2u);
    }
}

// Every prefix of a scene is a file cut short somewhere: inside a string, a
// comment, a tuple, a face, a skipped chunk. Each must end the parse.
TEST(AN8Reader, ASceneCutAnywhereEndsTheParse) {
    const std::string scene =
        "header { version { \"0.9\" } }\n"
        "/* comment * with ** stars */\n"
        "texture { \"t\" file { \"C:\\\\tex\\\\a.png\" } }\n"
        "camera { \"c\" { 1 } }\n"
        "object { \"o\"\n"
        "  material { \"m\" surface { diffuse { rgb { 1 2 3 } texturename { \"t\" } } } }\n"
        "  mesh { materiallist { materialname { \"m\" } }\n"
        "    points { (0 0 0) (1 0 0) (0 1 0) } normals { (0 0 1) }\n"
        "    texcoords { (0 0) (1 0) }\n"
        "    faces { 3 6 0 -1 ( (0 0 0) (1 0 1) (2 0 1) ) }\n"
        "  }\n"
        "  weights { \"m\" (1 (0 1)) }\n"
        "}\n"
        "sequence { \"s\" jointangle { \"b\" \"X\" track { floatkey { 1 2 3 4 \"Z\" } } } }\n";
    // The loop includes n = 0, the empty text, and n = size, the whole scene. A parse that does
    // not end would hang here; one that does must still leave a root.
    for (size_t n = 0; n <= scene.size(); ++n) {
        AN8Loader loader;
        loader.loadFromText(scene.substr(0, n));
        ASSERT_NE(loader.root, nullptr);
    }
    Scene whole(scene);
    EXPECT_NE(whole.child<StringChunk>("object"), nullptr);
    // The sequence is the last chunk, so finding it shows that the uncut scene is read through to
    // its end and that the cuts fell in text the reader understands.
    EXPECT_NE(whole.child<Chunk>("sequence"), nullptr);
}

TEST(AN8Reader, DeepNestingIsCappedInsteadOfExhaustingTheStack) {
    // Each level could cost the parser a recursive call, and 20000 of them are meant to go far
    // past its cap.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "mesh { ";
    for (int i = 0; i < 20000; ++i) text += "} ";
    text += "object { \"after\" }";
    Scene s(text);
    int depth = 0;
    // Follows the first mesh of each level downwards; the depth must be exactly the cap, neither
    // less nor more.
    for (Chunk* c = s.root()->findChildByType("mesh"); c; c = c->findChildByType("mesh")) ++depth;
    EXPECT_EQ(depth, AN8Scanner::MAX_NESTING);
    // The levels beyond the cap were skipped together with their closing braces, otherwise the
    // object would not be found at the top level.
    ASSERT_NE(s.child<StringChunk>("object"), nullptr);
}

TEST(AN8Reader, MissingFileLeavesNoTree) {
    AN8Loader loader;
    // A tree is loaded first, so the null below shows that a failed load discards the old tree
    // instead of keeping it.
    loader.loadFromText("object { \"o\" }");
    EXPECT_EQ(loader.load("/nonexistent/scene.an8"), 1);
    EXPECT_EQ(loader.root, nullptr);
}

}  // namespace
