#pragma once
// The program: settings, data folder, store, levels, then HTTP until SIGTERM or
// SIGINT, which let the requests in flight finish before it exits with 0; any
// other end (the listening socket failing by itself) exits with 1.
#include <string>
#include <vector>

int runServer(const std::vector<std::string>& args);
