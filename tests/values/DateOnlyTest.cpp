/*
 * Checks the two small value types for a day and a time of day: how they pack three parts into one
 * integer, write and read text, compare and hash, and turn into a moment and back. The packed
 * integer carries the whole value, so equality and hashing can be checked through it. Missing
 * values are passed as std::nullopt. The conversions to a moment use the local zone.
 */
#include "values/EXDateOnly.h"
#include "values/EXTimeOnly.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <unordered_set>

TEST(DateOnly, PacksAndUnpacksBitExact)
{
    // The parts are packed as year * 65536 + month * 256 + day: 131989504 + 768 + 9 = 131990281
    // for 9 March 2014. For a negative year the size is packed first and the sign then covers the
    // whole number: -(44 * 65536 + 3 * 256 + 15) = -2884367.
    struct Case {
        int64_t year, month, day, packed;
    } cases[] = {
        {2014, 3, 9, 131990281},
        {-44, 3, 15, -2884367},
        {0, 0, 0, 0},
        {32767, 12, 31, 32767LL * 65536 + 12 * 256 + 31},
    };
    for (const auto& c : cases) {
        const EXDateOnly value(c.year, c.month, c.day);
        EXPECT_EQ(value.integerValue(), c.packed);
        const EXDateOnly back(c.packed);
        EXPECT_EQ(back.year(), c.year);
        EXPECT_EQ(back.month(), c.month);
        EXPECT_EQ(back.day(), c.day);
    }
    EXPECT_EQ(EXTimeOnly(8, 30, 0).integerValue(), 531968);
}

TEST(DateOnly, TextForms)
{
    // The static function pads the year to four digits for storage, whereas description() leaves
    // the year, or the hour, unpadded.
    EXPECT_EQ(EXDateOnly::stringFromDateOnly(EXDateOnly(5, 1, 2)), "0005-01-02");
    EXPECT_EQ(EXDateOnly(5, 1, 2).description(), "5-01-02");
    EXPECT_EQ(EXDateOnly::stringFromDateOnly(EXDateOnly(2014, 3, 9)), "2014-03-09");
    EXPECT_EQ(EXDateOnly(-44, 3, 15).description(), "-44-03-15");
    EXPECT_TRUE(EXDateOnly::stringFromDateOnly(std::nullopt).isNull());
    EXPECT_EQ(EXTimeOnly::stringFromTimeOnly(EXTimeOnly(7, 5, 3)), "07:05:03");
    EXPECT_EQ(EXTimeOnly(7, 5, 3).description(), "7:05:03");
}

TEST(DateOnly, ParsesTheStorageFormAndRejectsMalformedText)
{
    // Spaces around the parts and text after the day are accepted. Month and day are checked only
    // against 1 to 12 and 1 to 31, so 31 February is kept as written. A leading minus belongs to
    // the year, but a doubled separator is an error.
    const std::optional<EXDateOnly> march9 = EXDateOnly(2014, 3, 9);
    const struct {
        const char* text;
        std::optional<EXDateOnly> expected;
    } cases[] = {
        {"2014-03-09", march9},
        {"2014-3-9", march9},
        {"  2014-03-09 \n", march9},
        {"2014 - 03 - 09", march9},
        {"2014-03-09T10:00", march9},
        {"2014-02-31", EXDateOnly(2014, 2, 31)},
        {"-44-03-15", EXDateOnly(-44, 3, 15)},
        {"2014--03-09", std::nullopt},
        {"2014/03/09", std::nullopt},
        {"2014-13-01", std::nullopt},
        {"2014-03-00", std::nullopt},
        {"2014-03-32", std::nullopt},
        {"2014-03", std::nullopt},
        {"", std::nullopt},
        {"x2014-03-09", std::nullopt},
        // A year too large to pack is refused rather than wrapped.
        {"99999999999999999999-01-01", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EXDateOnly::dateOnlyFromString(QString::fromUtf8(c.text)), c.expected)
            << c.text;
    EXPECT_EQ(EXDateOnly::dateOnlyFromString(QString()), std::nullopt);
}

TEST(TimeOnly, ParsesAllThreePartsWithinBounds)
{
    // Unlike a date, whose parts start at 1 for month and day, a time may be all zeros. Seconds
    // are required, so "08:30" gives nothing.
    const struct {
        const char* text;
        std::optional<EXTimeOnly> expected;
    } cases[] = {
        {"23:59:59", EXTimeOnly(23, 59, 59)},
        {"7:5:3", EXTimeOnly(7, 5, 3)},
        {"00:00:00", EXTimeOnly(0, 0, 0)},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"-1:00:00", std::nullopt},
        {"08:30", std::nullopt},
        {"08::30:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EXTimeOnly::timeOnlyFromString(QString::fromUtf8(c.text)), c.expected)
            << c.text;
    EXPECT_EQ(EXTimeOnly::stringFromTimeOnly(EXTimeOnly::timeOnlyFromString("7:5:3")), "07:05:03");
}

TEST(DateOnly, ComparesEqualsAndHashesByPackedValue)
{
    const EXDateOnly a(2014, 3, 9), b(2014, 3, 9), later(2014, 3, 10), negative(-1, 12, 31);
    // A missing value sorts before a present one.
    EXPECT_EQ(a.compare(std::nullopt), 1);
    EXPECT_EQ(a.compare(b), 0);
    EXPECT_EQ(a.compare(later), -1);
    EXPECT_EQ(later.compare(a), 1);
    EXPECT_EQ(negative.compare(a), -1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The set drops the duplicate only if equal values also have equal hashes.
    EXPECT_EQ(std::unordered_set<EXDateOnly>({a, b, later}).size(), 2u);
    EXPECT_EQ(EXTimeOnly(1, 2, 3).compare(std::nullopt), 1);

    // The same packed value as a different kind is a different value.
    EXPECT_NE(QVariant::fromValue(EXDateOnly(531968)), QVariant::fromValue(EXTimeOnly(531968)));
    // Shows that QVariant really compares these values; otherwise the inequality above could hold
    // for any two of them.
    EXPECT_EQ(QVariant::fromValue(EXDateOnly(531968)), QVariant::fromValue(EXDateOnly(531968)));
}

TEST(DateOnly, StandsForNoonOfItsDayInTheLocalZone)
{
    // 2014-03-30 is the day Europe/Berlin moves to summer time.
    for (const EXDateOnly day : {EXDateOnly(2014, 3, 9), EXDateOnly(2014, 3, 30),
                                 EXDateOnly(2014, 10, 26)}) {
        // Noon keeps clear of the night-time clock changes. It is 11:00 UTC on 9 March but 10:00
        // UTC on 30 March, and both must lead back to the same day.
        const QDateTime local = day.date().toLocalTime();
        EXPECT_EQ(local.date(), QDate(int(day.year()), int(day.month()), int(day.day())));
        EXPECT_EQ(local.time(), QTime(12, 0));
        EXPECT_EQ(EXDateOnly::dateOnlyFromDate(day.date()), day);
    }
    // Out-of-range parts are normalised by the calendar.
    EXPECT_EQ(EXDateOnly(2014, 4, 31).date().toLocalTime().date(), QDate(2014, 5, 1));
    EXPECT_EQ(EXDateOnly::dateOnlyFromDate(), EXDateOnly::dateOnlyFromDate(QDateTime::currentDateTimeUtc()));
}

TEST(TimeOnly, StandsForTodayAtThatTime)
{
    // Only the time is given, so the day is filled in from the current date.
    const QDateTime moment = EXTimeOnly(8, 30, 15).date().toLocalTime();
    EXPECT_EQ(moment.date(), QDate::currentDate());
    EXPECT_EQ(moment.time(), QTime(8, 30, 15));
    EXPECT_EQ(EXTimeOnly::timeOnlyFromDate(moment), EXTimeOnly(8, 30, 15));
}
