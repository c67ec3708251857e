/*
 * Checks the titles, icons and values behind a task's status and repeat codes, the step from one
 * status to the next, and the texts made from due dates and reminders. Expected rows are listed
 * here and compared with what BVTaskVocabulary returns, with a recording image manager standing in
 * for the application's. The icon maps are built once and the zone and locale belong to the whole
 * process, so a test's outcome depends on what ran before it in the same process.
 */
#include "RecordingImageManager.h"

#include "model/BVTaskVocabulary.h"
#include "values/EXICU.h"

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Rows stand in the order of the choice set, starting at code -1, so a row's position is its code
// + 1: code 6 is at position 7.
const struct {
    int64_t code;
    const char* titleKey;
    const char* icon;
    const char* smallIcon;
} kStatuses[] = {
    {-1, "Scratchboard", "StatusScratch", "StatusScratchSmall"},
    {0, "Inbox", "StatusInbox", "StatusInboxSmall"},
    {1, "Someday", "StatusSomeday", "StatusSomedaySmall"},
    {2, "Actionable", "StatusActionable", "StatusActionableSmall"},
    {3, "InProgress", "StatusInProgress", "StatusInProgressSmall"},
    {4, "Completed", "StatusCompleted", "StatusCompletedSmall"},
    {5, "Cancelled", "StatusCancelled", "StatusCancelledSmall"},
    {6, "Trash", "StatusTrash", "StatusTrashSmall"},
};

QDateTime utc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// ICU may put a narrow no-break space before AM/PM.
QString plainSpaces(QString text)
{
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

// The order matters: TZ is set first, tzset makes the C library read it, and ICU's separately kept
// default zone is reset last. The change lasts until the process ends.
void setZone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
    EXICU::resetDefaultTimeZone();
}

} // namespace

TEST(TaskVocabulary, StatusesHaveTitlesIconsAndValues)
{
    // The status icons are registered by the application; the vocabulary only looks them up.
    const auto manager = RecordingImageManager::install({"absent"});
    // The images have to be registered before the first call for an icon map, as the maps are not
    // rebuilt later. For code 6 the small icon asks for the image the manager is set up to lack,
    // so exactly one is missing.
    for (const auto& s : kStatuses) {
        manager->loadImageWithName(s.icon, s.icon);
        manager->loadImageWithName(s.code == 6 ? "absent" : s.smallIcon, s.smallIcon);
    }

    const auto choices = BVTaskVocabulary::statusChoiceSet();
    const BVImageMap& icons = BVTaskVocabulary::statusIconMap();
    const BVImageMap& small = BVTaskVocabulary::smallStatusIconMap();
    ASSERT_EQ(choices->itemCount(), 8);
    ASSERT_EQ(icons.size(), 8);
    ASSERT_EQ(small.size(), 8);
    for (int position = 0; position < 8; ++position) {
        const auto& s = kStatuses[position];
        SCOPED_TRACE(s.code);
        EXPECT_TRUE(textTableHas(s.titleKey));
        const auto item = choices->itemAtIndex(position);
        EXPECT_EQ(item->title(), EXLocalizable::localize(s.titleKey));
        // The icon index points into the icon maps, so the maps and the choice set must keep the
        // same order and length.
        EXPECT_EQ(item->iconIndex(), position);
        EXPECT_EQ(item->value(), QVariant(qint64(s.code)));
        EXPECT_EQ(BVTaskVocabulary::stringFromStatus(s.code), item->title());
        EXPECT_EQ(identifierOf(icons[position]), s.icon);
        if (s.code != 6) {
            EXPECT_EQ(identifierOf(small[position]), s.smallIcon);
        }
    }
    EXPECT_EQ(small[7], nullptr); // an image the application lacks keeps its slot
    EXPECT_EQ(choices->indexForItemWithValue(9), -1);
    // 7 and -2 lie just outside the valid range of -1 to 6. The extremes catch arithmetic done
    // before the range check, as INT64_MAX + 1 would overflow.
    for (int64_t outside : {int64_t(9), int64_t(7), int64_t(-2), INT64_MIN, INT64_MAX})
        EXPECT_TRUE(BVTaskVocabulary::stringFromStatus(outside).isNull()) << outside;
    EXPECT_EQ(BVTaskVocabulary::statusChoiceSet(), choices);
}

TEST(TaskVocabulary, StatusIconsStayEmptyWithoutAnImageRegistry)
{
    EXPECT_TRUE(BVTaskVocabulary::statusIconMap().isEmpty());
    EXPECT_TRUE(BVTaskVocabulary::smallStatusIconMap().isEmpty());
    RecordingImageManager::install();
    EXPECT_TRUE(BVTaskVocabulary::statusIconMap().isEmpty()); // built once, before the registry
    EXPECT_EQ(BVTaskVocabulary::statusChoiceSet()->itemCount(), 8);
}

TEST(TaskVocabulary, RepeatCodesHaveTitles)
{
    const char* const keys[] = {"Never",          "EveryDay",     "EveryWeek",
                                "EveryTwoWeeks",  "EveryMonth",   "EveryTwoMonths",
                                "EveryQuarter",   "EveryYear",    "CustomD"};
    const auto choices = BVTaskVocabulary::repeatChoiceSet();
    ASSERT_EQ(choices->itemCount(), 9);
    for (int code = 0; code < 9; ++code) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(textTableHas(keys[code]));
        const auto item = choices->itemAtIndex(code);
        EXPECT_EQ(item->title(), EXLocalizable::localize(keys[code]));
        EXPECT_EQ(item->value(), QVariant(qint64(code)));
        EXPECT_EQ(item->iconIndex(), -1);
        EXPECT_EQ(BVTaskVocabulary::stringFromRepeat(code), item->title());
    }
    EXPECT_TRUE(BVTaskVocabulary::stringFromRepeat(9).isNull());
    EXPECT_TRUE(BVTaskVocabulary::stringFromRepeat(-1).isNull());
}

TEST(TaskVocabulary, StatusCycle)
{
    // Codes 2, 3 and 4 form a loop, and the other known codes enter it at 2, except -1, which goes
    // straight to 4. Unknown codes come back unchanged.
    const struct {
        int64_t from, to;
    } steps[] = {{-1, 4}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 2}, {5, 2},
                 {6, 2},  {7, 7}, {9, 9}, {-2, -2}, {INT64_MIN, INT64_MIN}};
    for (const auto& s : steps)
        EXPECT_EQ(BVTaskVocabulary::nextForStatus(s.from), s.to) << s.from;
}

TEST(TaskVocabulary, DueAndReminderTextsFollowTheZone)
{
    EXPECT_TRUE(BVTaskVocabulary::stringFromDue(QDateTime()).isNull());
    EXPECT_TRUE(BVTaskVocabulary::stringFromReminder(QDateTime()).isNull());

    // 23:30 UTC is already the next day in Berlin.
    EXPECT_EQ(BVTaskVocabulary::stringFromDue(utc(2015, 3, 3, 23, 30)), "Wednesday, Mar 4, 2015");
    // 14:04 UTC is 15:04 in Berlin in winter. The test starts out expecting that zone and English
    // texts.
    EXPECT_EQ(plainSpaces(BVTaskVocabulary::stringFromReminder(utc(2015, 3, 3, 14, 4))),
              "3:04 PM");

    setZone("America/New_York");
    // New York is five hours behind UTC on this date, so 23:30 UTC is 18:30 on the same day.
    EXPECT_EQ(BVTaskVocabulary::stringFromDue(utc(2015, 3, 3, 23, 30)), "Tuesday, Mar 3, 2015");
    EXPECT_EQ(plainSpaces(BVTaskVocabulary::stringFromReminder(utc(2015, 3, 3, 14, 4))),
              "9:04 AM");
}

TEST(TaskVocabulary, DueAndReminderTextsFollowTheLocale)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale is process-wide and is not put back afterwards.
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(BVTaskVocabulary::stringFromDue(utc(2015, 3, 3, 12, 0)), "Dienstag, 03.03.2015");
    EXPECT_EQ(BVTaskVocabulary::stringFromReminder(utc(2015, 3, 3, 14, 4)), "15:04");
}
