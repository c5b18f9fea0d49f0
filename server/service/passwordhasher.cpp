/*
 * Hashes and checks password digests with libsodium, and keeps one hash of random bytes under a
 * mutex for names without an account. The constructor tries to make that hash, ready() tries again
 * while it is missing, and verifyNothing() checks against a copy.
 */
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

PasswordHasher::PasswordHasher(const PasswordSettings& s) : settings(s) {
    // Safe to call more than once; the program also calls it first thing.
    if (sodium_init() < 0) return;
    makeDummy();
}

bool PasswordHasher::makeDummy() {
    // Hashing runs before the lock is taken, so nobody waits on the mutex for it; two threads
    // making one at once do no harm, as either hash will do.
    unsigned char nothing[16];
    randombytes_buf(nothing, sizeof nothing);
    std::string made;
    const bool ok = hash(nothing, made) == Result::Ok;
    sodium_memzero(nothing, sizeof nothing);
    if (!ok) return false;
    std::lock_guard<std::mutex> guard(dummyLock);
    dummy = made;
    return true;
}

bool PasswordHasher::ready() {
    {
        // The lock ends with this block: makeDummy() takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> guard(dummyLock);
        if (!dummy.empty()) return true;
    }
    return makeDummy();
}

PasswordHasher::Result PasswordHasher::hash(const unsigned char digest[16], std::string& out) {
    char text[crypto_pwhash_STRBYTES];
    if (settings.beforeHash) settings.beforeHash();
    // The text carries its own salt and cost settings, so verify() needs nothing else, and one
    // digest hashed twice gives different texts.
    if (crypto_pwhash_str(text, reinterpret_cast<const char*>(digest), 16, settings.opsLimit, settings.memLimit) != 0)
        return Result::Failed;
    out = text;
    return Result::Ok;
}

PasswordHasher::Result PasswordHasher::verify(const std::string& stored, const unsigned char digest[16]) {
    if (settings.beforeHash) settings.beforeHash();
    return crypto_pwhash_str_verify(stored.c_str(), reinterpret_cast<const char*>(digest), 16) == 0 ? Result::Ok
                                                                                                     : Result::Mismatch;
}

bool PasswordHasher::needsRehash(const std::string& stored) {
    // A string libsodium cannot parse gives -1, which also counts as needing a rehash.
    return crypto_pwhash_str_needs_rehash(stored.c_str(), settings.opsLimit, settings.memLimit) != 0;
}

PasswordHasher::Result PasswordHasher::verifyNothing(const unsigned char digest[16]) {
    std::string stored;
    {
        std::lock_guard<std::mutex> guard(dummyLock);
        stored = dummy;
    }
    // Without the stand-in a verification would end at once and tell that the
    // name has no account: making it spends the same time instead.
    if (stored.empty()) {
        std::string made;
        hash(digest, made);
        return Result::Mismatch;
    }
    // The result is dropped: no digest may pass for a missing account.
    verify(stored, digest);
    return Result::Mismatch;
}
