// BVMacDetailForm: the body of the detail editor: the fields a form model describes as rows of
// label and control in sections, laid out in the height it is given, the controls chained in a
// ring for Tab, model values written into the controls, and every edit, Return and Escape passed
// to its delegate.
#pragma once

#include "detail/BVMacDetailFormDelegate.h"
#include "platform/TextField.h"
#include "toolkit/BVMacDetailField.h"
#include "toolkit/BVMacLayoutableView.h"
#include "toolkit/BVMacSectionView.h"
#include "toolkit/BVMacTextFieldDelegate.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>

class BVMacDetailForm : public BVMacLayoutableView, private BVMacTextFieldDelegate {
    Q_OBJECT

public:
    // Insets 20 left and right, 0 top and bottom, gap 10, 12-point system font, text colour
    // white 0.2, right-aligned labels, no rows, no delegate.
    explicit BVMacDetailForm(const QRectF& frame = QRectF());
    ~BVMacDetailForm() override;

    // Sections are tagged in 8 bits: a control's tag is field * 256 + section.
    static constexpr int64_t MaxSections = 256;
    static int64_t tagForField(int64_t field, int64_t section) { return field * 256 + section; }
    // Either out-argument may be null.
    static void fieldIndexSectionIndexFromControlTag(int64_t tag, int64_t* field,
                                                     int64_t* section);
    // The tag a control of a form carries; -1 for an object without one.
    static int64_t tagOfControl(const QObject* control);

    // The value a built-in control shows, as the model takes it: a day field's EXDateOnly, a
    // date, time or date-and-time field's QDateTime (invalid for none), a text field's string
    // (empty for none), a pop-up's chosen value, a radio list's chosen value, a check box's
    // state as a bool; invalid for anything else (custom controls are read by their model).
    static QVariant valueOfControl(const QObject* control, const BVMacDetailField* row);

    bool isFlipped() const { return true; }
    // (0, 0), flexible in height: the detail gives the form all spare height.
    QSizeF preferredSize() const override { return QSizeF(0, 0); }
    int32_t flexible() const override { return FlexibleHeight; }

    // Appends a section (separated from the one above unless it is the first). An index outside
    // 0 to 255 is refused with a logged error: its tags would name another section's fields.
    void addSection(int64_t section);
    // Null outside the sections.
    BVMacSectionView* sectionAtIndex(int64_t index) const;
    int64_t countSections() const { return sections_.size(); }
    // Registers the row (the form owns it) and makes its label and control. A row for a section
    // that was not added is refused with a logged error and deleted.
    void addField(BVMacDetailField* row, int64_t field, int64_t section);
    // By adding order; null outside the rows.
    BVMacDetailField* fieldAtIndex(int64_t index) const;
    // Null for a place without a row.
    BVMacDetailField* fieldForFieldIndex(int64_t field, int64_t section) const;
    int64_t countFields() const { return fields_.size(); }
    // Removes every section and row, the first responder and the key chain.
    void removeAllFields();
    // Writes the row's value and editability into its control (the model changed them).
    void updateValueForField(BVMacDetailField* row);
    // The control for the row's editor type, at a provisional frame; null for a type without.
    platform::View* createControlForField(BVMacDetailField* row, int64_t field, int64_t section,
                                          const QRectF& frame);
    void applyLayout() override;
    // The height the sections need with no spare room, and whether any row takes spare room
    // (a notes field grows into it).
    double fittingHeight() const;
    bool hasFlexibleRows() const;
    // Reports every text or date control whose shown value differs from what it last reported
    // (or, before any report, from the model's value).
    void triggerUnsentValueChangedActions();
    // The action of every control.
    void controlActionInvoked(QObject* sender);

    // The first control made; null while there is none.
    platform::View* firstResponder() const { return firstResponder_; }
    QFont font() const { return font_; }
    void setFont(const QFont& font) { font_ = font; }
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color) { textColor_ = color; }
    platform::TextField::Alignment labelTextAlignment() const { return labelTextAlignment_; }
    void setLabelTextAlignment(platform::TextField::Alignment a) { labelTextAlignment_ = a; }
    double left() const { return left_; }
    void setLeft(double value) { left_ = value; }
    double right() const { return right_; }
    void setRight(double value) { right_ = value; }
    double top() const { return top_; }
    void setTop(double value) { top_ = value; }
    double bottom() const { return bottom_; }
    void setBottom(double value) { bottom_ = value; }
    double gap() const { return gap_; }
    void setGap(double value) { gap_ = value; }
    // Weak: the delegate owns the form or clears itself.
    BVMacDetailFormDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacDetailFormDelegate* delegate) { delegate_ = delegate; }

private:
    // Return and Escape in the text controls.
    bool doCommandBySelector(platform::TextField* field, const QString& command) override;
    // Reports one edit of a control and remembers the value it reported.
    void report(QObject* control, bool triggerDefaultButton);
    // Text and date controls: those the flush compares and whose repeated report is dropped.
    static bool isTextLikeControl(const QObject* control);
    BVMacDetailField* rowOfControl(const QObject* control) const;
    void setUpTextControl(platform::TextField* field) const;

    QList<BVMacSectionView*> sections_;
    QList<BVMacDetailField*> fields_;
    QHash<QPair<int64_t, int64_t>, BVMacDetailField*> fieldsByIndexPaths_;
    QPointer<platform::View> firstResponder_;
    QPointer<platform::View> previousKeyView_;
    double left_ = 20;
    double right_ = 20;
    double top_ = 0;
    double bottom_ = 0;
    double gap_ = 10;
    QFont font_;
    QColor textColor_;
    platform::TextField::Alignment labelTextAlignment_ = platform::TextField::Alignment::Right;
    BVMacDetailFormDelegate* delegate_ = nullptr;
};
