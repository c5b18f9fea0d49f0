// LIBS: vw_server
// Score-server request bodies arrive from anyone: whatever the bytes, every
// request reader must accept or refuse them without reading outside the body,
// and whatever it accepts must lie inside it and be exactly the body. The first
// byte sets the bounds the readers get; the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocolcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const int64_t maxCount = data[0] & 0x0f, maxFileBytes = (data[0] >> 4) * 64;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    LoginRequest login;
    if (parseLoginRequest(body, login) && body.size() != ProtocolLimits::LOGIN_SIZE) std::abort();
    UnlockRequest unlock;
    if (parseUnlockRequest(body, unlock) && body.size() != ProtocolLimits::UNLOCK_SIZE) std::abort();
    ScoresRequest scores;
    if (parseScoresRequest(body, scores) && body.size() != ProtocolLimits::getScoresSize(scores.levels.size()))
        std::abort();
    std::vector<MD5Hash> ids;
    if (parseIdListRequest(body, maxCount, ids) &&
        (static_cast<int64_t>(ids.size()) > maxCount || body.size() != ProtocolLimits::idListSize(ids.size())))
        std::abort();
    SubmitRequest submit;
    if (parseSubmitRequest(body, maxCount, maxFileBytes, submit)) {
        if (submit.tokens.empty() || static_cast<int64_t>(submit.files.size()) > maxCount) std::abort();
        size_t end = 4 + 4 + 16 * submit.tokens.size() + 4;
        for (const SubmitRequest::File& f : submit.files) {
            // Each file follows its byte count, inside the body and its bound.
            if (f.offset != end + 4 || static_cast<int64_t>(f.size) > maxFileBytes || f.offset + f.size > body.size())
                std::abort();
            end = f.offset + f.size;
        }
        if (end != body.size()) std::abort();
    }
    return 0;
}
