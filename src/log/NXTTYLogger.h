// NXTTYLogger: the one logger that writes each message as a line to standard error, coloured by
// flag and context or by tag when the terminal takes colour codes; and its colour profiles.
#pragma once

#include "log/NXAbstractLogger.h"

#include <QByteArray>

#include <unicode/calendar.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A colour by its RGB components, each from 0 to 1.
struct NXTTYColor {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// One colour choice: the escape codes written before and after a line.
class NXTTYLoggerColorProfile {
public:
    // An absent colour leaves that side's code empty. Codes follow the class's terminal kind.
    NXTTYLoggerColorProfile(std::optional<NXTTYColor> foreground,
                            std::optional<NXTTYColor> background, int32_t mask, int32_t context);

    int32_t mask() const { return mask_; }
    int32_t context() const { return context_; }
    const QByteArray& fgCode() const { return fgCode_; }
    const QByteArray& bgCode() const { return bgCode_; }
    const QByteArray& resetCode() const { return resetCode_; }
    QString description() const;

private:
    int32_t mask_;
    int32_t context_;
    uint8_t fg_[3] = {0, 0, 0};
    uint8_t bg_[3] = {0, 0, 0};
    unsigned fgCodeIndex_ = 0;
    QByteArray fgCodeRaw_;
    unsigned bgCodeIndex_ = 0;
    QByteArray bgCodeRaw_;
    QByteArray fgCode_;
    QByteArray bgCode_;
    QByteArray resetCode_;
};

class NXTTYLogger : public NXAbstractLogger {
public:
    // The one instance, made on first use after the terminal's colour support is decided from
    // "TERM" and "XcodeColors".
    static std::shared_ptr<NXTTYLogger> sharedInstance();
    ~NXTTYLogger() override;

    // Read by the hop through the logging queue and then this logger's queue; set by the
    // asynchronous hop. Neither may be called on either queue. Enabling or disabling loads the
    // default profiles (errors and warnings of context 0) when none exists.
    bool colorsEnabled();
    void setColorsEnabled(bool enabled);

    // The profile setters and clearers run at once on this logger's queue; elsewhere (never on
    // the logging queue) they are applied by the asynchronous hop. A profile for a mask and
    // context replaces the one installed earlier for exactly that mask and context.
    void setForegroundColor(std::optional<NXTTYColor> foreground,
                            std::optional<NXTTYColor> background, int32_t flag,
                            int32_t context = 0);
    // `tag` must not be null; it is matched by identity with the message's tag.
    void setForegroundColor(std::optional<NXTTYColor> foreground,
                            std::optional<NXTTYColor> background, std::shared_ptr<void> tag);
    void clearColorsForFlag(int32_t flag, int32_t context = 0);
    void clearColorsForTag(const std::shared_ptr<void>& tag);
    void clearColorsForAllFlags();
    void clearColorsForAllTags();
    void clearAllColors();

    void logMessage(const std::shared_ptr<NXLogMessage>& message) override;

    // The nearest entry of the class's colour table (0 for an empty table).
    static unsigned codeIndexForColor(const NXTTYColor& color);
    // What the environment decided: a colour terminal, one with 256 colours, the console-colour
    // protocol.
    static bool isColorTerminal();
    static bool is256ColorTerminal();
    static bool usesConsoleColors();

    // Tests: forget the class state so that the next use decides colour support again.
    static void resetClassStateForTesting();

private:
    NXTTYLogger();
    void setColorsEnabledOnQueue(bool enabled);
    void installProfile(std::shared_ptr<NXTTYLoggerColorProfile> profile);
    const NXTTYLoggerColorProfile* profileFor(const NXLogMessage& message) const;
    QByteArray timestampText(const QDateTime& date);

    std::unique_ptr<icu::Calendar> calendar_;
    QByteArray app_;
    QByteArray pid_;
    bool colorsEnabled_ = false;
    std::vector<std::shared_ptr<NXTTYLoggerColorProfile>> colorProfilesArray_;
    std::map<const void*,
             std::pair<std::shared_ptr<void>, std::shared_ptr<NXTTYLoggerColorProfile>>>
        colorProfilesDict_;
};
