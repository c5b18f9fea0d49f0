// vaultwing-server: the score server (see README.md, "Running a score server").
#include <string>
#include <vector>

#include "serverprogram.h"

int main(int argc, char** argv) { return runServer(std::vector<std::string>(argv + 1, argv + argc)); }
