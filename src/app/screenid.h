#pragma once
// The shell's screen numbers. Number 7 serves no screen and no action leads there.
#include <cstdint>

typedef int32_t ScreenId;

enum : ScreenId {
    SCREEN_TRANSITION = -1,  // a cross-over is running
    SCREEN_LEVEL_SELECT = 0,
    SCREEN_GAME = 1,
    SCREEN_EDITOR = 2,
    SCREEN_PLAYTEST = 3,
    SCREEN_MAIN_MENU = 4,
    SCREEN_PLAYER_SELECT = 5,
    SCREEN_OPTIONS = 6,
    SCREEN_EXIT = 8,
    SCREEN_PLAY_GAME_MENU = 9,
    SCREEN_LEVEL_END = 10,
    SCREEN_GAME_END = 11,
    SCREEN_CREDITS = 12,
    SCREEN_CONTINUE = 13,
    SCREEN_VIDEO_OPTIONS = 14,
    SCREEN_ATTRACT_REPLAY = 15,
};
