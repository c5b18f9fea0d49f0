#pragma once
// Every reason the server refuses or cuts short a request, in one table: the
// settings that size it, what the client gets and the words its log line
// says. The code that refuses names its row and takes the reply and the words
// from it, so a refusal cannot be added without a row, and the operator's
// page of refusals (docs/refusals.md) lists the same rows
// (tests/server/refusaltable_test.cpp holds both to it). It lies below every layer that refuses, the front and the services.
#include <string>
#include <vector>

enum class Refusal {
    // Connections.
    TooManyConnections,
    TooManyHeldFromAddress,
    TooManyHeld,
    HeldAndClosed,
    HeldGaveWay,
    GaveWayIdle,
    GaveWayWriting,
    GaveWayBody,
    // The request line and headers.
    HeadersTooLarge,
    HeadersTooSlow,
    MalformedHead,
    MethodNotAllowed,
    NoSuchOperation,
    NoPlainLength,
    BodyTooLarge,
    // The body as it arrives.
    BodyNotInTime,
    BodyTooSlow,
    BodySilent,
    TooManyBodies,
    TooManyBodiesFromAddress,
    MalformedBody,
    // Replies.
    TooManyReplyBytes,
    TooManyReplyBytesForAddress,
    // The lanes: only the logins' is bounded (the others take every request
    // the front lets in).
    LoginsWaitingFromAddress,
    LoginsWaiting,
    LoginGaveWay,
    LoginWaitedTooLong,
    // Accounts and logins.
    TooManyNewAccounts,
    SlowedDownAfterAddressFailures,
    SlowedDownAfterNameFailures,
    // Uploads.
    VerificationBudgetSpent,
    TooManyRefusedUploadsToday,
    VerifiedForAnotherRequest,
    // A stop of the server.
    ClosedAtStop,
    HeldAtStop,
    ServerStopping,
    LoginAtStop,
    RequestAtStop,
};

// What the client gets.
enum class RefusalAnswer {
    Closed,  // the connection is closed without a reply (one being written is cut off)
    Status,  // an HTTP error status with no body
    Login,   // 200 with the login code the client shows as "Unable to login."
    Upload,  // 200 to the upload: this run is left unrecorded and offered again at a later sync
};

struct RefusalRow {
    Refusal refusal;
    const char* name;  // the enumerator's
    RefusalAnswer answer;
    int status;  // the HTTP status written; 0 when none is
    // The server.ini settings that size it ("[Server] headerbytes"); empty
    // for the protocol's own rules and a stop.
    const char* settings;
    // The log's words; '#' stands for a number. With the answer they make
    // the kind the log summarizes its refusals by.
    const char* words;
    // Brought on by the address asking more at once than its share: answered
    // after [Server] refusalpausemilliseconds, holding nothing meanwhile.
    bool paced;
};

// Every row, in the order of the enumeration.
const std::vector<RefusalRow>& refusalRows();
const RefusalRow& refusalRow(Refusal refusal);

// The row's words with `number` for its '#'.
std::string refusalWords(Refusal refusal, long long number = 0);
// The result a request's log line gives it: a login's in the form of every
// login's, "code 4 (WORDS)"; any other the words.
std::string refusalResult(Refusal refusal, long long number = 0);
// What the client gets, in the words of docs/refusals.md.
std::string refusalReply(const RefusalRow& row);
// The log's text for the row as docs/refusals.md shows it ('#' for numbers,
// ID and NAME for a replay's).
std::string refusalLogText(const RefusalRow& row);
