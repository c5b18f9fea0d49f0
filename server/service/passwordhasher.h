#pragma once
// Argon2id (libsodium's crypto_pwhash_str) over the 16-byte password digest the
// client sends, so the store never holds anything the client could send again.
// Each hash takes `memLimit` bytes while it runs, so only `atOnce` may run at a
// time: the caller bounds that. The server's logins run on the request
// dispatcher's login lane, `atOnce` threads taking them in turn between client
// addresses; a login waits in that lane holding no request thread, and is
// refused ("busy") past `waitMilliseconds`, or when the lane's places are all
// taken by addresses holding no more than its own. That lane is the one gate
// in front of the hasher.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

struct PasswordSettings {
    // libsodium's interactive settings (2 passes, 64 MiB) by default; the
    // operator may raise them; tests lower them to the minimum.
    unsigned long long opsLimit;
    size_t memLimit;
    int atOnce = 2;
    // Logins that may wait for the hasher, in all and from one address (0:
    // no bound of its own, as many as in all), and the longest one waits.
    // When all places are taken, a login from an address within its share of
    // them takes the place of the newest of an address past its share
    // (FairShares), so what one address queues costs the others nothing:
    // theirs are served in their turn, not after its queue. The players behind one address (a school, a café) may
    // thus take every place when no one else wants one; past its connections'
    // bound an address's logins wait unread in the front, so without a proxy
    // one address queues at most `connectionsperaddress` of them. A place
    // costs a few hundred bytes beside its connection (which the connections'
    // bound already counts). 32 players logging in together take 16 hashes'
    // time on the defaults: under 2 s on an idle processor (0.1 s a hash),
    // about 15 s on a machine so busy that a hash takes 0.9 s. A login waits
    // as long as the client waits for it (120 s, the client's limit for a
    // piece of work) less 10 s for the hash and the reply: an answer after
    // that would find no one reading it.
    int waiting = 256;
    int waitingPerAddress = 0;
    int waitMilliseconds = 110000;
    // Called on the hashing thread before every hash is made or checked:
    // tests count the hashes a login costs, and hold them. Empty: nothing.
    std::function<void()> beforeHash;
    PasswordSettings();
    // The least libsodium allows: for tests only.
    static PasswordSettings fastForTests();
};

class PasswordHasher {
public:
    enum class Result {
        Ok,        // hashed; or the password matches
        Mismatch,  // the password does not match
        Failed,    // hashing failed (out of memory)
    };
    explicit PasswordHasher(const PasswordSettings& settings);
    // Ok or Failed.
    Result hash(const unsigned char digest[16], std::string& out);
    // Ok or Mismatch.
    Result verify(const std::string& stored, const unsigned char digest[16]);
    // True when `stored` was made with other settings than the current ones.
    bool needsRehash(const std::string& stored);
    // Spends the time of a verification without an account, so an unknown name
    // answers as slowly as a wrong password: Mismatch.
    Result verifyNothing(const unsigned char digest[16]);
    // True once a hash could be made with these settings (the stand-in that
    // verifyNothing checks against): false when they ask for more memory
    // than there is, and then no account could be made either.
    bool ready();

private:
    // Makes the stand-in hash; false when hashing failed.
    bool makeDummy();

    PasswordSettings settings;
    std::mutex dummyLock;
    std::string dummy;  // a hash of nothing anyone knows
};
