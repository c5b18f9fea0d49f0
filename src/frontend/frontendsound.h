#pragma once
// The menu sound call the front-end screens make (playMenuSound: 0 move,
// 1 enter, 2 level-menu move); replaceable so tests can listen.
extern void (*frontendMenuSound)(int id, float volume);
