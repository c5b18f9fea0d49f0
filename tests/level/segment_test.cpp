// Segment primitives and the contacts of the ship's sphere with one edge.
#include "segment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "contactdata.h"

using V2 = Qor::Vector2<float>;

TEST(Segment, LineNormalPointsRightOfDirection) {
    Segment s(V2(1, 1), V2(3, 1));  // along +x: right is -y
    QVLine l = s.line();
    EXPECT_EQ(l.nx, 0.0f);
    EXPECT_EQ(l.ny, -2.0f);
    EXPECT_EQ(l.d, -2.0f);
    EXPECT_EQ(l.classify_point(V2(2, 0)), 1);  // in front
    EXPECT_EQ(l.classify_point(V2(2, 1)), 2);  // on the line
    EXPECT_EQ(l.classify_point(V2(2, 2)), 2);  // behind
}

TEST(Segment, PointInsideIsTheProjectionWithEndsIncluded) {
    Segment s(V2(0, 0), V2(2, 0));
    EXPECT_TRUE(s.point_inside(V2(0, 0)));
    EXPECT_TRUE(s.point_inside(V2(2, 0)));
    EXPECT_TRUE(s.point_inside(V2(1, 50)));  // distance from the line does not matter
    EXPECT_FALSE(s.point_inside(V2(-0.01f, 0)));
    EXPECT_FALSE(s.point_inside(V2(2.01f, 0)));
}

TEST(Segment, LineIntersect) {
    Segment s(V2(0, -1), V2(0, 1));
    float t = -7;
    EXPECT_TRUE(s.line_intersect(V2(-2, 0), V2(1, 0), t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(s.line_intersect(V2(2, 0), V2(1, 0), t));  // behind the origin
    EXPECT_FLOAT_EQ(t, -2.0f);
    t = -7;
    EXPECT_FALSE(s.line_intersect(V2(0, -5), V2(0, 1), t));  // along the segment itself
    EXPECT_EQ(t, -7);
    Segment zero(V2(1, 1), V2(1, 1));
    EXPECT_FALSE(zero.line_intersect(V2(0, 0), V2(1, 1), t));
    EXPECT_EQ(t, -7);
}

TEST(Segment, FindIntersection) {
    Segment s(V2(0, 0), V2(2, 2));
    V2 out;
    EXPECT_TRUE(s.find_intersection(Segment(V2(0, 2), V2(2, 0)), out));
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 1);
    EXPECT_FALSE(s.find_intersection(Segment(V2(3, 0), V2(5, -2)), out));  // lines cross off both
    EXPECT_FALSE(s.find_intersection(Segment(V2(1, 0), V2(3, 2)), out));   // parallel
}

namespace {

struct SphereFixture : ::testing::Test {
    dGeomID sphere = nullptr;
    void SetUp() override { sphere = dCreateSphere(nullptr, 0.2); }
    void TearDown() override { dGeomDestroy(sphere); }
    std::vector<ContactData> contactsAt(const Segment& s, float x, float y) {
        dGeomSetPosition(sphere, x, y, 0.5);  // z is ignored
        ContactSearchInfo info;
        info.geom = sphere;
        s.addOdeContacts(&info);
        return info.contacts;
    }
};

}  // namespace

// Edge from (1, 0) to (-1, 0): its front side is +y. Radius 0.2.
TEST_F(SphereFixture, ContactTable) {
    const Segment edge(V2(1, 0), V2(-1, 0));
    const float s = std::sqrt(0.5f);
    struct Case {
        float x, y;
        bool contact, corner;
        float px, py, nx, ny, depth;
    } cases[] = {
        {0, 0.1f, true, false, 0, 0, 0, 1, 0.1f},                               // face, middle
        {0.7f, 0.15f, true, false, 0.7f, 0, 0, 1, 0.05f},                       // face, off-centre
        {0, 0.2f, true, false, 0, 0, 0, 1, 0},                                  // exactly touching
        {0, 0.25f, false, false, 0, 0, 0, 0, 0},                                // too far
        {0, -0.1f, false, false, 0, 0, 0, 0, 0},                                // behind the front side
        {0, 0, false, false, 0, 0, 0, 0, 0},                                    // on the line
        {-1.1f, 0, true, true, -1, 0, -1, 0, 0.1f},                             // beyond b
        {1.1f, 0, true, true, 1, 0, 1, 0, 0.1f},                                // beyond a
        {1.1f, -0.1f, true, true, 1, 0, s, -s, 0.2f - 0.1f * std::sqrt(2.0f)},  // corners: any side
        {1.1f, 0.1f, true, true, 1, 0, s, s, 0.2f - 0.1f * std::sqrt(2.0f)},
        {-1.2f, 0.2f, false, false, 0, 0, 0, 0, 0},  // corner out of reach
    };
    for (const auto& c : cases) {
        auto contacts = contactsAt(edge, c.x, c.y);
        SCOPED_TRACE(::testing::Message() << "centre (" << c.x << ", " << c.y << ")");
        ASSERT_EQ(contacts.size(), c.contact ? 1u : 0u);
        if (!c.contact) continue;
        const ContactData& k = contacts[0];
        EXPECT_EQ(k.corner, c.corner);
        EXPECT_NEAR(k.pos.x, c.px, 1e-5);
        EXPECT_NEAR(k.pos.y, c.py, 1e-5);
        EXPECT_NEAR(k.normal.x, c.nx, 1e-5);
        EXPECT_NEAR(k.normal.y, c.ny, 1e-5);
        EXPECT_NEAR(k.normal.length(), 1.0f, 1e-5);
        EXPECT_NEAR(k.lineNormal.x, 0, 1e-6);
        EXPECT_NEAR(k.lineNormal.y, 1, 1e-6);
        // The ship takes the depth as radius minus the distance to the contact point.
        float depth = 0.2f - (V2(c.x, c.y) - k.pos).length();
        EXPECT_NEAR(depth, c.depth, 1e-5);
    }
}

// A zero-length edge has no normal, and neither has one whose length overflows
// float (finite ends near +-1.7e38): each must give no contact at all, rather
// than a contact whose normal is NaN, on which ODE aborts.
TEST_F(SphereFixture, EdgesWithoutAFiniteLengthGiveNoContact) {
    const Segment dot(V2(1, 1), V2(1, 1));
    for (V2 c : {V2(1, 1), V2(1.1f, 1), V2(1, 1.05f), V2(0.9f, 0.9f)})
        EXPECT_TRUE(contactsAt(dot, c.x, c.y).empty()) << c.x << ", " << c.y;
    // The first overflows in the difference of its ends, the others in the square.
    for (const Segment& huge : {Segment(V2(-3e38f, 0), V2(3e38f, 0)), Segment(V2(-1.7e38f, 0), V2(1.7e38f, 0)),
                                Segment(V2(0, -3e19f), V2(0, 3e19f)),
                                Segment(V2(-1.7e38f, -1.7e38f), V2(1.7e38f, 1.7e38f))})
        for (V2 c : {V2(0, 0), V2(0.1f, 0.1f), V2(0.1f, -0.1f), V2(0, -0.1f)})
            EXPECT_TRUE(contactsAt(huge, c.x, c.y).empty()) << huge.b.x << " at " << c.x << ", " << c.y;
}
