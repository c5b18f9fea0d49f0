#pragma once
// The server's log: one line at a time on standard output, each with the UTC
// time. Lines never hold a password digest, a token or a reply body, and each
// is one line whatever its message holds (line breaks in it are written as
// "\n"), so that an operator's tools read one entry a line.
//
// Logging never waits for the output: lines go through a bounded queue to a
// thread of the log's own that writes them, so a slow or stalled standard
// output never holds up a connection. Lines the queue has no room for are
// dropped, counted, and the count is written once the output takes lines
// again. Refusals of one kind from one address are written once in ten
// seconds with a count of the others, and all clients' lines together take a
// bounded number of bytes in ten seconds, past which they are counted
// (LogSummary). So are the store's lines, and the fill's, each apart: a
// failing database writes one for every call.
#include <string>

void serverLog(const std::string& line);
// The store's lines (its errors), and the fill's: each bounded apart.
void serverLogStore(const std::string& line);
void serverLogFill(const std::string& line);

// Waits until the lines logged so far are written, or `milliseconds` pass
// (the output may be stalled); writes the counts of refusals still being
// summarized. The program calls it before it ends.
bool serverLogFlush(int milliseconds);

// The game's code that the server runs (the level and replay loaders, the
// ticks a replay is verified with) prints lines of its own on standard output,
// meant for a player's terminal. From this call on, the log alone writes to
// the standard output the program was given, and whatever else the process
// prints there goes nowhere, so the log stays one line per request. Call it
// before any thread starts. False (with the reason) when it cannot be done;
// the log then writes to standard output as before.
bool serverLogOwnStandardOutput(std::string& error);

// `text` with its line breaks written as "\n" and "\r".
std::string serverLogOneLine(const std::string& text);
