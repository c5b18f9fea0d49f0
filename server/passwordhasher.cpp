/*
 * Turns the client's 16-byte digest into a salted hash string and checks digests against such
 * strings. Both paths take a pass from one gate first, and answer Busy without hashing when they
 * get none.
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

PasswordHasher::PasswordHasher(const PasswordSettings& s)
    : settings(s), gate(s.atOnce, s.waiting, s.waitMilliseconds) {
    // Safe to call more than once; the program also calls it first thing.
    if (sodium_init() < 0) return;
    // Hashed with the current limits, so that checking against `dummy` costs what a real account's
    // check does.
    unsigned char nothing[16];
    randombytes_buf(nothing, sizeof nothing);
    hash(nothing, dummy);
    sodium_memzero(nothing, sizeof nothing);
}

PasswordHasher::Result PasswordHasher::hash(const unsigned char digest[16], std::string& out) {
    char text[crypto_pwhash_STRBYTES];
    // Named, so that it lives until the return, past the hashing.
    HashGate::Pass pass(gate);
    if (!pass) return Result::Busy;
    if (crypto_pwhash_str(text, reinterpret_cast<const char*>(digest), 16, settings.opsLimit, settings.memLimit) != 0)
        return Result::Failed;
    out = text;
    return Result::Ok;
}

PasswordHasher::Result PasswordHasher::verify(const std::string& stored, const unsigned char digest[16]) {
    HashGate::Pass pass(gate);
    if (!pass) return Result::Busy;
    // Salt and limits come from `stored`, so hashes made under earlier settings still verify.
    return crypto_pwhash_str_verify(stored.c_str(), reinterpret_cast<const char*>(digest), 16) == 0 ? Result::Ok
                                                                                                     : Result::Mismatch;
}

bool PasswordHasher::needsRehash(const std::string& stored) {
    // A string libsodium cannot parse gives -1, so it counts as true too.
    return crypto_pwhash_str_needs_rehash(stored.c_str(), settings.opsLimit, settings.memLimit) != 0;
}

PasswordHasher::Result PasswordHasher::verifyNothing(const unsigned char digest[16]) {
    // Busy passes through, as it would for a known name; even a match becomes Mismatch.
    return verify(dummy, digest) == Result::Busy ? Result::Busy : Result::Mismatch;
}
