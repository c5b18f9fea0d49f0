/*
 * Routes each request to the class that does its work and returns that class's reply. Both ways in
 * meet at start(), which hands an upload its own stepwise function and wraps any other operation
 * in a single step around handleAtOnce(). handle() simply calls the steps until one returns true,
 * so the two ways give the same answer.
 */
#include "scoreservice.h"

// The bounds and the reads get the same maxWantedPerSync, so both work from one number.
ScoreService::ScoreService(AccountStore& accountStore, RunStore& runs, ThrottleStore& throttles,
                           AccountService& a, VerifyPool& v, const LevelTiers& l, const ServiceSettings& set,
                           Clock c, Log lg)
    : bounds(set.maxWantedPerSync, set.maxReplayBytes),
      accountOperations(accountStore, runs, a, l, set.unlock),
      reads(runs, set.maxWantedPerSync),
      uploads(runs, throttles, a, v, set, std::move(c), std::move(lg)) {}

size_t ScoreService::maxBody(Operation op) const { return bounds.maxBody(op); }

size_t ScoreService::replyBound(Operation op, const std::string& body) const { return bounds.replyBound(op, body); }

ServiceReply ScoreService::handle(Operation op, const std::string& body, const RequestContext& request) {
    Steps steps = start(op, body, request);
    ServiceReply reply;
    while (!steps(reply)) {
    }
    return reply;
}

ScoreService::Steps ScoreService::start(Operation op, const std::string& body, const RequestContext& request) {
    if (op == Operation::SubmitReplays) return uploads.start(body, request);
    // `body` is captured by reference, so it must stay alive until the step has run; `request` is
    // copied and may go sooner.
    return [this, op, &body, request](ServiceReply& reply) {
        reply = handleAtOnce(op, body, request);
        return true;
    };
}

ServiceReply ScoreService::handleAtOnce(Operation op, const std::string& body, const RequestContext& request) {
    switch (op) {
        case Operation::CreateProfile:
            return accountOperations.login(body, true, request);
        case Operation::RetrieveProfile:
            return accountOperations.login(body, false, request);
        case Operation::UpdateUnlockedLevels:
            return accountOperations.updateUnlocked(body);
        case Operation::GetScores:
            return reads.getScores(body);
        case Operation::GetNeededReplays:
            return reads.getNeededReplays(body);
        // start() never sends an upload here; a direct call would be refused as NoSuchOperation,
        // like Unknown.
        case Operation::SubmitReplays:
            break;  // in steps
        case Operation::GetReplays:
            return reads.getReplays(body);
        case Operation::Unknown:
            break;
    }
    return ServiceReply::refused(Refusal::NoSuchOperation);
}
