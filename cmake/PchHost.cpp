// Host of the precompiled common headers; it has no code of its own.
