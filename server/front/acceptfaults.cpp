/*
 * Sorts the errno of a failed accept() by whether the listening socket can go on, keeping no
 * state.
 */
#include "acceptfaults.h"

#include <cerrno>

AcceptFault classifyAcceptError(int error) {
    switch (error) {
        case ECONNABORTED:
        case EINTR:
        case EAGAIN:
        case ENETDOWN:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ETIMEDOUT:
        case EPERM:  // a firewall refused this connection
            return AcceptFault::RetryNow;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return AcceptFault::RetryAfterPause;
        // An errno not listed, such as EBADF, is taken as the listening socket's own failure.
        default:
            return AcceptFault::Fatal;
    }
}
