// EXDateComponents: a record of calendar fields, each of them possibly absent, that EXCalendar
// builds a moment from, fills from a moment, or adds to a moment.
#pragma once

#include <cstdint>
#include <optional>

struct EXDateComponents {
    std::optional<int64_t> year; // extended year: 0 is 1 BC, -1 is 2 BC
    std::optional<int64_t> month; // 1..12 when read from a moment; any value when building
    std::optional<int64_t> day;
    std::optional<int64_t> hour;
    std::optional<int64_t> minute;
    std::optional<int64_t> second;
    std::optional<int64_t> weekday; // 1 Sunday .. 7 Saturday
    std::optional<int64_t> weekOfYear; // by the calendar's first weekday and week-1 rule

    friend bool operator==(const EXDateComponents&, const EXDateComponents&) = default;
};
