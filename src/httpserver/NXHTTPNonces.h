// NXHTTPNonces: the server nonces of Digest authentication, shared by every connection of the
// process: each valid for a lifetime after it was made, each count of a nonce accepted once.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace NXHTTPNonces {

// How long a nonce stays valid, and how many are kept (the oldest go first past that).
constexpr std::chrono::seconds DefaultLifetime {300};
constexpr qsizetype MaximumNonces = 10000;

// A new nonce: a UUID from the system's secure random source, valid from now. Thread-safe.
QString generateNonce();

// Whether the nonce was made here and is still valid.
bool hasRecentNonce(const QString& nonce);

// Accepts `count` for a valid nonce when it is higher than every count accepted for it before,
// on any connection; false otherwise (unknown or expired nonce, replayed or lower count).
bool acceptNonceCount(const QString& nonce, int64_t count);

// Tests shorten the lifetime; a zero duration restores the default. Affects nonces made later.
void setLifetimeForTesting(std::chrono::milliseconds lifetime);

} // namespace NXHTTPNonces
