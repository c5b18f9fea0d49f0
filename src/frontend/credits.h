#pragma once
// The credits: a fixed table of rows scrolling up over the moving background
// under "VAULTWING CREDITS", ending three seconds after the last row has come
// to rest or at once on Escape or Return. Six letters typed in order while the
// rows still scroll change the last row's look and the closing sound.
#include <string>
#include <vector>

#include "smartptr.h"
#include "texture.h"
#include "vector3.h"

// One row of the table.
struct Credit {
    enum Kind { WHITE = 0, GREEN = 1, BLUE = 2, LAST = 99 };
    int kind;
    std::string text;
    float gap;  // extra space above the row
};

// The hidden sequence's state, kept by the credits screen alone.
namespace credits {
extern bool special;  // the sequence has been completed
extern int egg;       // letters typed in order so far, 0..5
extern float grey;    // the last row's grey while special; kept across visits
// The six letters (SDL key numbers).
extern const int SEQUENCE[6];
}  // namespace credits

class Credits {
public:
    static constexpr float NOT_STARTED = 999999;
    static constexpr float REST_Y = 370;     // where the last row stops
    static constexpr float SPEED = 90;       // units per second
    static constexpr float SLOW_SPEED = 30;  // while F1 is held

    // One row as laid out for a frame.
    struct PlacedRow {
        int index;
        float x, y;
        Qor::Vector3 colour;
        float alpha;
    };

    Credits();

    void restart();
    // 0 when the screen is over, -1 while it goes on.
    int update(float dt);
    void draw();

    // The scroll step and row layout of one drawn frame (dt seconds, F1 held
    // or not), with their effects: the scroll grows, the last row's arrival
    // starts the end countdown with the coin sound, the grey level moves.
    // Returns the rows to draw (alpha above 0), in table order.
    std::vector<PlacedRow> layoutRows(float dt, bool slow);

    // The sound calls; replaceable so tests can listen.
    static void (*objectSound)(int id, float volume);

    Qor::SmartPtr<Qor::Texture> overlayTexture;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    std::vector<Credit> rows;
    float endCountdown = NOT_STARTED;
    float scroll = 100;
};
