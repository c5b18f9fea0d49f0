#pragma once
// The server's log: one line at a time on standard output, each with the UTC
// time, flushed at once (an operator or a test reads it as it is written).
// Lines never hold a password digest, a token or a reply body.
#include <string>

void serverLog(const std::string& line);
