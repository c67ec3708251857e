#include "values/EXRandomGenerator.h"

#include <QRandomGenerator>

#include <algorithm>

double EXRandomGenerator::randomValue()
{
    // The steps of the classic minimal-standard generator (1 .. 2^31 - 2 over 2^31 - 1), so the
    // values keep their familiar spread; only their source is the system's.
    constexpr quint32 kModulus = 2147483647u;
    const quint32 step = QRandomGenerator::system()->bounded(kModulus - 1) + 1;
    const float value = float(double(step) * (1.0 / double(kModulus)));
    return std::min(double(value), 0.99999988);
}
