#pragma once
// The operations called straight on the service of a TestServer (no HTTP):
// accounts made, replays submitted and offered, scores read from the store.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocolcodec.h"
#include "server_fixture.h"

namespace vwtest {

class ServiceTest : public TempDirTest {
protected:
    // With `realVerifier`, replays are verified by it instead of the stand-in.
    // With `database`, the server's store is on it (which outlives the server).
    void start(ServiceSettings s = ServiceSettings(), LevelTiers tiers = LevelTiers(),
               VerifyPool::Verifier realVerifier = nullptr, const TestDatabase* database = nullptr) {
        server.reset(new TestServer(path("scores.sqlite"), tiers, HttpSettings(), s, AccountSettings(), true,
                                    std::move(realVerifier), database));
    }
    void TearDown() override {
        server.reset();
        TempDirTest::TearDown();
    }
    ServiceReply call(Operation op, const std::string& body, const std::string& address = "127.0.0.9") {
        return server->service->handle(op, body, RequestContext(address));
    }

    // Creates an account; returns its token.
    MD5Hash account(const std::string& name) {
        ServiceReply r = call(Operation::CreateProfile,
                              Body().i32(2).hash(playerGUID(name)).hash(hashOf("pw " + name)).bytes);
        EXPECT_EQ(r.body.size(), 40u) << name;
        MD5Hash token;
        if (r.body.size() >= 24) std::memcpy(token.digest, r.body.data() + 8, 16);
        return token;
    }
    ServiceReply submit(const MD5Hash& token, const std::vector<std::vector<uint8_t>>& files,
                        const std::string& address = "127.0.0.9") {
        Body b;
        b.i32(2).i32(1).hash(token).i32(static_cast<int32_t>(files.size()));
        for (const auto& f : files) b.i32(static_cast<int32_t>(f.size())).raw(asString(f));
        return call(Operation::SubmitReplays, b.bytes, address);
    }
    bool held(const MD5Hash& replay) { return wanted({replay}).empty(); }
    std::vector<MD5Hash> wanted(const std::vector<MD5Hash>& offered) {
        Body b;
        b.i32(2).i32(static_cast<int32_t>(offered.size()));
        for (const MD5Hash& h : offered) b.hash(h);
        ServiceReply r = call(Operation::GetNeededReplays, b.bytes);
        std::vector<MD5Hash> out;
        EXPECT_EQ(r.status, 200);
        for (size_t at = 8; at + 16 <= r.body.size(); at += 16) {
            MD5Hash h;
            std::memcpy(h.digest, r.body.data() + at, 16);
            out.push_back(h);
        }
        return out;
    }
    std::vector<StoredScore> listed(const MD5Hash& level) {
        std::vector<StoredScore> s;
        EXPECT_EQ(server->store.runs().bestScores(level, 100, s), StoreStatus::Ok);
        return s;
    }
    std::unique_ptr<TestServer> server;
};

}  // namespace vwtest
