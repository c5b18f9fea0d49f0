#pragma once
// What an error of accept() means for the listening socket. Linux passes a
// pending connection's network errors on to accept(), and says to retry them:
// they end that one connection, never the listening socket. Running out of
// descriptors or memory passes once connections close, so those are retried
// after a pause (at once, they would only fail again in a busy loop).
enum class AcceptFault { RetryNow, RetryAfterPause, Fatal };

AcceptFault classifyAcceptError(int error);
