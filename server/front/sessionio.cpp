#include "sessionio.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Stage = Admission::Stage;
using Verdict = Admission::Verdict;

namespace {

// After its reply, a connection is read (and what comes dropped) for at most
// this long and this many bytes before it is closed, so that a client still
// sending a body it was refused for gets the reply rather than a reset, while
// one that sends without end costs no more than that.
const int LINGER_SECONDS = 2;
const size_t LINGER_BYTES = 64 * 1024;
// On a stop, a body still arriving has this long to end before it is
// answered 503, so that a supervisor's stop timeout is never reached.
const int STOP_GRACE_SECONDS = 3;

// The last X-Forwarded-For field of a request: its last hop is the one the
// proxy itself appended.
std::string lastForwardedFor(const http::fields& f) {
    std::string last;
    const auto forwarded = f.equal_range("X-Forwarded-For");
    for (auto field = forwarded.first; field != forwarded.second; ++field) last = std::string(field->value());
    return last;
}

RequestHead headOf(const http::request<http::buffer_body>& r) {
    RequestHead h;
    h.method = std::string(r.method_string());
    h.target = std::string(r.target());
    h.contentLengthFields = static_cast<int>(r.count(http::field::content_length));
    if (h.contentLengthFields == 1) h.contentLength = std::string(r[http::field::content_length]);
    h.transferEncoding = r.count(http::field::transfer_encoding) > 0;
    return h;
}

}  // namespace

SessionIo::SessionIo(FrontLoop& l, Admission::Id i, tcp::socket s, std::string p)
    : loop(l),
      id(i),
      peer(std::move(p)),
      stream(std::move(s)),
      bodyTimer(l.io),
      buffer(l.settings.headerBytes + CHUNK) {
    context.address = peer;
}

SessionIo::~SessionIo() {
    if (!body.empty()) sodium_memzero(&body[0], body.size());
}

void SessionIo::start() {
    loop.opened(id, *this);
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(std::min<size_t>(loop.settings.headerBytes, 1u << 30)));
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream.expires_after(std::chrono::seconds(loop.settings.headerSeconds));
    http::async_read_header(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (self->phase == Phase::Headers) self->headerRead(ec);
    });
}

void SessionIo::giveWay() {
    if (phase == Phase::Body) {
        cancelReading();
        return refuse(Refusal::GaveWayBody);
    }
    if (phase == Phase::Working && !pausing) {
        // Waiting for a thread: taken back, unless its work began
        // meanwhile; then it goes on, and what it gave back stays uncounted
        // until it ends (one request a thread at most).
        if (withdrawWork()) return refuse(Refusal::GaveWayBody);
        return loop.admission.stage(id, Stage::Working);
    }
    closeNow(phase == Phase::Writing ? Refusal::GaveWayWriting : Refusal::GaveWayIdle);
}

void SessionIo::hurry() {
    if (phase == Phase::Headers) return closeNow(Refusal::ClosedAtStop);
    if (pausing) bodyTimer.cancel();
    if (phase == Phase::Body) {
        pacing->stopBy(Clock::now() + std::chrono::seconds(STOP_GRACE_SECONDS));
        armBodyTimer();
    }
}

void SessionIo::headerRead(beast::error_code ec) {
    if (ec == http::error::header_limit) return refuse(Refusal::HeadersTooLarge);
    if (ec == http::error::bad_content_length || ec == http::error::multiple_content_length ||
        ec == http::error::bad_transfer_encoding)
        return refuse(Refusal::NoPlainLength);
    if (ec == beast::error::timeout) {
        context.result = parser->got_some() ? refusalWords(Refusal::HeadersTooSlow, loop.settings.headerSeconds)
                                            : "connection closed before a request line came";
        return end();
    }
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == http::error::partial_message) {
        context.result = parser->got_some() ? "connection closed before its headers were complete"
                                            : "connection closed before a request line came";
        return end();
    }
    if (ec) return refuse(Refusal::MalformedHead);
    const auto& request = parser->get();
    headReceived(headOf(request), lastForwardedFor(request));
}

void SessionIo::receiveBody(size_t bytes, bool isUpload) {
    length = bytes;
    upload = isUpload;
    BodyPacingRules rules;
    rules.wholeSeconds = loop.settings.bodySeconds;
    rules.graceSeconds = loop.settings.bodyGraceSeconds;
    rules.minBytesPerSecond = loop.settings.bodyMinBytesPerSecond;
    rules.silenceSeconds = loop.settings.bodySilenceSeconds;
    pacing.emplace(rules, Clock::now());
    if (loop.stopping) pacing->stopBy(Clock::now() + std::chrono::seconds(STOP_GRACE_SECONDS));
    phase = Phase::Body;
    loop.admission.stage(id, Stage::Arriving);
    chunk.resize(CHUNK);
    // The body's deadlines are kept by a timer of its own rather than the
    // stream's, which would close the socket: a body cut off is answered.
    stream.expires_never();
    armBodyTimer();
    readBody();
}

void SessionIo::armBodyTimer() {
    bodyTimer.expires_at(pacing->deadline());
    bodyTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
        if (ec || self->phase != Phase::Body) return;
        const BodyPacing::Cut cut = self->pacing->cutAt(Clock::now());
        if (cut == BodyPacing::Cut::None) return self->armBodyTimer();
        self->cancelReading();
        self->refuse(BodyPacing::refusalOf(cut));
    });
}

void SessionIo::readBody() {
    if (parser->is_done()) return bodyReceived();
    parser->get().body().data = chunk.data();
    parser->get().body().size = chunk.size();
    parser->get().body().more = true;
    http::async_read_some(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (self->phase == Phase::Body) self->bodyRead(ec);
    });
}

void SessionIo::bodyRead(beast::error_code ec) {
    const size_t n = chunk.size() - parser->get().body().size;
    if (n > 0) {
        // Counted as it arrives, never as announced. SubmitReplays keeps
        // out of the share held for the small requests.
        const Admission::Decision d = loop.decide([&] { return loop.admission.body(id, n, upload); });
        if (d.verdict != Verdict::Yes)
            return refuse(d.verdict == Verdict::AddressFull ? Refusal::TooManyBodiesFromAddress
                                                            : Refusal::TooManyBodies);
        growBodyFor(n);
        body.append(chunk.data(), n);
        // Arrivals only move the deadline later: the timer, when it
        // fires, finds that and waits again.
        pacing->arrived(n, Clock::now());
    }
    if (ec == http::error::need_buffer) ec = {};
    if (ec) {
        context.result = "body cut short";
        return end();
    }
    readBody();
}

// The memory that holds a body is at most a quarter (or 64 KiB) more than
// what arrived, never twice as much as growing by doubling would make it, so
// the bound on the bytes of bodies bounds their memory too. A fresh string
// reserves exactly what is asked (growing in place would round up to twice
// the old size).
void SessionIo::growBodyFor(size_t n) {
    const size_t need = body.size() + n;
    if (need <= body.capacity()) return;
    const size_t step = std::max(body.capacity() / 4, 4 * CHUNK);
    std::string grown;
    grown.reserve(std::max(need, std::min(body.capacity() + step, length)));
    grown.append(body);
    if (!body.empty()) sodium_memzero(&body[0], body.size());
    body.swap(grown);
}

void SessionIo::awaitWork() {
    phase = Phase::Working;
    loop.admission.stage(id, Stage::Queued);
    bodyTimer.cancel();
    stream.expires_never();
}

// A refusal its row paces (a body turned away, its bytes past a bound or
// giving way by share) holds nothing while it waits. Answered at once,
// each of fifty hosts holding 2 MB sent its body again at once and took the
// place of the next slow one as soon as there was one: every body stayed
// young, and a player's upload at its line's pace found no room (3 of 6
// answered busy).
void SessionIo::refuse(Refusal refusal) {
    if (!refusalRow(refusal).paced || !refusalsPause()) return answerRefusal(refusal);
    context.result = refusalWords(refusal);
    phase = Phase::Working;
    afterPause([this, refusal] { answerRefusal(refusal); });
}

bool SessionIo::refusalsPause() const { return loop.settings.refusalPauseMilliseconds > 0 && !loop.stopping; }

void SessionIo::answerRefusal(Refusal refusal) {
    releaseBody();
    releaseReply();
    context.status = refusalRow(refusal).status;
    context.result = refusalWords(refusal);
    write(context.status, std::string());
}

void SessionIo::write(int status, std::string content) {
    phase = Phase::Writing;
    loop.admission.stage(id, Stage::Writing);
    bodyTimer.cancel();
    reply.emplace();
    reply->version(10);
    reply->result(static_cast<unsigned>(status));
    reply->keep_alive(false);
    if (status == 200) reply->set(http::field::content_type, "application/octet-stream");
    reply->body() = std::move(content);
    reply->prepare_payload();
    stream.expires_after(std::chrono::seconds(loop.settings.writeTimeoutSeconds));
    http::async_write(stream, *reply, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (!self->reply->body().empty()) sodium_memzero(&self->reply->body()[0], self->reply->body().size());
        // Its bytes are the system's now (or no one's): the memory goes
        // with the count.
        self->reply.reset();
        if (self->phase != Phase::Writing) return;
        self->releaseReply();
        if (ec) self->context.result += " (reply not taken: " + ec.message() + ")";
        self->linger();
    });
}

void SessionIo::linger() {
    phase = Phase::Lingering;
    loop.admission.stage(id, Stage::Lingering);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(std::chrono::seconds(LINGER_SECONDS));
    chunk.resize(CHUNK);
    drain();
}

void SessionIo::drain() {
    stream.async_read_some(asio::buffer(chunk), [self = shared_from_this()](beast::error_code ec, size_t n) {
        if (self->phase != Phase::Lingering) return;
        self->drained += n;
        if (ec || self->drained > LINGER_BYTES) return self->end();
        self->drain();
    });
}

void SessionIo::cancelReading() {
    beast::error_code ignored;
    stream.socket().cancel(ignored);
}

void SessionIo::closeNow(Refusal refusal) {
    const std::string why = refusalWords(refusal);
    context.result = context.result.empty() ? why : context.result + " (" + why + ")";
    // A reply cut off is dropped at once, with a reset: the system
    // would otherwise keep its bytes and go on sending them.
    if (phase == Phase::Writing) stream.socket().set_option(asio::socket_base::linger(true, 0), ignoredError);
    end();
}

void SessionIo::releaseBody() {
    loop.admission.bodyDone(id);
    if (!body.empty()) sodium_memzero(&body[0], body.size());
    std::string().swap(body);
}

void SessionIo::releaseReply() { loop.admission.replyTaken(id); }

void SessionIo::end() {
    if (phase == Phase::Ended) return;
    phase = Phase::Ended;
    bodyTimer.cancel();
    releaseBody();
    loop.admission.close(id);
    beast::error_code ignored;
    stream.socket().close(ignored);
    loop.log(context.logLine() + (loop.stopRequested ? " (server stopping)" : ""));
    loop.closed(id);
}
