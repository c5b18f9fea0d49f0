#include "passwordhasher.h"

#include <sodium.h>

PasswordSettings::PasswordSettings()
    : opsLimit(crypto_pwhash_OPSLIMIT_INTERACTIVE), memLimit(crypto_pwhash_MEMLIMIT_INTERACTIVE) {}

PasswordSettings PasswordSettings::fastForTests() {
    PasswordSettings s;
    s.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    s.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    return s;
}

// Holds one of the `atOnce` places while a hash runs.
class PasswordHasher::Slot {
public:
    explicit Slot(PasswordHasher& h) : owner(h) {
        std::unique_lock<std::mutex> guard(owner.lock);
        owner.freed.wait(guard, [&] { return owner.running < owner.settings.atOnce; });
        ++owner.running;
    }
    ~Slot() {
        std::lock_guard<std::mutex> guard(owner.lock);
        --owner.running;
        owner.freed.notify_one();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    PasswordHasher& owner;
};

PasswordHasher::PasswordHasher(const PasswordSettings& s) : settings(s) {
    // Safe to call more than once; the program also calls it first thing.
    if (sodium_init() < 0) return;
    if (settings.atOnce < 1) settings.atOnce = 1;
    unsigned char nothing[16];
    randombytes_buf(nothing, sizeof nothing);
    hash(nothing, dummy);
    sodium_memzero(nothing, sizeof nothing);
}

bool PasswordHasher::hash(const unsigned char digest[16], std::string& out) {
    char text[crypto_pwhash_STRBYTES];
    Slot slot(*this);
    if (crypto_pwhash_str(text, reinterpret_cast<const char*>(digest), 16, settings.opsLimit, settings.memLimit) != 0)
        return false;
    out = text;
    return true;
}

bool PasswordHasher::verify(const std::string& stored, const unsigned char digest[16]) {
    Slot slot(*this);
    return crypto_pwhash_str_verify(stored.c_str(), reinterpret_cast<const char*>(digest), 16) == 0;
}

bool PasswordHasher::needsRehash(const std::string& stored) {
    return crypto_pwhash_str_needs_rehash(stored.c_str(), settings.opsLimit, settings.memLimit) != 0;
}

void PasswordHasher::verifyNothing(const unsigned char digest[16]) { verify(dummy, digest); }
