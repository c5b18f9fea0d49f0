/*
 * Runs one request against the configured server and turns its outcome into the shared status.
 */
#include "scoreserver_exchange.h"

#include <cstdio>

#include "httprequest.h"
#include "scoreserver.h"
#include "syncscoresstatus.h"

bool exchangeWithServer(const std::string& operation, const char* method, const std::string& body,
                        std::string& reply) {
    int ret = httpRequest(scoreServerHost, scoreServerPort, serviceRoot + operation, method, body, reply);
    setErrorFromResponse(ret, reply);
    std::printf("ret=%d\n", ret);
    // An error already set by an earlier step also gives false, even if this exchange went well.
    return !g_syncScoresStatus.cancelled && !g_syncScoresStatus.error;
}

void setBadReply() {
    std::printf("reply too short for what it announces\n");
    setError("ERROR: Internal server error.");
}
