// EXRandomGenerator: random values in the open interval (0, 1) for pairing codes and trusted
// tokens, drawn from the operating system's cryptographic random source.
#pragma once

class EXRandomGenerator {
public:
    EXRandomGenerator() = default;

    // A value above 0 and never above 0.99999988, uniformly spread over 2^31 - 2 steps. Every
    // value comes from the operating system (getrandom), so no two generators repeat each other
    // and no value can be guessed from the time or from earlier values. Safe on any thread.
    double randomValue();
};
