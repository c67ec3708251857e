// The terminal logger. Colour support and the code tables are decided once per process; each
// line goes out in one writev so that lines of several writers never interleave.
#include "log/NXTTYLogger.h"

#include "log/NXLogText.h"
#include "log/NXLoggerHop.h"

#include "values/EXICU.h"

#include <QStringEncoder>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <mutex>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Writes log messages to standard error, with colour codes around them where a profile applies.
// The environment is examined once to fill ClassState, whose tables every profile consults when it
// is constructed; from then on a profile holds finished escape codes. Setters pass their changes
// through NXLoggerHop to the logger's queue, where logMessage picks a profile, encodes the text
// and writes the line. The profile list, the tag map and the calendar therefore have no lock of
// their own, while classMutex guards the creation of the class state.
struct ClassState {
    bool colorTerminal = false;
    bool color256 = false;
    bool consoleColors = false;
    // The three vectors run in parallel: one index names the same colour in each. The codes lack
    // the leading ESC and "[", which the profile adds.
    std::vector<QByteArray> fgCodes;
    std::vector<QByteArray> bgCodes;
    std::vector<NXTTYColor> colors;
    std::shared_ptr<NXTTYLogger> instance;
};

// Not recursive: code that already holds it must call decidedState(), since state() would lock it
// again. This also binds the NXTTYLogger constructor, which sharedInstance() runs under the lock.
std::mutex classMutex;
std::unique_ptr<ClassState> classState;

NXTTYColor rgb(int red, int green, int blue)
{
    return NXTTYColor {red / 255.0, green / 255.0, blue / 255.0};
}

void initializeColors16(ClassState& state)
{
    if (!state.colors.empty())
        return;
    static const int table[16][3] = {
        {0, 0, 0},       {194, 54, 33},  {37, 188, 36},  {173, 173, 39},
        {73, 46, 225},   {211, 56, 211}, {51, 187, 200}, {203, 204, 205},
        {129, 131, 131}, {252, 57, 31},  {49, 231, 34},  {234, 236, 35},
        {88, 51, 255},   {249, 53, 248}, {20, 240, 240}, {233, 235, 235},
    };
    for (int i = 0; i < 16; ++i) {
        // The upper eight entries reuse the digits of the lower eight with a "1;" prefix: entry 1
        // is "31m" and entry 9 is "1;31m"; as backgrounds they are "41m" and "1;41m".
        const QByteArray bold = i < 8 ? QByteArray() : QByteArrayLiteral("1;");
        state.fgCodes.push_back(bold + QByteArray::number(30 + i % 8) + 'm');
        state.bgCodes.push_back(bold + QByteArray::number(40 + i % 8) + 'm');
        state.colors.push_back(rgb(table[i][0], table[i][1], table[i][2]));
    }
}

// Codes 16 to 21 keep the calibrated colours they were measured with; the others follow the
// standard xterm palette (a 6x6x6 cube, then 24 greys).
NXTTYColor color256(int code)
{
    static const int calibrated[6][3]
        = {{47, 49, 49}, {60, 42, 144}, {66, 44, 183}, {73, 46, 222}, {81, 50, 253}, {88, 51, 255}};
    // Needs a code of at least 16, which initializeColors256 keeps to; 16 to 21 map to rows 0 to
    // 5.
    if (code <= 21)
        return rgb(calibrated[code - 16][0], calibrated[code - 16][1], calibrated[code - 16][2]);
    if (code >= 232) {
        // Runs from 8 for code 232 to 238 for code 255.
        const int grey = 8 + 10 * (code - 232);
        return rgb(grey, grey, grey);
    }
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    // The offset is read as three base-6 digits, red first. Code 196 gives n = 180, digits 5, 0,
    // 0, and so the colour 255, 0, 0.
    const int n = code - 16;
    return rgb(levels[n / 36], levels[(n / 6) % 6], levels[n % 6]);
}

void initializeColors256(ClassState& state)
{
    if (!state.colors.empty())
        return;
    // Codes 0 to 15 are left out, so a table index is the code less 16: code 196 sits at index
    // 180.
    for (int code = 16; code <= 255; ++code) {
        state.fgCodes.push_back("38;5;" + QByteArray::number(code) + 'm');
        state.bgCodes.push_back("48;5;" + QByteArray::number(code) + 'm');
        state.colors.push_back(color256(code));
    }
}

// Decides colour support from the environment, once.
ClassState& decidedState()
{
    // The caller must hold classMutex, because the first call creates and fills the state.
    if (classState)
        return *classState;
    classState = std::make_unique<ClassState>();
    const char* term = std::getenv("TERM");
    if (term) {
        const QByteArray value = QByteArray(term).toLower();
        // "xterm-256color" sets both flags and loads 240 entries, "xterm-color" sets the first and
        // loads 16, and "vt100" leaves the flags false and the tables empty.
        if (value.contains("color")) {
            classState->colorTerminal = true;
            classState->color256 = value.contains("256");
            if (classState->color256)
                initializeColors256(*classState);
            else
                initializeColors16(*classState);
        }
    } else {
        // Consulted just when TERM is unset; the value must be exactly "YES", in capitals.
        const char* xcodeColors = std::getenv("XcodeColors");
        classState->consoleColors = xcodeColors && std::strcmp(xcodeColors, "YES") == 0;
    }
    Q_ASSERT_X(classState->fgCodes.size() == classState->bgCodes.size()
                   && classState->fgCodes.size() == classState->colors.size(),
               "NXTTYLogger", "Invalid colors/codes array(s)");
    return *classState;
}

ClassState& state()
{
    // The lock covers the creation, not the use of the returned reference. Readers rely on the
    // flags and tables staying unchanged once decided; resetClassStateForTesting() ends the life
    // of the reference.
    std::lock_guard<std::mutex> lock(classMutex);
    return decidedState();
}

// Each component times 255, truncated (k/255 gives k back); an absent colour leaves zeros.
void storeComponents(const std::optional<NXTTYColor>& color, uint8_t* components)
{
    if (!color)
        return;
    const double values[3] = {color->red, color->green, color->blue};
    // Clamping keeps the cast within 0 to 255, and the tiny addend lifts a product that rounding
    // left just below a whole number.
    for (int i = 0; i < 3; ++i)
        components[i] = uint8_t(std::clamp(values[i], 0.0, 1.0) * 255 + 1e-9);
}

const char* processName()
{
    return program_invocation_short_name ? program_invocation_short_name : "";
}

} // namespace

NXTTYLoggerColorProfile::NXTTYLoggerColorProfile(std::optional<NXTTYColor> foreground,
                                                 std::optional<NXTTYColor> background, int32_t mask,
                                                 int32_t context)
    : mask_(mask), context_(context)
{
    storeComponents(foreground, fg_);
    storeComponents(background, bg_);
    // state() takes classMutex, so a profile must not be constructed while that mutex is held. If
    // neither colour kind applies, all three codes stay empty and the profile has no visible
    // effect.
    const ClassState& s = state();
    if (s.colorTerminal) {
        if (foreground) {
            // With the 16-colour table, the red 214, 57, 30 lies nearest to entry 1 (194, 54, 33),
            // so the code becomes ESC followed by "[31m".
            fgCodeIndex_ = NXTTYLogger::codeIndexForColor(*foreground);
            fgCodeRaw_ = s.fgCodes.at(fgCodeIndex_);
            fgCode_ = "\033[" + fgCodeRaw_;
        }
        if (background) {
            bgCodeIndex_ = NXTTYLogger::codeIndexForColor(*background);
            bgCodeRaw_ = s.bgCodes.at(bgCodeIndex_);
            bgCode_ = "\033[" + bgCodeRaw_;
        }
        resetCode_ = "\033[0m";
    } else if (s.consoleColors) {
        // The longest code, with three components of 255, takes 16 characters and the terminating
        // null, so it fits.
        char code[24];
        if (foreground) {
            std::snprintf(code, sizeof code, "\033[fg%u,%u,%u;", fg_[0], fg_[1], fg_[2]);
            fgCode_ = code;
        }
        if (background) {
            std::snprintf(code, sizeof code, "\033[bg%u,%u,%u;", bg_[0], bg_[1], bg_[2]);
            bgCode_ = code;
        }
        resetCode_ = "\033[;";
    }
}

QString NXTTYLoggerColorProfile::description() const
{
    // The raw codes are shown, without ESC, so printing a description doesn't recolour the
    // terminal. They are null, shown as "(null)", for an absent colour and for console colours.
    const QString pointer = QStringLiteral("0x") + QString::number(quintptr(this), 16);
    return QStringLiteral("<NXTTYLoggerColorProfile: %1 mask:%2 ctxt:%3 fg:%4,%5,%6 "
                          "bg:%7,%8,%9 fgCode:%10 bgCode:%11>")
        .arg(pointer, QString::number(mask_), QString::number(context_), QString::number(fg_[0]),
             QString::number(fg_[1]), QString::number(fg_[2]), QString::number(bg_[0]),
             QString::number(bg_[1]), QString::number(bg_[2]),
             fgCodeRaw_.isNull() ? QStringLiteral("(null)") : QString::fromLatin1(fgCodeRaw_),
             bgCodeRaw_.isNull() ? QStringLiteral("(null)") : QString::fromLatin1(bgCodeRaw_));
}

std::shared_ptr<NXTTYLogger> NXTTYLogger::sharedInstance()
{
    std::lock_guard<std::mutex> lock(classMutex);
    ClassState& s = decidedState();
    if (!s.instance)
        s.instance = std::shared_ptr<NXTTYLogger>(new NXTTYLogger());
    return s.instance;
}

void NXTTYLogger::resetClassStateForTesting()
{
    // Declared outside the locked block so that the old state, and perhaps the last reference to
    // the logger, is destroyed after classMutex is released.
    std::unique_ptr<ClassState> old;
    {
        std::lock_guard<std::mutex> lock(classMutex);
        old = std::move(classState);
    }
}

bool NXTTYLogger::isColorTerminal()
{
    return state().colorTerminal;
}
bool NXTTYLogger::is256ColorTerminal()
{
    return state().color256;
}
bool NXTTYLogger::usesConsoleColors()
{
    return state().consoleColors;
}

unsigned NXTTYLogger::codeIndexForColor(const NXTTYColor& color)
{
    const ClassState& s = state();
    // Larger than any distance between two colours with components from 0 to 1, which is at most
    // about 1.73, so the first entry always replaces it. The strict comparison below keeps the
    // lower index on a tie.
    double best = 100;
    unsigned bestIndex = 0;
    for (size_t i = 0; i < s.colors.size(); ++i) {
        const NXTTYColor& entry = s.colors[i];
        const double distance
            = std::sqrt(std::pow(entry.red - color.red, 2) + std::pow(entry.green - color.green, 2)
                        + std::pow(entry.blue - color.blue, 2));
        if (distance < best) {
            best = distance;
            bestIndex = unsigned(i);
        }
    }
    return bestIndex;
}

NXTTYLogger::NXTTYLogger()
    : NXAbstractLogger(QStringLiteral("nx.log.ttyLogger")),
      calendar_(EXICU::createCurrentCalendar()), app_(processName()),
      pid_(QByteArray::number(qint64(::getpid())))
{
    colorProfilesArray_.reserve(8);
}

NXTTYLogger::~NXTTYLogger() = default;

bool NXTTYLogger::colorsEnabled()
{
    return NXLoggerHop::read(*this, colorsEnabled_);
}

void NXTTYLogger::setColorsEnabled(bool enabled)
{
    Q_ASSERT_X(!isOnInternalLoggerQueue(), "NXTTYLogger",
               "MUST access ivar directly, NOT via self.* syntax.");
    NXLoggerHop::apply<NXTTYLogger>(
        *this, [enabled](NXTTYLogger& logger) { logger.setColorsEnabledOnQueue(enabled); });
}

void NXTTYLogger::setColorsEnabledOnQueue(bool enabled)
{
    colorsEnabled_ = enabled;
    // The defaults are loaded for a disabling call too, and return on the next call after
    // clearColorsForAllFlags(). Tag profiles don't count here.
    if (colorProfilesArray_.empty()) {
        colorProfilesArray_.push_back(std::make_shared<NXTTYLoggerColorProfile>(
            rgb(214, 57, 30), std::nullopt, NXLogFlagError, 0));
        colorProfilesArray_.push_back(std::make_shared<NXTTYLoggerColorProfile>(
            rgb(204, 121, 32), std::nullopt, NXLogFlagWarning, 0));
    }
}

void NXTTYLogger::installProfile(std::shared_ptr<NXTTYLoggerColorProfile> profile)
{
    for (auto& existing : colorProfilesArray_) {
        // Both values must be equal; overlapping masks such as 1 and 3 stay separate entries.
        // Replacing in place keeps the entry's position, which matters because profileFor() takes
        // the first match.
        if (existing->mask() == profile->mask() && existing->context() == profile->context()) {
            existing = std::move(profile);
            return;
        }
    }
    colorProfilesArray_.push_back(std::move(profile));
}

void NXTTYLogger::setForegroundColor(std::optional<NXTTYColor> foreground,
                                     std::optional<NXTTYColor> background, int32_t flag,
                                     int32_t context)
{
    // Built on the calling thread, so the colour lookup is finished before the hop. A profile has
    // no setters, which lets it cross threads without a lock.
    auto profile = std::make_shared<NXTTYLoggerColorProfile>(foreground, background, flag, context);
    NXLoggerHop::apply<NXTTYLogger>(
        *this, [profile](NXTTYLogger& logger) { logger.installProfile(profile); });
}

void NXTTYLogger::setForegroundColor(std::optional<NXTTYColor> foreground,
                                     std::optional<NXTTYColor> background,
                                     std::shared_ptr<void> tag)
{
    Q_ASSERT_X(tag, "NXTTYLogger", "Invalid tag");
    if (!tag)
        return;
    // The zero mask and context are placeholders: profiles in the tag map are found by tag alone.
    auto profile = std::make_shared<NXTTYLoggerColorProfile>(foreground, background, 0, 0);
    NXLoggerHop::apply<NXTTYLogger>(*this, [profile, tag](NXTTYLogger& logger) {
        // The entry owns the tag as well as the profile, so the address used as key can't be
        // reused by another object while the entry exists.
        logger.colorProfilesDict_[tag.get()] = {tag, profile};
    });
}

void NXTTYLogger::clearColorsForFlag(int32_t flag, int32_t context)
{
    NXLoggerHop::apply<NXTTYLogger>(*this, [flag, context](NXTTYLogger& logger) {
        auto& profiles = logger.colorProfilesArray_;
        for (auto it = profiles.begin(); it != profiles.end(); ++it) {
            if ((*it)->mask() == flag && (*it)->context() == context) {
                profiles.erase(it);
                // Erasing invalidates the iterator, so the loop must end here. One removal is
                // enough because installProfile() keeps a single entry for each mask and context.
                return;
            }
        }
    });
}

void NXTTYLogger::clearColorsForTag(const std::shared_ptr<void>& tag)
{
    // The address is just compared, never dereferenced. A null tag removes nothing, since null
    // keys aren't stored.
    const void* key = tag.get();
    NXLoggerHop::apply<NXTTYLogger>(
        *this, [key](NXTTYLogger& logger) { logger.colorProfilesDict_.erase(key); });
}

void NXTTYLogger::clearColorsForAllFlags()
{
    NXLoggerHop::apply<NXTTYLogger>(
        *this, [](NXTTYLogger& logger) { logger.colorProfilesArray_.clear(); });
}

void NXTTYLogger::clearColorsForAllTags()
{
    NXLoggerHop::apply<NXTTYLogger>(*this,
                                    [](NXTTYLogger& logger) { logger.colorProfilesDict_.clear(); });
}

void NXTTYLogger::clearAllColors()
{
    NXLoggerHop::apply<NXTTYLogger>(*this, [](NXTTYLogger& logger) {
        logger.colorProfilesArray_.clear();
        logger.colorProfilesDict_.clear();
    });
}

const NXTTYLoggerColorProfile* NXTTYLogger::profileFor(const NXLogMessage& message) const
{
    if (!colorsEnabled_)
        return nullptr;
    // A tag profile wins over the flag profiles; a tagged message without one falls through to
    // them.
    if (message.tag()) {
        auto found = colorProfilesDict_.find(message.tag().get());
        if (found != colorProfilesDict_.end())
            return found->second.second.get();
    }
    for (const auto& profile : colorProfilesArray_) {
        // The mask is tested by bits, so a mask of 3 covers errors and warnings, while the context
        // must be equal. The returned pointer is borrowed from the list and holds until the list
        // changes on this queue.
        if ((profile->mask() & message.logFlag()) && profile->context() == message.logContext())
            return profile.get();
    }
    return nullptr;
}

QByteArray NXTTYLogger::timestampText(const QDateTime& date)
{
    const UDate when = EXICU::toUDate(date);
    // ICU calls do nothing once the status holds a failure, so an error from setTime also carries
    // through the field reads.
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(when, status);
    auto field = [&](UCalendarDateFields which) { return long(calendar_->get(which, status)); };
    const long year = field(UCAL_EXTENDED_YEAR);
    // ICU counts months from 0.
    const long month = field(UCAL_MONTH) + 1;
    const long day = field(UCAL_DATE);
    const long hour = field(UCAL_HOUR_OF_DAY);
    const long minute = field(UCAL_MINUTE);
    const long second = field(UCAL_SECOND);
    // fmod keeps the sign, so times before 1970 need the shift: -1 becomes 999, while 250 becomes
    // 1250 and then 250 again.
    const int milliseconds = int(std::fmod(std::fmod(when, 1000.0) + 1000.0, 1000.0));
    // The usual text has 23 characters and a terminating null. For a longer one snprintf returns
    // the untruncated length, hence the clamp below.
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld:%03d",
                                     year, month, day, hour, minute, second, milliseconds);
    return QByteArray(text, std::clamp(length, 0, int(sizeof text) - 1));
}

void NXTTYLogger::logMessage(const std::shared_ptr<NXLogMessage>& message)
{
    QString text = formatter_ ? formatter_->formatLogMessage(*message) : message->logMsg();
    if (text.isNull())
        return;
    // An unformatted text shares its buffer with the message, so equal pointers mean that the
    // prefix is still to be added; this includes a formatter that returns the message text itself.
    // The test must precede the escaping, which may allocate a new buffer.
    const bool isFormatted = text.constData() != message->logMsg().constData();
    // Done before the colour codes are joined on, so those keep their ESC while any ESC from the
    // message or formatter becomes visible.
    text = NXLogText::escapingControlCharacters(text);

    const NXTTYLoggerColorProfile* profile = profileFor(*message);
    static const QByteArray empty;
    const QByteArray& fgCode = profile ? profile->fgCode() : empty;
    const QByteArray& bgCode = profile ? profile->bgCode() : empty;
    const QByteArray& resetCode = profile ? profile->resetCode() : empty;

    // Short lines are encoded on the stack; only long ones take the heap.
    char stackBuffer[4096];
    // Declared at this level because `bytes` may point into it until writev has run.
    QByteArray heapBuffer;
    const char* bytes = nullptr;
    size_t length = 0;
    QStringEncoder encoder(QStringEncoder::Utf8);
    // A UTF-16 unit needs at most 3 bytes in UTF-8, so up to 1365 units (4095 bytes) go on the
    // stack.
    if (text.size() * 3 < qsizetype(sizeof stackBuffer)) {
        char* end = encoder.appendToBuffer(stackBuffer, text);
        bytes = stackBuffer;
        length = size_t(end - stackBuffer);
    } else {
        heapBuffer = text.toUtf8();
        bytes = heapBuffer.constData();
        length = size_t(heapBuffer.size());
    }
    const bool endsWithNewline = length > 0 && bytes[length - 1] == '\n';
    auto piece = [](const void* data, size_t size) {
        // iovec wants a non-const pointer, but writev just reads through it.
        return iovec {const_cast<void*>(data), size};
    };
    static const char newline = '\n';
    // A text that already ends with a newline gets a piece of length zero, so the piece count
    // stays fixed. Missing colour codes work the same way.
    const iovec newlinePiece = piece(&newline, endsWithNewline ? 0 : 1);

    if (isFormatted) {
        iovec pieces[5] = {piece(fgCode.constData(), size_t(fgCode.size())),
                           piece(bgCode.constData(), size_t(bgCode.size())), piece(bytes, length),
                           newlinePiece, piece(resetCode.constData(), size_t(resetCode.size()))};
        (void)::writev(STDERR_FILENO, pieces, 5);
        return;
    }
    const QByteArray timestamp = timestampText(message->timestamp());
    // Eight hex digits hold any 32-bit id, and the ninth byte is the terminating null.
    char threadID[9];
    const int threadIDLength
        = std::snprintf(threadID, sizeof threadID, "%x", unsigned(message->machThreadID()));
    // The order of the pieces is the line layout. For process 4321 and thread 4321 the timestamp
    // is followed by " app[4321:10e1] " and the text, with the process id in decimal and the
    // thread id in hexadecimal. The reset code comes last, after the newline.
    iovec pieces[13] = {piece(fgCode.constData(), size_t(fgCode.size())),
                        piece(bgCode.constData(), size_t(bgCode.size())),
                        piece(timestamp.constData(), size_t(timestamp.size())),
                        piece(" ", 1),
                        piece(app_.constData(), size_t(app_.size())),
                        piece("[", 1),
                        piece(pid_.constData(), size_t(pid_.size())),
                        piece(":", 1),
                        piece(threadID, size_t(std::clamp(threadIDLength, 0, 8))),
                        piece("] ", 2),
                        piece(bytes, length),
                        newlinePiece,
                        piece(resetCode.constData(), size_t(resetCode.size()))};
    (void)::writev(STDERR_FILENO, pieces, 13);
}
