// BVMacDateAndTimeField: one moment entered as a day and a time of day side by side, in what
// looks like one text field: a day field, a separator label and a time-only field in
// front of a common frame. It sends its action only when the combined moment changes.
#pragma once

#include "detail/BVMacDateAndTimeFieldBackground.h"
#include "detail/BVMacDayField.h"
#include "detail/BVMacTimeOnlyField.h"
#include "platform/TargetAction.h"
#include "toolkit/BVMacLayoutable.h"
#include "values/EXCalendar.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPointer>

class BVMacDateAndTimeField : public platform::View,
                              public BVMacLayoutable,
                              public platform::TextFieldDelegate,
                              public BVMacDayFieldDelegate,
                              public BVMacTimeOnlyFieldDelegate {
    Q_OBJECT

public:
    // The frame, the date part, an empty separator and the time part (centred), in this order;
    // the date part's next key view is the time part; gap 2; no value.
    explicit BVMacDateAndTimeField(const QRectF& frame = QRectF());

    // The moment; invalid for none. Setting it shows its day and time in the parts and sends
    // nothing.
    QDateTime dateValue() const { return dateValue_; }
    void setDateValue(const QDateTime& value);

    // The date part's editability (the time part follows it).
    bool isEditable() const;
    void setEditable(bool flag);
    // The frame's colour (the parts draw no background).
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // Applied to the date part, the separator and the time part.
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QFont font() const { return font_; }
    void setFont(const QFont& font);

    BVMacDateAndTimeFieldBackground* backgroundField() const { return backgroundField_; }
    BVMacDayField* dateOnlyField() const { return dateOnlyField_; }
    platform::TextField* separatorLabel() const { return separatorLabel_; }
    BVMacTimeOnlyField* timeOnlyField() const { return timeOnlyField_; }
    double gap() const { return gap_; }
    void setGap(double gap);

    // Target and action: sent when the combined moment changes.
    QObject* target() const { return target_; }
    void setTarget(QObject* target) { target_ = target; }
    const platform::Action& action() const { return action_; }
    void setAction(platform::Action action) { action_ = std::move(action); }

    // Focus goes on to the date part on the next turn of the event loop.
    bool canBecomeKeyView() const override { return !isHiddenOrHasHiddenAncestor(); }
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;

    void setFrameSize(const QSizeF& size) override;
    QSizeF preferredSizeForWidth(double width) const;
    QSizeF preferredSize() const override { return preferredSizeForWidth(10000); }
    int32_t flexible() const override { return Fixed; }
    // The size of any label's text within a width, with 2 points around it; (4, 4) for none.
    static QSizeF preferredSizeForLabelView(const platform::TextField* label, double width);
    // The parts side by side, vertically centred; of spare width the date part gets 70 % and
    // the time part the rest.
    void applyLayout();

    // Combines the parts: nothing while only one of them is set; otherwise their moment (none
    // when both are empty), stored and sent when it differs from the stored one.
    void updateDateValueAndSendActionIfChanged();
    void handleDateOnlyFieldValueChangedAction(QObject* sender);
    void handleTimeOnlyFieldValueChangedAction(QObject* sender);

    // The parts' focus: the ring shows while either has it. Leaving the day empty empties the
    // time; leaving a day without a time fills in the current time; leaving the time empty
    // empties the day. Each runs before the part left reads its text.
    void dateOnlyFieldDidGetFocus(BVMacDayField* field) override;
    void dateOnlyFieldDidLooseFocus(BVMacDayField* field) override;
    void timeOnlyFieldDidGetFocus(BVMacTimeOnlyField* field) override;
    void timeOnlyFieldDidLooseFocus(BVMacTimeOnlyField* field) override;
    // Shift-Tab in the date part and Tab in the time part leave the composite.
    bool doCommandBySelector(platform::TextField* field, const QString& command) override;
    // A part left without a change sends no action; the parts are combined all the same.
    void controlTextDidEndEditing(platform::TextField* field) override;

private:
    BVMacDateAndTimeFieldBackground* backgroundField_;
    BVMacDayField* dateOnlyField_;
    platform::TextField* separatorLabel_;
    BVMacTimeOnlyField* timeOnlyField_;
    EXCalendar calendar_;
    double gap_ = 2.0;
    QColor backgroundColor_;
    QColor textColor_;
    QFont font_;
    QDateTime dateValue_;
    QPointer<QObject> target_;
    platform::Action action_;
};
