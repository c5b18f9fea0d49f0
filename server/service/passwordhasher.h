#pragma once
// Argon2id (libsodium's crypto_pwhash_str) over the 16-byte password digest the
// client sends, so the store never holds anything the client could send again.
// Each hash takes `memLimit` bytes while it runs, so only `atOnce` may run at a
// time: the caller bounds that. The server's logins run on the request
// dispatcher's login lane, `atOnce` threads taking them in turn between client
// addresses; a login waits in that lane holding no request thread, and is
// refused ("busy") past `waitMilliseconds` or the lane's bounds. That lane is
// the one gate in front of the hasher.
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
    // Logins that may wait for the hasher, in all and from one address, and
    // the longest one waits. A login from an address that holds less than
    // another takes the place of that one's oldest when all places are taken. 32 players logging in together take 16 hashes'
    // time on the defaults: under 2 s on an idle processor (0.1 s a hash),
    // about 15 s on a machine so busy that a hash takes 0.9 s. The wait
    // leaves room for four times that, and for the hash itself within the
    // 120 s the client gives a login.
    int waiting = 256;
    int waitingPerAddress = 8;
    int waitMilliseconds = 60000;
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
