// The sound tables of the resource list and the calls the game plays them through.
#include "soundregistry.h"

#include "audio_fixture.h"
#include "resourcelist.h"

using audiotest::AudioTest;
using audiotest::framesFor;
using audiotest::MixerFrozen;
using audiotest::wavBytes;

namespace {

// Fourteen names; together with shippart, which is written along with the menu names, they make
// the 15 entries expected of the object table.
const char* const OBJECT_NAMES[] = {"coin",      "gravity",   "health",        "propeller",  "shield",
                                    "ultralong", "yummy",     "zoomout",       "propulsion", "hit",
                                    "tetherix",  "explosion", "levelcomplete", "zoomin"};
// These files go outside the set folders. The first four back the menu table, while shippart is
// registered as an object sound with an empty set name, so a change of set must leave it alone.
const char* const MENU_NAMES[] = {"menu_move", "menu_enter", "level_menu_move", "falling_letter", "shippart"};

class RegistryTest : public AudioTest {
protected:
    // The files have to be on disk before registerSounds looks for them. The goofy folder gets
    // nothing but two coin variants, so a reload into that set shows both a changed variant count
    // and entries left without a sound.
    void SetUp() override {
        AudioTest::SetUp();
        const std::string wav = wavBytes(framesFor(2000));
        for (const char* n : OBJECT_NAMES) writeSound("normal/", n, 1, wav);
        for (const char* n : MENU_NAMES) writeSound("", n, 1, wav);
        writeSound("goofy/", "coin", 1, wav);
        writeSound("goofy/", "coin", 2, wav);
        createGlobalResources();
        globalResources()->registerSounds();
    }
    // The list and its sounds are freed first, while the audio fixture they were made under is
    // still in place.
    void TearDown() override {
        freeGlobalResources();
        AudioTest::TearDown();
    }

    // at() throws on an id that is not registered, where operator[] would add an entry and upset
    // the size checks.
    static MultiSound& object(int id) { return globalResources()->objectSounds.at(id); }
    static MultiSound& menu(int id) { return globalResources()->menuSounds.at(id); }
    // Ownership is matched by the address of the table entry, so this works only for a reference
    // into the table, not for a copy. DebrisKeepsAtMostFourChannels calls it with a MixerFrozen of
    // its own alive, so the guard has to nest.
    static int owned(const MultiSound& s) {
        MixerFrozen frozen;
        int n = 0;
        for (const ChannelData& c : channelData)
            if (c.owner == &s) ++n;
        return n;
    }
};

}  // namespace

TEST_F(RegistryTest, TablesHoldEverySoundWithItsSettings) {
    struct Row {
        int id;
        const char* name;
        int policy;
        bool loop;
        const char* set;
    };
    const Row objects[] = {
        {2, "coin", -1, false, "normal/"},        {5, "health", -1, false, "normal/"},
        {8, "yummy", -1, false, "normal/"},       {9, "propeller", -1, false, "normal/"},
        {10, "ultralong", -1, false, "normal/"},  {11, "shield", -1, false, "normal/"},
        {12, "zoomout", -1, false, "normal/"},    {17, "gravity", -1, false, "normal/"},
        {993, "zoomin", -1, false, "normal/"},    {994, "levelcomplete", -1, false, "normal/"},
        {995, "shippart", 4, false, ""},          {996, "explosion", -1, false, "normal/"},
        {997, "tetherix", -2, true, "normal/"},   {998, "hit", 0, false, "normal/"},
        {999, "propulsion", -2, true, "normal/"},
    };
    // The ids in the rows are distinct and at() throws for a missing one, so an equal count also
    // proves that no further id is registered.
    ASSERT_EQ(15u, globalResources()->objectSounds.size());
    for (const Row& r : objects) {
        const MultiSound& s = object(r.id);
        EXPECT_EQ(r.name, s.name) << r.id;
        EXPECT_EQ(r.policy, s.repeatPolicy) << r.id;
        EXPECT_EQ(r.loop, s.loop) << r.id;
        EXPECT_EQ(r.set, s.soundSet) << r.id;
        EXPECT_EQ(1u, s.variants.size()) << r.id;
        // The handle must be the address of the entry inside the table. An entry filled in as a
        // temporary and then copied into the map would still point at the temporary and fail here.
        EXPECT_EQ(&s, s.handle) << r.id;
    }
    const Row menus[] = {
        {0, "menu_move", -1, false, ""},
        {1, "menu_enter", -1, false, ""},
        {2, "level_menu_move", -1, false, ""},
        {3, "falling_letter", 2, false, ""},
    };
    ASSERT_EQ(4u, globalResources()->menuSounds.size());
    for (const Row& r : menus) {
        EXPECT_EQ(r.name, menu(r.id).name) << r.id;
        EXPECT_EQ(r.policy, menu(r.id).repeatPolicy) << r.id;
    }
}

TEST_F(RegistryTest, GravityArrowsShareTheGravityOffSound) {
    MixerFrozen frozen;
    // The table has no entry 14; the call must arrive at entry 17, as the owner check two lines
    // below shows.
    playObjectSound(14, 1.0f);
    ASSERT_EQ(0, last_channel);
    EXPECT_EQ(&object(17), channelData[0].owner);
    // 13 maps to 17 as well, so it restarts the running gravity sound.
    playObjectSound(13, 1.0f);
    // A restart does not reuse the channel: the new play takes the free channel 1, and channel 0
    // is left to fade out, starting from 1.0.
    EXPECT_EQ(1, last_channel);
    EXPECT_EQ(1.0f, channelData[0].fade);
    // Id 17 itself works like the two arrows, and the overload with a position marks its channel
    // as positional.
    playObjectSound(17, 0.5f, Qor::Vector3(1, 0, 0));
    EXPECT_EQ(2, last_channel);
    EXPECT_TRUE(channelData[2].positional);
}

TEST_F(RegistryTest, UnregisteredIdsDoNothing) {
    last_channel = 6;
    playObjectSound(3, 1.0f);  // spike ball: no sound
    playObjectSound(-4, 1.0f);
    playObjectSound(256 + 13, 1.0f);  // not a gravity arrow, whatever its low byte says
    stopObjectSound(3);
    updateObjectSoundPosition(3, Qor::Vector3(1, 1, 1));
    playMenuSound(9, 1.0f);
    // Passing -1 asks SDL_mixer for the number of playing channels over all of them.
    EXPECT_EQ(0, Mix_Playing(-1));
    // If the calls looked ids up with operator[], the map would gain an empty entry for each
    // unknown id: 9 would make this 5, and 3, -4 and 269 would make the object table 18.
    EXPECT_EQ(4u, globalResources()->menuSounds.size());  // lookups added no entries
    EXPECT_EQ(15u, globalResources()->objectSounds.size());
}

// Id 2 is level_menu_move in the menu table and coin in the object table. The menu sound starts
// first and gets channel 0, the coin gets channel 1.
TEST_F(RegistryTest, SameIdInTheTwoTablesNamesTwoSounds) {
    MixerFrozen frozen;
    playMenuSound(2, 1.0f);
    EXPECT_EQ(&menu(2), channelData[last_channel].owner);
    playObjectSound(2, 1.0f);
    EXPECT_EQ(&object(2), channelData[last_channel].owner);
    stopObjectSound(2);
    // A fade of -1 means that the channel is not fading; stopping a sound sets it to 1.0 and
    // leaves the channel to run out.
    EXPECT_EQ(-1.0f, channelData[0].fade);  // the menu sound plays on
    EXPECT_EQ(&menu(2), channelData[0].owner);
    EXPECT_EQ(1.0f, channelData[1].fade);
}

TEST_F(RegistryTest, StopObjectSoundsFadesEveryObjectSound) {
    MixerFrozen frozen;
    // The order of these four plays fixes the channels used below: 0 to 2 hold object sounds, 3
    // holds the menu sound.
    playObjectSound(SOUND_PROPULSION, 1.0f, Qor::Vector3(0, 0, 0));
    playObjectSound(SOUND_TETHERIX, 1.0f, Qor::Vector3(0, 0, 0));
    playObjectSound(SOUND_SHIPPART, 1.0f);
    playMenuSound(0, 1.0f);
    stopObjectSounds();
    for (int c = 0; c < 3; ++c) EXPECT_NE(-1.0f, channelData[c].fade) << c;
    EXPECT_EQ(-1.0f, channelData[3].fade);  // menu sounds are not object sounds

    // The propulsion's fading tail does not block a new play.
    playObjectSound(SOUND_PROPULSION, 1.0f, Qor::Vector3(0, 0, 0));
    // Channels 0 to 2 are still busy with their fading tails and 3 with the menu sound, so the new
    // play lands on 4.
    EXPECT_EQ(4, last_channel);
    // Two channels now carry the propulsion sound. The update has to reach the live one on channel
    // 4 and leave the tail on channel 0 where it was.
    updateObjectSoundPosition(SOUND_PROPULSION, Qor::Vector3(2, 0, 0));
    EXPECT_EQ(Qor::Vector3(2, 0, 0), channelData[4].position);
    EXPECT_EQ(Qor::Vector3(0, 0, 0), channelData[0].position);  // the tail is no longer its channel
}

TEST_F(RegistryTest, DebrisKeepsAtMostFourChannels) {
    MixerFrozen frozen;
    // The repeat policy of shippart is 4, so five plays go one past the limit. The differing
    // positions make five separate requests; which of them gives way is left open.
    for (int i = 0; i < 5; ++i) playObjectSound(SOUND_SHIPPART, 1.0f, Qor::Vector3(float(i), 0, 0));
    EXPECT_EQ(4, owned(object(SOUND_SHIPPART)));
    // Counting all playing channels as well shows that the surplus play is not still sounding on a
    // channel without an owner.
    EXPECT_EQ(4, Mix_Playing(-1));
}

TEST_F(RegistryTest, ReloadSwitchesTheSetAndReleasesTheOldSounds) {
    playObjectSound(2, 1.0f);
    playObjectSound(SOUND_PROPULSION, 1.0f);
    ASSERT_EQ(2, Mix_Playing(-1));
    // False selects the goofy set, true the normal one. Both sounds are playing at this moment,
    // and the reload has to halt them because their entries are about to be refilled.
    globalResources()->reloadSounds(false);
    EXPECT_EQ(0, Mix_Playing(-1));
    EXPECT_EQ("goofy/", object(2).soundSet);
    EXPECT_EQ(2u, object(2).variants.size());
    // The entry stays in the table with no variants instead of being erased, which is why the
    // count is still 15 at the end.
    EXPECT_TRUE(object(SOUND_PROPULSION).variants.empty());  // no goofy file for it
    EXPECT_EQ(1u, object(SOUND_SHIPPART).variants.size());   // not part of the set
    globalResources()->reloadSounds(true);
    // Coin had two goofy variants and has one normal file. A result of 1 shows that the reload
    // replaces the variants; appending would give 3.
    EXPECT_EQ(1u, object(2).variants.size());
    EXPECT_EQ(15u, globalResources()->objectSounds.size());
}

TEST_F(RegistryTest, SilentPathFillsEmptyEntriesAndEveryCallReturns) {
    // SetUp has already built a list with sounds loaded. It must go, and the flag must be set,
    // before the new list registers its sounds.
    freeGlobalResources();
    disableAllSounds = true;
    createGlobalResources();
    globalResources()->registerSounds();
    EXPECT_EQ(15u, globalResources()->objectSounds.size());
    EXPECT_EQ(4u, globalResources()->menuSounds.size());
    for (auto& e : globalResources()->objectSounds) EXPECT_TRUE(e.second.variants.empty()) << e.first;
    // The value 3 is a marker: a play that took a channel would overwrite it, and the check at the
    // end would see that.
    last_channel = 3;
    playObjectSound(2, 1.0f);
    playObjectSound(999, 1.0f, Qor::Vector3(0, 0, 0));
    playMenuSound(1, 1.0f);
    stopObjectSounds();
    stopObjectSound(2);
    updateObjectSoundPosition(999, Qor::Vector3(0, 0, 0));
    EXPECT_EQ(3, last_channel);
    EXPECT_EQ(0, Mix_Playing(-1));
}

TEST_F(RegistryTest, CallsBeforeTheListExistDoNothing) {
    // Undoes the list made by SetUp, so the calls below meet a null globalResources(). TearDown
    // then frees a third time, which must be harmless too.
    freeGlobalResources();
    EXPECT_EQ(nullptr, globalResources());
    playObjectSound(2, 1.0f);
    playMenuSound(0, 1.0f);
    stopObjectSounds();
    EXPECT_EQ(0, Mix_Playing(-1));
    freeGlobalResources();  // twice: still nothing
}
