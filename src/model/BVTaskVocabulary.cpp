/*
 * Builds the status and repeat choice lists and the icon tables from two constant tables, and
 * turns codes and dates into display text. The first call that needs a list or a table runs
 * build() through vocabulary(); later calls share the same objects, so titles and icons stay as
 * they were at that moment. Titles are found by position, which makes the row order of both tables
 * part of the behaviour. Date texts take a separate path through the one Formatters object, which
 * has its own lock and does not touch the lists.
 */
#include "model/BVTaskVocabulary.h"

#include "values/BVImageManager.h"
#include "values/EXICU.h"
#include "values/EXLocalizable.h"

#include <QVariant>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <mutex>

namespace {

// One row of kStatuses. The strings are lookup keys for build(), not text to show.
struct Status {
    int64_t code;
    const char* titleKey;
    const char* icon;      // identifier in the image registry
    const char* smallIcon; // identifier in the image registry
};

// In position order: position = code + 1 = icon index.
const Status kStatuses[] = {
    {-1, "Scratchboard", "StatusScratch", "StatusScratchSmall"},
    {0, "Inbox", "StatusInbox", "StatusInboxSmall"},
    {1, "Someday", "StatusSomeday", "StatusSomedaySmall"},
    {2, "Actionable", "StatusActionable", "StatusActionableSmall"},
    {3, "InProgress", "StatusInProgress", "StatusInProgressSmall"},
    {4, "Completed", "StatusCompleted", "StatusCompletedSmall"},
    {5, "Cancelled", "StatusCancelled", "StatusCancelledSmall"},
    {6, "Trash", "StatusTrash", "StatusTrashSmall"},
};

// By repeat code.
const char* const kRepeatKeys[] = {"Never",          "EveryDay",     "EveryWeek",
                                   "EveryTwoWeeks",  "EveryMonth",   "EveryTwoMonths",
                                   "EveryQuarter",   "EveryYear",    "CustomD"};

// Built as a whole: asking for any one member fixes the other three too.
struct Vocabulary {
    std::shared_ptr<EXChoiceList> statuses;
    std::shared_ptr<EXChoiceList> repeats;
    BVImageMap icons;
    BVImageMap smallIcons;
};

Vocabulary build()
{
    Vocabulary v;
    v.statuses = std::make_shared<EXChoiceList>();
    // Serves as the icon index and advances with the rows, so Scratchboard (code -1) gets 0 and
    // Trash (code 6) gets 7.
    int64_t position = 0;
    for (const Status& status : kStatuses)
        v.statuses->addItemWithTitle(EXLocalizable::localize(QLatin1String(status.titleKey)),
                                     position++, QVariant(qint64(status.code)));

    v.repeats = std::make_shared<EXChoiceList>();
    int64_t code = 0;
    for (const char* key : kRepeatKeys)
        v.repeats->addItemWithTitle(EXLocalizable::localize(QLatin1String(key)),
                                    QVariant(qint64(code++)));

    // The tables are not filled later, so the manager must be installed before any first use; even
    // a call to stringFromRepeat() settles them.
    if (const BVImageManager* images = BVImageManager::instance()) {
        for (const Status& status : kStatuses) {
            // Both tables grow by one entry per row, which keeps status + 1 a valid index into
            // either.
            v.icons.append(images->imageWithIdentifier(QLatin1String(status.icon)));
            v.smallIcons.append(images->imageWithIdentifier(QLatin1String(status.smallIcon)));
        }
    }
    return v;
}

const Vocabulary& vocabulary()
{
    // A function-local static is initialised once, even if two threads arrive together, and the
    // references handed out stay valid until the program exits.
    static const Vocabulary v = build();
    return v;
}

// The three formatters, made once in the locale of the first use. ICU formatters are not safe for
// concurrent use, hence the lock; each format follows the process's current time zone, which may
// change while the application runs.
class Formatters {
public:
    static Formatters& shared()
    {
        static Formatters formatters;
        return formatters;
    }

    // Gives a null string for a missing formatter or an invalid date; otherwise brings the
    // formatter to the current time zone before using it.
    QString format(icu::DateFormat* formatter, const QDateTime& date)
    {
        if (!formatter || !date.isValid())
            return QString();
        // Taken before the zone is compared, since adoptTimeZone changes the formatter; one lock
        // serves all three formatters.
        const std::lock_guard<std::mutex> lock(mutex_);
        // createDefault returns an object the caller owns. The formatter takes it over only when
        // the zone differs, hence release(); otherwise the unique_ptr deletes it.
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        if (zone && *zone != formatter->getTimeZone())
            formatter->adoptTimeZone(zone.release());
        icu::UnicodeString text;
        formatter->format(EXICU::toUDate(date), text);
        // The length is passed because getBuffer() does not promise a terminating null; QString
        // copies the UTF-16 units, so text may go out of scope.
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

    // Any of the three may be null if ICU could not create it; format() checks for that.
    std::unique_ptr<icu::DateFormat> mediumDate;
    std::unique_ptr<icu::DateFormat> weekday;
    std::unique_ptr<icu::DateFormat> shortTime;

private:
    Formatters()
    {
        const icu::Locale& locale = icu::Locale::getDefault();
        mediumDate.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
        shortTime.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        // Must start as success: ICU calls do nothing when handed a failure code.
        UErrorCode status = U_ZERO_ERROR;
        auto full = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEEE"), locale,
                                                            status);
        if (U_SUCCESS(status))
            weekday = std::move(full);
    }

    std::mutex mutex_;
};

} // namespace

std::shared_ptr<EXChoiceList> BVTaskVocabulary::statusChoiceSet()
{
    return vocabulary().statuses;
}

const BVImageMap& BVTaskVocabulary::statusIconMap()
{
    return vocabulary().icons;
}

const BVImageMap& BVTaskVocabulary::smallStatusIconMap()
{
    return vocabulary().smallIcons;
}

std::shared_ptr<EXChoiceList> BVTaskVocabulary::repeatChoiceSet()
{
    return vocabulary().repeats;
}

// Works on the codes alone, so it does not trigger the building of the vocabulary.
int64_t BVTaskVocabulary::nextForStatus(int64_t status)
{
    switch (status) {
    case -1: return 4;
    case 0:
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4:
    case 5:
    case 6: return 2;
    default: return status;
    }
}

QString BVTaskVocabulary::stringFromStatus(int64_t status)
{
    // Positions are status + 1; guard the addition against the extreme code a peer could send.
    if (status < -1 || status > 6)
        return QString();
    // Status 4 reads item 5, the Completed row.
    return vocabulary().statuses->sectionAtIndex(0)->titleForItemAtIndex(status + 1);
}

QString BVTaskVocabulary::stringFromRepeat(int64_t repeat)
{
    // Repeat codes start at 0 and need no shift: code 8 reads the ninth key. Codes outside the
    // list are left to titleForItemAtIndex.
    return vocabulary().repeats->sectionAtIndex(0)->titleForItemAtIndex(repeat);
}

QString BVTaskVocabulary::stringFromDue(const QDateTime& due)
{
    // Without this test two null strings would be joined into a lone ", ".
    if (!due.isValid())
        return QString();
    Formatters& f = Formatters::shared();
    return f.format(f.weekday.get(), due) + QStringLiteral(", ")
           + f.format(f.mediumDate.get(), due);
}

QString BVTaskVocabulary::stringFromReminder(const QDateTime& reminder)
{
    Formatters& f = Formatters::shared();
    // Needs no date test of its own, as format() already answers a null string.
    return f.format(f.shortTime.get(), reminder);
}
