/*
 * Hands each call on to the FrontLoop it owns, which holds all the state.
 */
#include "httpfront.h"

#include "frontloop.h"

HttpFront::HttpFront(ScoreService& s, const HttpSettings& h, const PasswordSettings& p, Log l)
    : loop(std::make_unique<FrontLoop>(s, h, p, std::move(l))) {}

// Defaulted here, where FrontLoop is complete: unique_ptr cannot delete an incomplete type.
HttpFront::~HttpFront() = default;

int HttpFront::bind() { return loop->bind(); }
const std::string& HttpFront::problem() const { return loop->problem; }
bool HttpFront::run() { return loop->run(); }
void HttpFront::stop() { loop->stop(); }
bool HttpFront::running() const { return loop->serving; }
