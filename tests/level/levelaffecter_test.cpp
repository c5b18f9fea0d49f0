// The particle affecter that removes particles inside rock.
#include "levelaffecter.h"

#include "level_test_util.h"

TEST(LevelAffecter, KillsOnlyParticlesInOuterRock) {
    QuibLevel level = leveltest::loadText(leveltest::square(0, 0, 4) + leveltest::square(0, 0, 2) +
                                          leveltest::square(0, 0, 1));
    Qor::LevelAffecter affecter;
    struct Case {
        float x, y;
        bool dies;
    } cases[] = {
        {3, 3, true},      // rock
        {1.5f, 0, false},  // air in the hole
        {0, 0, false},     // an island counts as air for particles
        {9, 9, false},     // outside the level
    };
    for (const auto& c : cases) {
        Qor::Particle p;
        p.position = Qor::Vector3(c.x, c.y, 0.5f);
        p.life = 0.3f;
        affecter.level = nullptr;
        affecter.affect(&p);
        EXPECT_EQ(p.life, 0.3f) << "no level kills nothing";
        affecter.level = &level;
        affecter.affect(&p);
        EXPECT_EQ(p.life, c.dies ? -1.0f : 0.3f) << c.x << ", " << c.y;
    }
}
