// The tutorial hint table: each tutorial level teaches one thing, and its hint
// names keys by their key-cap pictures.
#include "tutorial.h"

#include <vector>

#include "device.h"
#include "renderer.h"
#include "utils.h"

namespace {

// The folder part of a path must equal this exactly, so a copy of a tutorial level kept in another
// folder gets no hint.
const char* const TUTORIAL_FOLDER = "lev/Tutorials";

// A hint piece: text, or a key picture (path and size).
struct Piece {
    // A null text marks a picture piece. getText decides by this field alone, so a piece sets
    // either text or picture, not both.
    const char* text;
    const char* picture;
    // Drawn width of a picture; text pieces carry 0 here and getText does not read it for them.
    float width;
};

// The wide caps come out 40 by 20 and the arrows 20 by 20, since KEY_HEIGHT is shared by all the
// pictures.
const Piece SPACE = {nullptr, "media/textures/Replay Menu/Space.png", 40};
const Piece ENTER = {nullptr, "media/textures/Replay Menu/Enter.png", 40};
const Piece LEFT = {nullptr, "media/textures/Replay Menu/ArrowLeft.png", 20};
const Piece RIGHT = {nullptr, "media/textures/Replay Menu/ArrowRight.png", 20};
const Piece UP = {nullptr, "media/textures/Replay Menu/ArrowUp.png", 20};
const Piece DOWN = {nullptr, "media/textures/Replay Menu/ArrowDown.png", 20};
const float KEY_HEIGHT = 20;

// Keeps the pointer without copying the characters, so the argument must live as long as the
// table; string literals do.
Piece T(const char* text) { return {text, nullptr, 0}; }

struct Hint {
    // Compared with the bare file name, so the extension and the letter case count.
    const char* file;
    std::vector<Piece> pieces;
};

// The table is built on the first call and kept until the program ends. It holds picture paths
// rather than textures, so building it needs no renderer.
const std::vector<Hint>& hints() {
    static const std::vector<Hint> table = {
        {"Simple.quib",
         {T("Tap "), SPACE, T(" to fire your Tetherix, and use "), LEFT, RIGHT, UP, DOWN,
          T(" to navigate to the exit.")}},
        {"Hook.quib", {T("Be sure not to hit any surface too hard. You could break your Tetherix.")}},
        {"Quick Ride.quib", {T("After you attach, you can tap "), SPACE, T(" again to detach your Tetherix.")}},
        {"Swing Jump.quib",
         {T("Make sure to collect all the coins, or you won't be able to complete the level.")}},
        {"Spike Block.quib", {T("Don't touch spike balls. They hurt!")}},
        {"Shield Pull.quib", {T("A shield will protect you from all damage for a short time.")}},
        {"2 Coins.quib", {T("Some levels may have several coins. Don't forget to collect them all.")}},
        {"Long Shot.quib",
         {T("An extender beam more than doubles the length of your Tetherix. Use it to reach distant areas.")}},
        {"Transparency.quib", {T("Your Tetherix cannot attach to transparent surfaces.")}},
        {"1st Attempt.quib",
         {T("A propeller allows you to fly for a short amount of time. Press "), UP,
          T(" to fire your thrusters.")}},
        {"Gravity Switch.quib", {T("Gravity arrows change the direction of gravity's pull.")}},
        {"Stone Bumps.quib", {T("If you lose health, it will slowly regenerate.")}},
        {"Leap.quib", {T("Be on the lookout for cupcakes. They will pause your timer for 3 seconds.")}},
        {"Health Slide.quib",
         {T("Picking up a mega health adds 100% to your health. If your health is above full, it will "
            "slowly decrease until it's back to normal.")}},
        {"Takeoff.quib",
         {T("Pressing "), LEFT, T(" and "), RIGHT,
          T(" while flying will quickly change your flight direction. Be careful!")}},
        {"Up Slope.quib",
         {T("A magnifying glass zooms out the screen for a short duration, giving you a better picture of "
            "where you need to go.")}},
        {"Coin Clasp.quib", {T("Your Tetherix cannot break while you have a shield.")}},
        {"Gravity's Pull.quib", {T("Gravity can be useful for reaching difficult areas. Let it pull you.")}},
        {"Slight Drop.quib",
         {T("Press "), ENTER, T(" to pause the game. You will then be able to view the whole level with ease.")}},
        {"Collection.quib",
         {T("You have finished the tutorial! Visit the Vaultwing web site to compare your times with the "
            "online scores. Good luck with the rest of the levels!")}},
    };
    return table;
}

// Asks the renderer again for each picture piece. Without a device or renderer the result is an
// empty pointer, which getText still passes on with the piece's size.
Qor::SmartPtr<Qor::Texture> keyPicture(const char* name) {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer) return Qor::SmartPtr<Qor::Texture>();
    return device->renderer->getTexture(name);
}

}  // namespace

TextWithImages getText(const std::string& path) {
    TextWithImages run;
    if (removeFilename(path) != TUTORIAL_FOLDER) return run;
    const std::string file = removePath(path);
    for (const Hint& hint : hints()) {
        // The left side is a std::string, so this compares characters and not pointers.
        if (file != hint.file) continue;
        for (const Piece& p : hint.pieces) {
            // Pieces are added in table order: "Quick Ride.quib" becomes text, a 40 by 20 picture,
            // text. The blanks around a key belong to the neighbouring texts.
            if (p.text) run.addText(p.text);
            else run.addImage(keyPicture(p.picture), p.width, KEY_HEIGHT);
        }
        // The first match ends the search, so a second entry with the same file name would never
        // show.
        return run;
    }
    return run;
}
