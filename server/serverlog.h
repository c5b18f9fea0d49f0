#pragma once
// The server's log: one line at a time on standard output, each with the UTC
// time, flushed at once (an operator or a test reads it as it is written).
// Lines never hold a password digest, a token or a reply body.
#include <string>

void serverLog(const std::string& line);

// The game's code that the server runs (the level and replay loaders, the
// ticks a replay is verified with) prints lines of its own on standard output,
// meant for a player's terminal. From this call on, the log alone writes to
// the standard output the program was given, and whatever else the process
// prints there goes nowhere, so the log stays one line per request. Call it
// before any thread starts. False (with the reason) when it cannot be done;
// the log then writes to standard output as before.
bool serverLogOwnStandardOutput(std::string& error);
