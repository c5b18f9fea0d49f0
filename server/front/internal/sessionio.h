#pragma once
// One connection's I/O, from its accept to its close, on the event-loop
// thread: its head read within its deadline and bound, its body read piece
// by piece (each counted as it arrives) at the pace the rules ask, its
// reply written, what the client still sends drained, and its close. What
// the request is and how it is answered is the subclass's
// (RequestSession): it is told when the head and when the whole body have
// come, and asks for the steps here.
//
// Every handler first checks that the session is still in the phase it was
// started in: a session that gave way to another address has moved on, and
// its aborted operations end there. Inside the front only: it speaks
// Boost.Beast, which nothing above the front needs.
// The parts of Asio and Beast it uses, as in frontloop.h.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admission.h"
#include "bodypacing.h"
#include "frontloop.h"
#include "refusals.h"
#include "requestcontext.h"
#include "requestrules.h"

class SessionIo : public std::enable_shared_from_this<SessionIo> {
public:
    using Clock = std::chrono::steady_clock;
    using tcp = boost::asio::ip::tcp;

    // The body is read in pieces of this size, each counted as it arrives.
    static constexpr size_t CHUNK = 16384;

    enum class Phase { Headers, Body, Working, Writing, Lingering, Ended };

    SessionIo(FrontLoop& loop, Admission::Id id, tcp::socket socket, std::string peer);
    virtual ~SessionIo();
    SessionIo(const SessionIo&) = delete;
    SessionIo& operator=(const SessionIo&) = delete;

    // Reads the request's head.
    void start();
    // Gives up what it holds for a newcomer (the admission has counted its
    // share back already): a request being received is answered 503,
    // anything else closed.
    void giveWay();
    // The server stops: nothing more is waited for but a body already
    // arriving, and that only a short while.
    void hurry();

protected:
    // The request line and its headers have come, within their bounds:
    // `forwardedFor` is the last X-Forwarded-For field. Next, receiveBody()
    // or a refusal.
    virtual void headReceived(const RequestHead& head, const std::string& forwardedFor) = 0;
    // The whole body has come (it is `body`). Next, awaitWork() or a refusal.
    virtual void bodyReceived() = 0;

    // Reads a body of `length` bytes at the pace the settings ask (an
    // upload's kept out of the share held for the small requests).
    void receiveBody(size_t length, bool upload);
    // The request waits for a thread, then is worked on: no deadline of its
    // own meanwhile. Until a thread takes it, it may give way like a body
    // being received.
    void awaitWork();
    // Takes the request's work back while it waits for a thread: true when
    // it was; false once its work has begun.
    virtual bool withdrawWork() = 0;
    // A refusal by its row: the reply and the close; nothing more of the
    // request is read. A row that is paced (a body turned away) is answered
    // after the refusal's pause.
    void refuse(Refusal refusal);
    // The refusal's reply, now.
    void answerRefusal(Refusal refusal);
    bool refusalsPause() const;
    // The pause of a refusal, holding nothing: the body given back, the
    // place to whoever needs it meanwhile (counted as held back); then
    // `then`, unless the connection was closed meanwhile (it gave way).
    template <class Then>
    void afterPause(Then then);
    // Writes the reply, then drains and closes.
    void write(int status, std::string content);
    void releaseBody();
    // Runs `work` on the event loop's thread.
    template <class Work>
    void onLoop(Work work);

    FrontLoop& loop;
    const Admission::Id id;
    const std::string peer;
    RequestContext context;
    std::string body;

private:
    void headerRead(boost::beast::error_code ec);
    void armBodyTimer();
    void readBody();
    void bodyRead(boost::beast::error_code ec);
    // Makes room for `n` more bytes of body.
    void growBodyFor(size_t n);
    // Says it is done sending, and drops what the client still sends until
    // it closes too (or a short while passes).
    void linger();
    void drain();
    // Stops the read in progress; its handler then finds the session moved on.
    void cancelReading();
    void closeNow(Refusal refusal);
    void releaseReply();
    void end();

    boost::beast::tcp_stream stream;
    boost::asio::steady_timer bodyTimer;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> parser;
    std::optional<boost::beast::http::response<boost::beast::http::string_body>> reply;
    std::vector<char> chunk;
    Phase phase = Phase::Headers;
    bool pausing = false;  // a refusal waits out its pause (on bodyTimer)
    boost::beast::error_code ignoredError;
    bool upload = false;
    size_t length = 0;
    size_t drained = 0;
    std::optional<BodyPacing> pacing;
};

template <class Then>
void SessionIo::afterPause(Then then) {
    releaseBody();
    pausing = true;
    if (loop.admission.pause(id)) loop.takeInHeldSoon();
    bodyTimer.expires_after(std::chrono::milliseconds(loop.settings.refusalPauseMilliseconds));
    bodyTimer.async_wait([self = shared_from_this(), then = std::move(then)](const boost::system::error_code&) mutable {
        if (self->phase != Phase::Working) return;
        self->pausing = false;
        then();
    });
}

template <class Work>
void SessionIo::onLoop(Work work) {
    boost::asio::post(loop.io, std::move(work));
}
