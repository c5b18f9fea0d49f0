#pragma once
// The frame every score-server operation runs: one request, then the transport
// and version check; and the message for a reply that lies about its contents.
#include <string>

// True when the operation may read the reply: neither `cancelled` nor `error`.
bool exchangeWithServer(const std::string& operation, const char* method, const std::string& body,
                        std::string& reply);
// "ERROR: Internal server error." for a reply too short for what it announces.
void setBadReply();
