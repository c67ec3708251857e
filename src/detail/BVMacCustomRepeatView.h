// BVMacCustomRepeatView: the content of the custom repeat editor: a frequency pop-up, the
// interval between two labels, a grid of the weekdays, days or months the rule repeats on, and
// Cancel and OK. While it is open it remembers what was entered for each frequency.
#pragma once

#include "detail/BVMacBitmaskChooser.h"
#include "model/BVCustomRepeatFactory.h"
#include "platform/Button.h"
#include "platform/TextField.h"
#include "toolkit/BVMacPopUpButton.h"

#include <QColor>
#include <QDateTime>

#include <cstdint>

class BVMacCustomRepeatView;

// Told when the user closes the editor; it reads the values from the view. Weak.
class BVMacCustomRepeatViewDelegate {
public:
    virtual ~BVMacCustomRepeatViewDelegate() = default;
    virtual void customRepeatViewDidCancelRepeat(BVMacCustomRepeatView* view) = 0;
    virtual void customRepeatViewDidChooseRepeat(BVMacCustomRepeatView* view) = 0;
};

class BVMacCustomRepeatView : public platform::View, private platform::TextFieldDelegate {
    Q_OBJECT

public:
    // Frequencies: 0 daily, 1 weekly, 2 monthly, 3 yearly. Occurrences are in stored order
    // (BVCustomRepeatFactory). All values 0, no default date, no delegate.
    explicit BVMacCustomRepeatView(const QRectF& frame = QRectF());

    BVMacCustomRepeatViewDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacCustomRepeatViewDelegate* delegate) { delegate_ = delegate; }
    // Opaque grey 237.
    QColor backgroundColor() const { return QColor(237, 237, 237); }

    // The day the rule starts on; its weekday, day and month are the other frequencies'
    // defaults. Invalid: none.
    QDateTime defaultDate() const { return defaultDate_; }
    void setDefaultDate(const QDateTime& date) { defaultDate_ = date; }
    // The values being edited.
    int64_t repeatFrequency() const { return repeatFrequency_; }
    void setRepeatFrequency(int64_t frequency) { repeatFrequency_ = frequency; }
    int64_t repeatInterval() const { return repeatInterval_; }
    void setRepeatInterval(int64_t interval) { repeatInterval_ = interval; }
    int64_t repeatOccurrences() const { return repeatOccurrences_; }
    void setRepeatOccurrences(int64_t occurrences) { repeatOccurrences_ = occurrences; }
    // What is remembered for each frequency while the editor is open.
    const BVCustomRepeatFactory& perFrequency() const { return perFrequency_; }

    // The editor opens: shows the values (an interval of 0 as 1) with the date's defaults for
    // the other frequencies.
    void reloadValues();
    // Reads the interval (1 for anything but a number above 1, which the field then shows) and
    // the grid's occurrences.
    void updateValues();
    // Labels, grid and layout for the current frequency.
    void reconfigureSubviews();
    void setDefaultsPerFrequencyForDate();
    // The grid's mask of the occurrences being edited, and back, for the current frequency.
    int64_t bitmaskValueForOccurrences() const;
    int64_t repeatOccurrencesFromBitmaskValue(int64_t bitmask) const;
    void layoutSubviews();

    // Actions: a frequency picked (the menu item's tag), Cancel, OK.
    void repeatFrequencyItemSelected(QObject* sender);
    void cancelButtonPressed(QObject* sender = nullptr);
    void okButtonPressed(QObject* sender = nullptr);

    platform::TextField* repeatFrequencyLabel() const { return frequencyLabel_; }
    BVMacPopUpButton* repeatFrequencyChooser() const { return frequencyChooser_; }
    platform::TextField* repeatIntervalLabel() const { return intervalLabel_; }
    platform::TextField* repeatIntervalField() const { return intervalField_; }
    platform::TextField* repeatIntervalPostLabel() const { return intervalPostLabel_; }
    BVMacBitmaskChooser* repeatOccurrencesChooser() const { return occurrencesChooser_; }
    platform::Button* cancelButton() const { return cancelButton_; }
    platform::Button* okButton() const { return okButton_; }

    // The integer a person typed: leading blanks, a sign and digits; 0 for text that is no
    // number and for a number too large for 64 bits.
    static int64_t integerValueOfText(const QString& text);

    void setFrameSize(const QSizeF& size) override;
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
    // Return (or Enter) confirms and Escape cancels wherever the keyboard is in the editor.
    void keyDown(const platform::Event& event) override;

private:
    bool doCommandBySelector(platform::TextField* field, const QString& command) override;
    static platform::TextField* makeLabel();

    platform::TextField* frequencyLabel_;
    BVMacPopUpButton* frequencyChooser_;
    platform::TextField* intervalLabel_;
    platform::TextField* intervalField_;
    platform::TextField* intervalPostLabel_;
    BVMacBitmaskChooser* occurrencesChooser_;
    platform::Button* cancelButton_;
    platform::Button* okButton_;
    QDateTime defaultDate_;
    int64_t repeatFrequency_ = 0;
    int64_t repeatInterval_ = 0;
    int64_t repeatOccurrences_ = 0;
    BVCustomRepeatFactory perFrequency_;
    BVMacCustomRepeatViewDelegate* delegate_ = nullptr;
};
