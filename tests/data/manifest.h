/*
 * Keeps the expected package contents as plain tables that the data tests loop over, so that
 * adding an asset to the checks means adding a row. Each function returns one table; rows hold
 * names or paths, and the font and model tests add the folder and extension themselves. Apart from
 * the model list, the tables are built once and handed out by const reference. Rows are filled by
 * position, so the order of a struct's fields is part of every row's meaning.
 */
#pragma once
// The files the program reads from its data package and beside it, with the
// properties its drawing, sound and level code rely on.
#include <string>
#include <vector>

namespace datatest {

// The three flags sit side by side and are set by position, so swapping two of them in a row still
// compiles and silently changes what is expected of that image. A row may leave all three false,
// as the intro picture does.
struct TextureEntry {
    std::string path;
    bool greyAlpha;  // stored as grey + alpha: authored grey
    bool seamless;   // repeats without a visible edge
    bool alpha;      // has transparency where it matters
};

inline const std::vector<TextureEntry>& textures() {
    // Built on the first call and kept until the program ends, so references into it stay valid;
    // as the function is inline, all files that include this header share one list.
    static const std::vector<TextureEntry> list = {
        {"media/textures/seamlessbackground512.jpg", false, true, false},
        {"media/textures/Mediumbackground.png", false, true, false},
        {"media/textures/gosubackground.png", false, true, false},
        {"media/textures/zestybackground.png", false, true, false},
        {"media/textures/psychobackground.png", false, true, false},
        {"media/textures/planet.png", false, false, true},
        {"media/textures/ready.png", false, false, true},
        {"media/textures/G.png", false, false, true},
        {"media/textures/O.png", false, false, true},
        {"media/textures/ship shield.tga", false, false, true},
        {"media/textures/thrusterParticle.tga", false, false, true},
        {"media/textures/spark.png", true, false, true},
        {"media/textures/healthbar.png", false, false, true},
        {"media/textures/health1.png", false, false, true},
        {"media/textures/health2.png", true, false, true},
        {"media/textures/tutorialtextbox.png", true, false, true},
        {"media/textures/textbox.png", false, false, true},
        {"media/textures/textbox2.png", false, false, true},
        {"media/textures/Replay Menu/Plus.png", false, false, true},
        {"media/textures/Replay Menu/Minus.png", false, false, true},
        {"media/textures/Replay Menu/Zero.png", false, false, true},
        {"media/textures/Replay Menu/Enter.png", false, false, true},
        {"media/textures/Replay Menu/ArrowLeft.png", false, false, true},
        {"media/textures/Replay Menu/ArrowRight.png", false, false, true},
        {"media/textures/Replay Menu/ArrowUp.png", false, false, true},
        {"media/textures/Replay Menu/ArrowDown.png", false, false, true},
        {"media/textures/Replay Menu/Bracketleft.png", false, false, true},
        {"media/textures/Replay Menu/Bracketright.png", false, false, true},
        {"media/textures/Replay Menu/Space.png", false, false, true},
        {"media/textures/Replay Menu/Esc.png", false, false, true},
        {"media/textures/Replay Menu/Tab.png", false, false, true},
        {"media/textures/poly00.jpg", false, true, false},
        {"media/textures/poly01.jpg", false, true, false},
        {"media/textures/poly02.jpg", false, true, false},
        {"media/textures/poly03.jpg", false, true, false},
        {"media/textures/poly04.jpg", false, true, false},
        {"media/textures/poly05.jpg", false, true, false},
        {"media/textures/poly06.jpg", false, true, false},
        {"media/textures/poly07.jpg", false, true, false},
        {"media/textures/poly08.jpg", false, true, false},
        {"media/textures/poly09.jpg", false, true, false},
        {"media/textures/poly10.jpg", false, true, false},
        {"media/textures/poly11.jpg", false, true, false},
        {"media/textures/poly12.jpg", false, true, false},
        {"media/textures/Brimelintro.png", false, false, false},
        {"media/textures/foreground.png", false, false, true},
        {"media/textures/vaultwing.png", false, false, true},
        {"media/textures/sunflare.png", true, false, true},
        {"media/textures/Maingame_icon.png", false, false, true},
        {"media/textures/Levelselect_icon.png", false, false, true},
        {"media/textures/Tutorials_icon.png", false, false, true},
        {"media/textures/Noob_icon.png", false, false, true},
        {"media/textures/Medium_icon.png", false, false, true},
        {"media/textures/Gosu_icon.png", false, false, true},
        {"media/textures/Zesty_icon.png", false, false, true},
        {"media/textures/Psycho_icon.png", true, false, true},
        {"media/textures/score.png", true, false, true},
        {"media/textures/Levelselectforground.png", false, false, true},
        {"media/textures/optionsforeground.png", false, false, true},
        {"media/textures/congratscreen.png", false, false, true},
        {"media/textures/megahealthplasma.png", false, true, false},
    };
    return list;
}

struct FontEntry {
    std::string name;  // media/fonts/<name>.fnt and <name>_00.png
    // Both bounds are inclusive limits on the line height read from the descriptor: "basic" passes
    // at 28 and at 38. The upper bound for "aircut" also keeps the level name on screen, since 710
    // + 56 * 0.8 = 754.8 is below the limit of 767.
    float minLine, maxLine;
};

inline const std::vector<FontEntry>& fonts() {
    static const std::vector<FontEntry> list = {
        {"basic", 28, 38}, {"aircut", 42, 56}, {"allcaps", 85, 110}, {"allcapssmall", 30, 42}};
    return list;
}

// Selects the size rule in the model test: radius from the origin for Object, largest extent and
// centring for Prop, a minimum thickness on each axis for Debris. That switch has no default, so a
// new kind gets only the general mesh checks until it has its own case.
enum class ModelKind { Object, Prop, Debris };

struct ModelEntry {
    std::string name;  // media/models/<name>.qmdl
    ModelKind kind;
};

// Returns a fresh vector by value, unlike the other tables. Looping over the call directly is
// fine, but a reference to an element taken from the temporary would dangle after the statement.
inline std::vector<ModelEntry> models() {
    std::vector<ModelEntry> list;
    // The size test exempts "comet", "halfship" and "megahealthplasma" by exact name; renaming one
    // here would put it under the 8 to 16 radius rule.
    for (const char* n : {"killer", "halfship", "shield", "exit", "exitblinkers", "coin", "ultralong", "megahealth",
                          "megahealthplasma", "arrow", "nograv", "Propeller", "muffin", "start", "zoomout", "comet"})
        list.push_back({n, ModelKind::Object});
    // These are also checked for depth: each must stay behind the level's walls when scaled and
    // turned freely about its centre, so a prop can pass the extent limits and still fail there.
    for (const char* n : {"platform1", "platform2", "platform4", "platform3", "umbrella", "Cow", "ufo", "CowZesty",
                          "CowPsycho"})
        list.push_back({n, ModelKind::Prop});
    // Numbers start at 1 and have no zero padding: "Broken Ship/part1" to "Broken Ship/part16".
    // The ship test repeats the count of 16 when it joins the parts' boxes to match the whole
    // ship, so change both together.
    for (int i = 1; i <= 16; ++i) list.push_back({"Broken Ship/part" + std::to_string(i), ModelKind::Debris});
    return list;
}

struct SoundEntry {
    std::string path;  // variant 1
    bool loop;
    float maxSeconds;  // how long it may last
    // Rows that stop after three values get 1 here. In the row for coin1.wav the final 1 is
    // therefore the length limit in seconds, not a variant count.
    int variants = 1;  // numbered 1.. without gaps
};

inline const std::vector<SoundEntry>& sounds() {
    static const std::vector<SoundEntry> list = {
        {"media/sounds/menu_move1.wav", false, 0.5f},
        {"media/sounds/menu_enter1.wav", false, 0.8f},
        {"media/sounds/level_menu_move1.wav", false, 0.12f},
        {"media/sounds/falling_letter1.wav", false, 0.1f},
        {"media/sounds/shippart1.wav", false, 0.8f, 3},
        {"media/sounds/normal/coin1.wav", false, 1},
        {"media/sounds/normal/health1.wav", false, 2},
        {"media/sounds/normal/yummy1.wav", false, 2},
        {"media/sounds/normal/propeller1.wav", false, 2},
        {"media/sounds/normal/ultralong1.wav", false, 2},
        {"media/sounds/normal/shield1.wav", false, 2},
        {"media/sounds/normal/zoomout1.wav", false, 2},
        {"media/sounds/normal/gravity1.wav", false, 2},
        {"media/sounds/normal/zoomin1.wav", false, 2},
        {"media/sounds/normal/levelcomplete1.wav", false, 4},
        {"media/sounds/normal/explosion1.wav", false, 3},
        {"media/sounds/normal/tetherix1.wav", true, 4},
        {"media/sounds/normal/hit1.wav", false, 0.6f, 3},
        {"media/sounds/normal/propulsion1.wav", true, 4},
    };
    return list;
}

inline const std::vector<std::string>& musicTracks() {
    // Bare names without folder or extension. They can't be derived from tiers(): the menu has its
    // own track, and the last is "PsychoMusic" where the tier is "Psycho".
    static const std::vector<std::string> list = {"MainMenuMusic", "Tutorials", "Noob", "Medium",
                                                  "Gosu", "Zesty", "PsychoMusic"};
    return list;
}

inline const std::vector<std::string>& tiers() {
    // Order and spelling both matter: the list is compared element by element with the lines of
    // lev/order.txt, and each name is also used as the folder name under lev/.
    static const std::vector<std::string> list = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};
    return list;
}

}  // namespace datatest

namespace datatest {

// Path of variant n of a sound, given its variant 1.
inline std::string variantPath(const SoundEntry& s, int n) {
    // Cuts the last five characters, "1.wav", so the stored path must end in a single digit and
    // that extension. For n = 2, "media/sounds/shippart1.wav" becomes
    // "media/sounds/shippart2.wav". The number is not checked against the entry's variant count;
    // keeping it within 1 to variants is up to the caller.
    return s.path.substr(0, s.path.size() - 5) + std::to_string(n) + ".wav";
}

}  // namespace datatest
