/*
 * Holds the table of refusals and turns its rows into text. One set of functions serves a live
 * refusal, looking its row up by enumerator and putting a real number into the words; the other
 * describes a row in general, leaving its '#' in place. Both wrap a login's words through the same
 * helper, so the log and the description keep one form. The table is built on first use and
 * read-only from then on.
 */
#include "refusals.h"

#include "protocolcodec.h"

namespace {

using A = RefusalAnswer;
// Fills a row's first two fields from one identifier, so the printed name cannot drift from the
// enumerator.
#define ROW(name) Refusal::name, #name

// The shared totals a connection gives way in: any of them full makes the
// address holding the most give way (server/admission).
const char* const SHARED_TOTALS = "[Server] maxconnections, bodymegabytesinflight, replymegabytesinflight";

// A login's refusal as the log gives every login's result.
std::string loginResult(const std::string& words) {
    // For TooManyNewAccounts this gives "code 4 (too many new accounts)".
    return "code " + std::to_string(LOGIN_REFUSED) + " (" + words + ")";
}

// The rows must stand in the enumeration's order with none missing, because refusalRow uses the
// enumerator's value as an index. A new refusal goes at the same place in both. The status field
// goes with the answer: 0 for Closed, 200 for Login and Upload, and an error status for Status.
std::vector<RefusalRow> makeRows() {
    return {
        {ROW(TooManyConnections), A::Closed, 0, "[Server] maxconnections", "closed at once, too many connections",
         false},
        {ROW(TooManyHeldFromAddress), A::Closed, 0, "[Server] connectionsperaddress",
         "closed at once, too many connections from this address", false},
        // The held places in all are a quarter of the process's descriptors
        // (at most 8,192), shared by address: an address past its share is
        // refused, or its newest hold gives way.
        {ROW(TooManyHeld), A::Closed, 0, "[Server] connectionsperaddress",
         "closed at once, too many connections held", false},
        {ROW(HeldAndClosed), A::Closed, 0, "[Server] connectionsperaddress, holdbackseconds",
         "held # s and closed, too many connections from this address", false},
        {ROW(HeldGaveWay), A::Closed, 0, "[Server] connectionsperaddress",
         "closed while held: gave way to a client from another address", false},
        {ROW(GaveWayIdle), A::Closed, 0, SHARED_TOTALS, "closed: gave way to a client from another address", false},
        {ROW(GaveWayWriting), A::Closed, 0, SHARED_TOTALS, "reply dropped: gave way to a client from another address",
         false},
        {ROW(GaveWayBody), A::Status, 503, SHARED_TOTALS, "busy: gave way to a client from another address", true},
        {ROW(HeadersTooLarge), A::Status, 431, "[Server] headerbytes", "headers too large", false},
        {ROW(HeadersTooSlow), A::Closed, 0, "[Server] headerseconds", "headers not complete within # s", false},
        {ROW(MalformedHead), A::Status, 400, "", "malformed request", false},
        {ROW(MethodNotAllowed), A::Status, 405, "", "method not allowed", false},
        {ROW(NoSuchOperation), A::Status, 404, "", "no such operation", false},
        {ROW(NoPlainLength), A::Status, 411, "", "no plain Content-Length", false},
        // Only an upload's bound is a setting's; the other operations' are
        // the protocol's (protocol/messagebounds).
        {ROW(BodyTooLarge), A::Status, 413, "[Replays] maxwantedpersync, maxminutes", "body too large", false},
        {ROW(BodyNotInTime), A::Status, 400, "[Server] bodyseconds", "body not complete in time", false},
        {ROW(BodyTooSlow), A::Status, 400, "[Server] bodygraceseconds, bodyminbytespersecond", "body too slow", false},
        {ROW(BodySilent), A::Status, 400, "[Server] bodysilenceseconds", "body stopped arriving", false},
        {ROW(TooManyBodies), A::Status, 503, "[Server] bodymegabytesinflight, smallbodymegabytes",
         "busy: too many bodies being received", true},
        {ROW(TooManyBodiesFromAddress), A::Status, 503, "[Server] bodymegabytesperaddress",
         "busy: too many bodies being received from this address", true},
        {ROW(MalformedBody), A::Status, 400, "", "malformed", false},
        {ROW(TooManyReplyBytes), A::Status, 503, "[Server] replymegabytesinflight", "busy: too many reply bytes waiting",
         false},
        {ROW(TooManyReplyBytesForAddress), A::Status, 503, "[Server] replymegabytesperaddress",
         "busy: too many reply bytes waiting for this address", false},
        {ROW(LoginsWaitingFromAddress), A::Login, 200, "[Passwords] waitingperaddress",
         "busy: too many logins waiting from this address", true},
        {ROW(LoginsWaiting), A::Login, 200, "[Passwords] waiting", "busy: too many logins waiting", true},
        {ROW(LoginGaveWay), A::Login, 200, "[Passwords] waiting", "busy: its place went to an address holding less",
         true},
        {ROW(LoginWaitedTooLong), A::Login, 200, "[Passwords] waitmilliseconds, atonce",
         "busy: waited # ms for the password hasher", false},
        {ROW(TooManyNewAccounts), A::Login, 200, "[Accounts] peraddressperhour", "too many new accounts", false},
        {ROW(SlowedDownAfterAddressFailures), A::Login, 200, 
         "[Accounts] addressfreefailures, maxwaitseconds, failurewindowseconds",
         "slowed down after failures from this address", false},
        {ROW(SlowedDownAfterNameFailures), A::Login, 200, 
         "[Accounts] freefailures, maxwaitseconds, failurewindowseconds",
         "slowed down after failures of this name from this address", false},
        {ROW(VerificationBudgetSpent), A::Upload, 200, "[Replays] verifyminutespersync, verifyminutesperaddressperhour",
         "left for a later sync: the verification budget is spent", false},
        {ROW(TooManyRefusedUploadsToday), A::Upload, 200, "[Replays] refusalsperplayerperday",
         "dropped unverified: too many refused uploads today", false},
        // A copy of a file another request is verifying: it waits for no
        // verdict on a thread, and its client's next sync finds it held.
        {ROW(VerifiedForAnotherRequest), A::Upload, 200, "",
         "left for a later sync: another request is verifying it", false},
        {ROW(ClosedAtStop), A::Closed, 0, "", "closed: server stopping", false},
        {ROW(HeldAtStop), A::Closed, 0, "", "closed while held back, server stopping", false},
        {ROW(ServerStopping), A::Status, 503, "", "server stopping", false},
        {ROW(LoginAtStop), A::Login, 200, "", "busy: server stopping", false},
        {ROW(RequestAtStop), A::Status, 503, "", "busy: server stopping", false},
    };
}

#undef ROW

}  // namespace

const std::vector<RefusalRow>& refusalRows() {
    // A function-local static is initialized once, on the first call, even when several threads
    // arrive together. The vector is const, so references to its rows stay valid while the program
    // runs.
    static const std::vector<RefusalRow> rows = makeRows();
    return rows;
}

// Indexes by position without comparing the row's own `refusal` field: TooManyConnections is 0 and
// takes the first row. A row out of place would hand a refusal another one's answer and words.
const RefusalRow& refusalRow(Refusal refusal) { return refusalRows()[static_cast<size_t>(refusal)]; }

std::string refusalWords(Refusal refusal, long long number) {
    std::string words = refusalRow(refusal).words;
    // Only the first '#' is replaced, so a row's words can carry one number. HeadersTooSlow with
    // 10 gives "headers not complete within 10 s". For words without a mark, `number` is ignored.
    const size_t mark = words.find('#');
    if (mark != std::string::npos) words.replace(mark, 1, std::to_string(number));
    return words;
}

std::string refusalResult(Refusal refusal, long long number) {
    const std::string words = refusalWords(refusal, number);
    // Only a login's words are wrapped. LoginWaitedTooLong with 250 becomes "code 4 (busy: waited
    // 250 ms for the password hasher)", while BodyTooLarge stays "body too large".
    return refusalRow(refusal).answer == RefusalAnswer::Login ? loginResult(words) : words;
}

std::string refusalReply(const RefusalRow& row) {
    std::string reply;
    // No default case, so a compiler that checks enum switches can point out an answer added
    // without its text here.
    switch (row.answer) {
        case RefusalAnswer::Closed:
            reply = "closed, no reply";
            break;
        case RefusalAnswer::Status:
            reply = std::to_string(row.status);
            break;
        case RefusalAnswer::Login:
            // The code comes from LOGIN_REFUSED, but the quoted message is written out and has to
            // be kept in step with what the client shows for that code.
            reply = "200, login code " + std::to_string(LOGIN_REFUSED) + " (\"Unable to login.\")";
            break;
        case RefusalAnswer::Upload:
            reply = "200; the run is offered again at a later sync";
            break;
    }
    // The pause is a property of the row and not of its answer, so it is added after the switch.
    // TooManyBodies gives "503, after the refusal's pause"; TooManyReplyBytes, which is not paced,
    // gives just "503".
    return row.paced ? reply + ", after the refusal's pause" : reply;
}

// Works from the raw words, so a '#' stays as the placeholder for a number: LoginWaitedTooLong
// reads "200 code 4 (busy: waited # ms for the password hasher)".
std::string refusalLogText(const RefusalRow& row) {
    switch (row.answer) {
        case RefusalAnswer::Closed:
            return row.words;
        case RefusalAnswer::Status:
            // The status leads, as it does in RequestContext::logLine: NoSuchOperation gives "404
            // no such operation".
            return std::to_string(row.status) + " " + row.words;
        case RefusalAnswer::Login:
            return "200 " + loginResult(row.words);
        case RefusalAnswer::Upload:
            // The std::string is needed because two C strings cannot be joined with +. ID and NAME
            // are literal placeholders here, standing for a replay's own values.
            return std::string("replay ID of NAME ") + row.words;
    }
    return row.words;
}
