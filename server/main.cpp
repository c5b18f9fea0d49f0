// vaultwing-server: the score server (see README.md, "Running a score server").
#include <string>
#include <vector>

#include "serverlog.h"
#include "serverprogram.h"

namespace {

// The log's last lines are written by its own thread: waited for this long,
// so that a stalled output cannot hold up the end.
const int LOG_FLUSH_MILLISECONDS = 2000;

}  // namespace

int main(int argc, char** argv) {
    const int rc = runServer(std::vector<std::string>(argv + 1, argv + argc));
    serverLogFlush(LOG_FLUSH_MILLISECONDS);
    return rc;
}
