#pragma once
// What starting a replay file would meet, found before anything is started:
// the replay and the level it was recorded on must both load.
enum ReplayCheck { REPLAY_STARTS, REPLAY_NOT_LOADED, REPLAY_LEVEL_NOT_LOADED };
