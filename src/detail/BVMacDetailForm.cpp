// The form keeps, per row, the value its control last reported (BVMacDetailField's
// reportedValue): a flush or a repeated end of editing reports only what differs from it, so an
// edit already reported never overwrites a newer change the model made meanwhile.
#include "detail/BVMacDetailForm.h"

#include "core/Log.h"
#include "detail/BVMacChoiceButton.h"
#include "detail/BVMacDateAndTimeField.h"
#include "detail/BVMacTimeField.h"
#include "platform/CheckBox.h"
#include "platform/Font.h"
#include "platform/RadioMatrix.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacDateOnlyField.h"
#include "toolkit/BVMacSecureTextField.h"
#include "toolkit/BVMacTextField.h"
#include "values/EXCalendar.h"
#include "values/EXTimeParser.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// The row's place is kept as a dynamic property, so that a custom control of any QObject class can
// carry it as well. It packs the field and section numbers into one integer.
const char* const TagProperty = "tag";

// The radio list's cells are as wide as this title needs.
const QString RadioPrototypeTitle = QStringLiteral("Prototype option of sufficient length");

const QString UnsupportedEditorWarning = QStringLiteral(
    "WARNING: Encountered unsupported editor type in [BVMacDetailForm updateValueForField:]");

// No value: invalid, an empty string or an invalid date.
bool isNone(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().isEmpty();
    if (value.metaType().id() == QMetaType::QDateTime)
        return !value.toDateTime().isValid();
    return false;
}

// Compares two values as a person sees them. Two empty values match whatever their types, so an
// invalid variant equals an empty string; an empty and a set value differ, and two set values are
// compared by QVariant.
bool sameShownValue(const QVariant& a, const QVariant& b)
{
    const bool noneA = isNone(a);
    const bool noneB = isNone(b);
    if (noneA || noneB)
        return noneA == noneB;
    return a == b;
}

// A control is enabled exactly when its field may be edited; text fields stop being editable.
void setControlEnabled(QObject* control, bool enabled)
{
    // A control of none of these kinds, and a null pointer, pass through untouched.
    if (auto* field = dynamic_cast<platform::TextField*>(control))
        field->setEditable(enabled);
    else if (auto* moment = dynamic_cast<BVMacDateAndTimeField*>(control))
        moment->setEditable(enabled);
    else if (auto* button = dynamic_cast<platform::Button*>(control))
        button->setEnabled(enabled);
    else if (auto* matrix = dynamic_cast<platform::RadioMatrix*>(control))
        matrix->setEnabled(enabled);
}

// Target and action for the controls that send one.
void route(QObject* control, QObject* target, const platform::Action& action)
{
    // A custom control of another kind gets no target here, so its changes do not reach
    // controlActionInvoked() by this way.
    if (auto* field = dynamic_cast<platform::TextField*>(control)) {
        field->setTarget(target);
        field->setAction(action);
    } else if (auto* button = dynamic_cast<platform::Button*>(control)) {
        button->setTarget(target);
        button->setAction(action);
    } else if (auto* matrix = dynamic_cast<platform::RadioMatrix*>(control)) {
        matrix->setTarget(target);
        matrix->setAction(action);
    } else if (auto* moment = dynamic_cast<BVMacDateAndTimeField*>(control)) {
        moment->setTarget(target);
        moment->setAction(action);
    }
}

QVariant dateOrNone(const QDateTime& date)
{
    // An invalid date becomes an invalid variant, so an empty date control reports no value
    // instead of a broken date.
    return date.isValid() ? QVariant(date) : QVariant();
}

QVariant dateOnlyOrNone(const std::optional<EXDateOnly>& day)
{
    return day ? QVariant::fromValue(*day) : QVariant();
}

// A model gives a day as a date-only value; a moment stands for its day.
std::optional<EXDateOnly> dateOnlyOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        return moment.isValid() ? std::optional(EXDateOnly::dateOnlyFromDate(moment))
                                : std::nullopt;
    }
    // A value of a type that does not convert to a day ends as none, and the day control is shown
    // empty.
    if (value.canConvert<EXDateOnly>())
        return value.value<EXDateOnly>();
    return std::nullopt;
}

// Sends a field's action with the target held back: the field reads its text into its value,
// and nobody hears of it.
void readTextQuietly(platform::TextField* field)
{
    QObject* target = field->target();
    // sendAction() does the reading, so it cannot be left out; with no target meanwhile, the form
    // gets no report from it. The target has to be put back before returning, or later edits of
    // this field would go unheard.
    field->setTarget(nullptr);
    field->sendAction();
    field->setTarget(target);
}

// Whether a day field's text reads as another day than its value (a typed, unread text).
bool hasUnreadDay(const BVMacDateOnlyField* field)
{
    const QString text = field->stringValue();
    // An empty text counts as no day without being parsed, so an empty field without a value has
    // nothing unread.
    return field->dateOnlyValue()
        != (text.isEmpty() ? std::nullopt : field->dateOnlyValueFromString(text));
}

// Time and day fields take a typed text into their value only when they send their action;
// this reads a text that does not show the value (Return, a flush) before the value is asked.
// A date-and-time field combines its parts as when they are left, and sends its own action when
// the moment changed. A date field reads its text when asked for its value, but shows the day
// as it names it ("Tomorrow" for a typed "tom") only once it has read it into its value.
void rereadTypedValue(QObject* control)
{
    if (auto* date = dynamic_cast<BVMacDateField*>(control)) {
        if (date->hasUnreadText())
            readTextQuietly(date);
    } else if (auto* time = dynamic_cast<BVMacTimeField*>(control)) {
        const QDateTime value = time->timeValue();
        // Compares texts, not times: a text that means the stored time but is written in another
        // way is also sent through the field. A field without a time matches an empty text.
        if (time->stringValue()
            != (value.isValid() ? EXTimeParser::stringFromTime(value) : QString()))
            readTextQuietly(time);
    } else if (auto* day = dynamic_cast<BVMacDateOnlyField*>(control)) {
        if (hasUnreadDay(day))
            readTextQuietly(day);
    } else if (auto* moment = dynamic_cast<BVMacDateAndTimeField*>(control)) {
        // The parts keep their targets here, unlike the fields above, because the composite has to
        // hear of a new day or time to combine them into its moment.
        if (hasUnreadDay(moment->dateOnlyField()))
            moment->dateOnlyField()->sendAction();
        BVMacTimeOnlyField* timePart = moment->timeOnlyField();
        const QString text = timePart->stringValue();
        const std::optional<EXTimeOnly> typed = text.isEmpty()
            ? std::nullopt
            : EXCalendar::currentCalendar().timeOnlyForDate(
                  BVMacTimeOnlyField::timeFromString(text));
        // Compares times, not texts, so another spelling of the stored time sends nothing. An
        // empty text stands for no time.
        if (timePart->timeOnlyValue() != typed)
            timePart->sendAction();
    }
}

bool isChecked(const QVariant& value)
{
    return value.isValid() && !value.isNull() && value.toBool();
}

QString stringOf(const QVariant& value)
{
    const QString text = value.toString();
    // A null string is replaced by an empty one, so that a text control reports a real string even
    // when nothing was typed.
    return text.isNull() ? QLatin1String("") : text;
}

} // namespace

BVMacDetailForm::BVMacDetailForm(const QRectF& frame)
    : BVMacLayoutableView(frame)
    , font_(platform::Font::systemFont(12))
    , textColor_(platform::StandardColors::white(0.2))
{
}

BVMacDetailForm::~BVMacDetailForm() = default;

void BVMacDetailForm::fieldIndexSectionIndexFromControlTag(int64_t tag, int64_t* field,
                                                           int64_t* section)
{
    // The remainder is the section and the rest the field. Tag 515 gives 515 % 256 = 3 as section
    // and (515 - 3) / 256 = 2 as field. This holds for sections below 256, the limit addSection()
    // keeps. Either output may be null when the caller needs just the other.
    const int64_t s = tag % 256;
    if (field)
        *field = (tag - s) / 256;
    if (section)
        *section = s;
}

int64_t BVMacDetailForm::tagOfControl(const QObject* control)
{
    // -1 marks a null or untagged control; it has to differ from 0, which is the valid tag of
    // field 0 in section 0.
    if (!control)
        return -1;
    const QVariant tag = control->property(TagProperty);
    return tag.isValid() ? tag.toLongLong() : -1;
}

// Reads a control's present value in the type the model uses. The date and time fields are text
// fields too, so they are tested before the plain text branch, which would return their text. The
// row matters for pop-ups and radio lists, whose position is looked up in its choice list; for the
// other kinds it may be null.
QVariant BVMacDetailForm::valueOfControl(const QObject* control, const BVMacDetailField* row)
{
    if (auto* day = dynamic_cast<const BVMacDateOnlyField*>(control))
        return dateOnlyOrNone(day->dateOnlyValue());
    if (auto* date = dynamic_cast<const BVMacDateField*>(control))
        return dateOrNone(date->dateValue());
    if (auto* time = dynamic_cast<const BVMacTimeField*>(control))
        return dateOrNone(time->timeValue());
    if (auto* moment = dynamic_cast<const BVMacDateAndTimeField*>(control))
        return dateOrNone(moment->dateValue());
    if (auto* field = dynamic_cast<const platform::TextField*>(control))
        return stringOf(field->stringValue());
    if (auto* choice = dynamic_cast<const BVMacChoiceButton*>(control))
        return choice->choiceValue();
    const std::shared_ptr<EXChoiceList> list = row ? row->choiceList() : nullptr;
    if (auto* popUp = dynamic_cast<const platform::PopUpButton*>(control)) {
        // Without a list or a selection there is nothing to translate, and the answer is no value.
        if (!list || !popUp->selectedItem())
            return QVariant();
        // A menu item's tag encodes the index path of its choice, so the lookup does not depend on
        // the item's position in the menu.
        return list->valueForItemAtIndexPath(
            BVIndexPath::indexPathForTag(popUp->selectedItem()->tag()));
    }
    if (auto* matrix = dynamic_cast<const platform::RadioMatrix*>(control)) {
        if (!list || matrix->selectedRow() < 0)
            return QVariant();
        // A radio list is flat: the selected row is the item number in section 0, so row 2 stands
        // for item 2 of that section.
        return list->valueForItemAtIndexPath(
            BVIndexPath::indexPathForItem(matrix->selectedRow(), 0));
    }
    // State 1 is checked; any other state reads as false.
    if (auto* box = dynamic_cast<const platform::CheckBox*>(control))
        return box->state() == 1;
    return QVariant();
}

bool BVMacDetailForm::isTextLikeControl(const QObject* control)
{
    // The date-and-time field is a composite and is asked for by its own type. These are the
    // controls whose reports are compared with the last one and which a flush looks at.
    return dynamic_cast<const platform::TextField*>(control) != nullptr
        || dynamic_cast<const BVMacDateAndTimeField*>(control) != nullptr;
}

void BVMacDetailForm::addSection(int64_t section)
{
    if (section < 0 || section >= MaxSections) {
        platform::log(QStringLiteral("ERROR: Detail form refuses section %1: a form holds "
                                     "sections 0 to 255")
                          .arg(section));
        return;
    }
    // The view goes to the end of the list whatever number was passed, so sections have to be
    // added in order from 0 for sectionAtIndex() to find them under their numbers. The second
    // argument is false for the first section and true for later ones.
    auto* view = new BVMacSectionView(QRectF(), !sections_.isEmpty());
    sections_.append(view);
    addSubview(view);
}

BVMacSectionView* BVMacDetailForm::sectionAtIndex(int64_t index) const
{
    return index >= 0 && index < sections_.size() ? sections_.at(index) : nullptr;
}

BVMacDetailField* BVMacDetailForm::fieldAtIndex(int64_t index) const
{
    // Counts the rows of all sections together in the order they were added, unlike
    // fieldForFieldIndex(), which takes the number within a section. An index out of range gives
    // null.
    return index >= 0 && index < fields_.size() ? fields_.at(index) : nullptr;
}

BVMacDetailField* BVMacDetailForm::fieldForFieldIndex(int64_t field, int64_t section) const
{
    return fieldsByIndexPaths_.value(qMakePair(field, section), nullptr);
}

BVMacDetailField* BVMacDetailForm::rowOfControl(const QObject* control) const
{
    const int64_t tag = tagOfControl(control);
    if (tag < 0)
        return nullptr;
    int64_t field = 0;
    int64_t section = 0;
    fieldIndexSectionIndexFromControlTag(tag, &field, &section);
    BVMacDetailField* row = fieldForFieldIndex(field, section);
    // A tag is just a number and can outlive its row: after a rebuild, another row may have the
    // same field and section. The row is therefore returned only if this very control is its value
    // view or its custom control.
    if (!row || (row->valueView() != control && row->customControl().get() != control))
        return nullptr;
    return row;
}

// Takes over the row: it is deleted when the section is unknown or the field number negative, so
// the caller must not use it afterwards without asking the form for it. An accepted row is
// registered, gets its label and control, and goes into its section's view.
void BVMacDetailForm::addField(BVMacDetailField* row, int64_t field, int64_t section)
{
    if (!row)
        return;
    BVMacSectionView* sectionView = sectionAtIndex(section);
    if (!sectionView || field < 0) {
        platform::log(QStringLiteral("ERROR: Detail form has no section %1 for field %2")
                          .arg(section)
                          .arg(field));
        delete row;
        return;
    }
    fields_.append(row);
    fieldsByIndexPaths_.insert(qMakePair(field, section), row);

    const double height = row->rowHeight();
    // The label takes the first third of the width between the outer gaps. With a width of 320 and
    // a gap of 10, third is round(300 / 3) = 100: the label starts at 10 and is 90 wide, and the
    // control starts at 110.
    const double third = std::round((bounds().width() - 2 * gap_) / 3);
    auto* label = new platform::TextField(QRectF(gap_, 0, third - gap_, height));
    label->setDrawsBackground(false);
    label->setBordered(false);
    label->setFont(font_);
    label->setTextColor(textColor_);
    label->setAlignment(labelTextAlignment_);
    label->setEditable(false);
    label->setSelectable(false);
    label->setLineBreakMode(platform::TextField::LineBreakMode::TruncatingTail);
    // Editor type 8 is a check box that shows the label as its own title, so the label on the left
    // stays empty.
    label->setStringValue(row->editorType() == 8 ? QString() : row->label());
    row->setLabelView(label);

    platform::View* control
        = createControlForField(row, field, section, QRectF(gap_ + third, 0, 3 * third, height));
    // A custom control need not be a view. It is then tagged and enabled all the same, while
    // control is null and the row gets no value view.
    QObject* tagged = row->customControl() ? row->customControl().get() : control;
    if (tagged) {
        setControlEnabled(tagged, row->isEditable());
        // The tag comes after the control has its value and target. Until then
        // controlActionInvoked() drops what an untagged control sends, so setting up a row does
        // not look like an edit.
        tagged->setProperty(TagProperty, QVariant::fromValue<qint64>(tagForField(field, section)));
    }
    if (control)
        row->setValueView(control);
    // Has to come before the row is hidden or shown below, which asks for the flexible height.
    if (row->editorType() == 2)
        row->setFlexibleHeight(true);
    // A row the model hides (height 0) still counts in its section but shows nothing.
    row->setHidden(row->rowHeight() == 0 && !row->flexibleHeight());
    // The starting point for later comparisons is what the control reads back, not the model's
    // value. If the control shows the value in another form, that difference is then not taken for
    // an edit.
    row->setReportedValue(control ? valueOfControl(control, row) : row->value());
    sectionView->addSubview(row);

    if (!control)
        return;
    // The controls form a ring for the Tab key: the new one follows the previous one and leads
    // back to the first. After A, B and C the order is A, B, C, A; a single control leads to
    // itself. Rows without a control are left out.
    if (!firstResponder_)
        firstResponder_ = control;
    if (previousKeyView_)
        previousKeyView_->setNextKeyView(control);
    control->setNextKeyView(firstResponder_);
    previousKeyView_ = control;
}

void BVMacDetailForm::setUpTextControl(platform::TextField* field) const
{
    field->setBackgroundColor(platform::StandardColors::white());
    field->setDrawsBackground(true);
    field->setBordered(true);
    field->setTextColor(textColor_);
    field->setFont(font_);
}

platform::View* BVMacDetailForm::createControlForField(BVMacDetailField* row, int64_t field,
                                                       int64_t section, const QRectF& frame)
{
    // The controls that take a target share this one action; controlActionInvoked() tells them
    // apart by their tags.
    const platform::Action action = platform::action(&BVMacDetailForm::controlActionInvoked);
    switch (row->editorType()) {
    case 1:
    case 2:
    case 6: {
        platform::TextField* text = nullptr;
        if (row->editorType() == 6) {
            auto* secure = new BVMacSecureTextField(frame);
            secure->setDelegate(static_cast<BVMacTextFieldDelegate*>(this));
            text = secure;
        } else {
            auto* plain = new BVMacTextField(frame);
            plain->setDelegate(static_cast<BVMacTextFieldDelegate*>(this));
            if (row->editorType() == 2) {
                plain->setAllowEnterForNewLine(true);
                plain->setAutoDetectLinks1(true);
                plain->setWraps(true);
            }
            text = plain;
        }
        setUpTextControl(text);
        text->setEditable(true);
        // The row itself is given an empty string, so its value agrees with what the text control
        // shows and reports.
        if (!row->value().isValid() || row->value().isNull())
            row->setValue(QLatin1String(""));
        text->setStringValue(row->value().toString());
        route(text, this, action);
        return text;
    }
    case 4: {
        auto* date = new BVMacDateField(frame);
        setUpTextControl(date);
        date->setEditable(true);
        date->setDateStyle(EXDateStyleFormat::Full);
        // A value that is no date converts to an invalid one, which leaves the field without a
        // date.
        date->setDateValue(row->value().toDateTime());
        route(date, this, action);
        date->setDelegate(static_cast<BVMacTextFieldDelegate*>(this));
        return date;
    }
    case 5: {
        auto* time = new BVMacTimeField(frame);
        setUpTextControl(time);
        time->setPlaceholderString(row->label());
        time->setPlaceholderColor(platform::StandardColors::lightGray());
        time->setTimeValue(row->value().toDateTime());
        route(time, this, action);
        time->setDelegate(static_cast<BVMacTextFieldDelegate*>(this));
        return time;
    }
    case 9: {
        auto* day = new BVMacDateOnlyField(frame);
        setUpTextControl(day);
        day->setDateOnlyValue(dateOnlyOf(row->value()));
        route(day, this, action);
        day->setDelegate(static_cast<BVMacTextFieldDelegate*>(this));
        return day;
    }
    case 10: {
        // Its parts answer their own keys (Tab between them), so the form is not its delegate.
        auto* moment = new BVMacDateAndTimeField(frame);
        moment->setBackgroundColor(platform::StandardColors::white());
        moment->setTextColor(textColor_);
        moment->setFont(font_);
        moment->setDateValue(row->value().toDateTime());
        route(moment, this, action);
        return moment;
    }
    case 3: {
        auto* popUp = new BVMacChoiceButton(frame);
        popUp->setIcons(row->iconMap());
        popUp->updateChoiceList(row->choiceList(), nullptr, row->value());
        route(popUp, this, action);
        return popUp;
    }
    case 7: {
        auto* matrix = new platform::RadioMatrix(frame);
        matrix->setFont(font_);
        matrix->setPrototypeTitle(RadioPrototypeTitle);
        QStringList titles;
        const std::shared_ptr<EXChoiceList> list = row->choiceList();
        for (int64_t i = 0; list && i < list->itemCount(); ++i)
            titles.append(list->titleForItemAtIndex(i));
        matrix->setCellTitles(titles);
        const QVariant value = row->value();
        // With no value or no list the first radio is selected. This changes what is shown, not
        // the row's value. updateValueForField() treats the case differently: there a missing list
        // selects -1.
        matrix->selectCellAtRow(!value.isValid() || value.isNull() || !list
                                    ? 0
                                    : list->indexForItemWithValue(value));
        route(matrix, this, action);
        return matrix;
    }
    case 8: {
        auto* box = new platform::CheckBox(frame);
        box->setTitle(row->label());
        box->setFont(font_);
        box->setState(isChecked(row->value()) ? 1 : 0);
        route(box, this, action);
        return box;
    }
    case 11: {
        // Type 11 is built by the delegate, so without one, or when it declines, the row has just
        // its label.
        if (!delegate_)
            return nullptr;
        std::shared_ptr<QObject> custom = delegate_->createCustomControlForFieldAtIndex(
            this, field, section, frame, row->value(), row->isEditable(), row->choiceList());
        if (!custom)
            return nullptr;
        // Colours and font are set here for the kinds the form knows; a control of another kind
        // keeps the look the delegate gave it.
        if (auto* text = dynamic_cast<platform::TextField*>(custom.get())) {
            text->setBackgroundColor(platform::StandardColors::white());
            text->setTextColor(textColor_);
            text->setFont(font_);
        } else if (auto* box = dynamic_cast<platform::CheckBox*>(custom.get())) {
            box->setFont(font_);
        } else if (auto* matrix = dynamic_cast<platform::RadioMatrix*>(custom.get())) {
            matrix->setFont(font_);
        }
        route(custom.get(), this, action);
        // The row shares ownership and so keeps the control alive after this call. addField() and
        // rowOfControl() also find the control through it.
        row->setCustomControl(custom);
        // Null for a custom control that is not a view; addField() then leaves it out of the Tab
        // order.
        return dynamic_cast<platform::View*>(custom.get());
    }
    case 0:
        platform::log(UnsupportedEditorWarning);
        return nullptr;
    default:
        return nullptr;
    }
}

// Writes the row's present value and editability into its existing control, by the same editor
// types as createControlForField(). Each branch checks the control's real class first, so a row
// without a control, or with one of another class, is left alone.
void BVMacDetailForm::updateValueForField(BVMacDetailField* row)
{
    if (!row)
        return;
    QObject* control
        = row->customControl() ? row->customControl().get() : row->valueView();
    // Read once for all branches, since a model may change whether a field can be edited together
    // with its value.
    const bool editable = row->isEditable();
    switch (row->editorType()) {
    case 0:
        platform::log(UnsupportedEditorWarning);
        return;
    case 1:
    case 2:
    case 6:
        if (auto* text = dynamic_cast<platform::TextField*>(control)) {
            text->setEditable(editable);
            if (!row->value().isValid() || row->value().isNull())
                row->setValue(QLatin1String(""));
            text->setStringValue(row->value().toString());
        }
        break;
    case 4:
        if (auto* date = dynamic_cast<BVMacDateField*>(control)) {
            date->setEditable(editable);
            date->setDateValue(row->value().toDateTime());
        }
        break;
    case 5:
        if (auto* time = dynamic_cast<BVMacTimeField*>(control)) {
            time->setEditable(editable);
            time->setTimeValue(row->value().toDateTime());
        }
        break;
    case 9:
        if (auto* day = dynamic_cast<BVMacDateOnlyField*>(control)) {
            day->setEditable(editable);
            day->setDateOnlyValue(dateOnlyOf(row->value()));
        }
        break;
    case 10:
        if (auto* moment = dynamic_cast<BVMacDateAndTimeField*>(control)) {
            moment->setEditable(editable);
            moment->setDateValue(row->value().toDateTime());
        }
        break;
    case 3:
        if (auto* popUp = dynamic_cast<BVMacChoiceButton*>(control)) {
            popUp->setEnabled(editable);
            popUp->setChoiceValue(row->value());
        }
        break;
    case 7:
        if (auto* matrix = dynamic_cast<platform::RadioMatrix*>(control)) {
            matrix->setEnabled(editable);
            const std::shared_ptr<EXChoiceList> list = row->choiceList();
            matrix->selectCellAtRow(list ? list->indexForItemWithValue(row->value()) : -1);
        }
        break;
    case 8:
        if (auto* box = dynamic_cast<platform::CheckBox*>(control)) {
            box->setEnabled(editable);
            box->setState(isChecked(row->value()) ? 1 : 0);
        }
        break;
    case 11:
        if (delegate_ && control) {
            int64_t field = 0;
            int64_t section = 0;
            // The row is not asked for its place; the delegate gets the field and section numbers
            // that addField() stored in the control's tag.
            fieldIndexSectionIndexFromControlTag(tagOfControl(control), &field, &section);
            delegate_->setValue(this, row->value(), editable, control, field, section);
        }
        break;
    default:
        return;
    }
    // A value that came from the model counts as already reported. Without this the next flush
    // would compare with the older value and send the model's own change back to it as an edit.
    if (control)
        row->setReportedValue(valueOfControl(control, row));
}

void BVMacDetailForm::removeAllFields()
{
    // The rows are subviews of the sections, so the lists and key view pointers below must not be
    // used once the sections are gone. They are cleared in the same call, and the next addField()
    // starts a new Tab ring.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        (*it)->removeFromSuperview();
        delete *it;
    }
    sections_.clear();
    fields_.clear();
    fieldsByIndexPaths_.clear();
    firstResponder_ = nullptr;
    previousKeyView_ = nullptr;
}

double BVMacDetailForm::fittingHeight() const
{
    double height = top_ + bottom_;
    // Heights are cut to whole points section by section, as in applyLayout(): sections of 40.6
    // and 30.7 add 40 + 30 = 70 to the margins, not 71.
    for (const BVMacSectionView* section : sections_)
        height += std::trunc(section->sectionHeight());
    return height;
}

bool BVMacDetailForm::hasFlexibleRows() const
{
    return std::any_of(sections_.begin(), sections_.end(),
                       [](const BVMacSectionView* section) {
                           return section->flexibleFieldCount() > 0;
                       });
}

// Stacks the sections from top to bottom and shares out the height they do not need. Sections with
// flexible rows get a part in proportion to their number of such rows, and the last section takes
// what remains.
void BVMacDetailForm::applyLayout()
{
    platform::log(QStringLiteral("[BVMacDetailForm applyLayout]"));
    double used = top_ + bottom_;
    int64_t flexibleCount = 0;
    QList<double> heights;
    QList<int64_t> flexibles;
    for (BVMacSectionView* section : sections_) {
        const double height = section->sectionHeight();
        heights.append(std::trunc(height));
        // The uncut height is counted here while the frames use the cut one, so rounding can leave
        // a little room at the bottom but does not push the sections past it.
        used += height;
        flexibles.append(section->flexibleFieldCount());
        flexibleCount += flexibles.last();
    }
    // Room for the close button and title of the dark quick-entry panel.
    const platform::Window* host = window();
    // A form that is in no window yet, or whose window lacks the property, gets no offset.
    const double offset = host && host->property("hudStyle").toBool() ? 20 : 0;
    // Never negative: when the sections need more than the bounds offer, they keep their heights
    // and run past the bottom.
    const double spare = std::max(0.0, bounds().height() - offset - used);
    const double width = bounds().width() - left_ - right_;
    double y = top_ + offset;
    double left = spare;
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        double extra = 0;
        // Taking the remainder makes up for the cut fractions. With 100 spare and flexible counts
        // of 1 and 2, the first section gets trunc(100 / 3) = 33 and the last 67. The last one
        // takes it even without flexible rows; with counts of 1 and 0 it gets 100 - 100 = 0.
        if (i + 1 == sections_.size())
            extra = left;
        else if (flexibles.at(i) >= 1)
            extra = std::trunc(double(flexibles.at(i)) * spare / double(flexibleCount));
        left -= extra;
        const double height = heights.at(i) + extra;
        sections_.at(i)->setFrame(QRectF(left_, y, width, height), extra);
        y += height;
    }
}

void BVMacDetailForm::report(QObject* control, bool triggerDefaultButton)
{
    const int64_t tag = tagOfControl(control);
    if (tag < 0)
        return;
    // Stored before the delegate is called, because the delegate may reload or rebuild the form,
    // and an end of editing during that call must already find the value reported. A tagged
    // control without a row still reaches the delegate.
    if (BVMacDetailField* row = rowOfControl(control))
        row->setReportedValue(valueOfControl(control, row));
    int64_t field = 0;
    int64_t section = 0;
    fieldIndexSectionIndexFromControlTag(tag, &field, &section);
    if (delegate_)
        delegate_->valueChangedForControl(control, field, section, triggerDefaultButton);
}

// The entry point for the controls' actions. Buttons, pop-ups, check boxes and radio lists report
// every time; text-like controls report when their value differs from the row's last reported one.
void BVMacDetailForm::controlActionInvoked(QObject* sender)
{
    if (!sender || tagOfControl(sender) < 0)
        return;
    // A text control reports again at every end of editing that differs from its own last
    // report; what the form already passed on (Return, a flush) is not sent twice.
    if (isTextLikeControl(sender)) {
        const BVMacDetailField* row = rowOfControl(sender);
        if (row && sameShownValue(valueOfControl(sender, row), row->reportedValue()))
            return;
    }
    report(sender, false);
}

// Reports edits that are still in the controls, for a caller that needs the model up to date
// before editing has ended. Unchanged rows send nothing, so calling it twice in a row does not
// repeat a report.
void BVMacDetailForm::triggerUnsentValueChangedActions()
{
    // A report may make the model reload or rebuild the form.
    QList<QPointer<BVMacDetailField>> rows;
    // The loop runs over a copy of guarded pointers: a report may change fields_, and a row
    // deleted meanwhile turns null and is skipped.
    for (BVMacDetailField* row : fields_)
        rows.append(row);
    for (const QPointer<BVMacDetailField>& row : rows) {
        if (!row)
            continue;
        platform::View* control = row->valueView();
        if (!control || !isTextLikeControl(control))
            continue;
        // Typed text has to be in the control's value before the comparison. A date-and-time field
        // may send its own action during this; report() then stores the value, and the comparison
        // below finds nothing new.
        rereadTypedValue(control);
        if (!sameShownValue(valueOfControl(control, row), row->reportedValue()))
            report(control, false);
    }
}

bool BVMacDetailForm::doCommandBySelector(platform::TextField* field, const QString& command)
{
    if (command == QLatin1String("insertNewline:")) {
        // An untagged field is not one of the form's rows, so the key is left to others.
        if (tagOfControl(field) < 0)
            return false;
        rereadTypedValue(field);
        // The day is taken: its calendar closes, as when the field is left.
        if (auto* date = dynamic_cast<BVMacDateField*>(field))
            date->hideDateChooserOverlay();
        // Return reports even an unchanged value, since the delegate also has to hear that the
        // default button is wanted. The value is stored as reported, so the end of editing that
        // may follow does not send it again.
        report(field, true);
        return true;
    }
    if (command == QLatin1String("cancelOperation:")) {
        platform::log(QStringLiteral("ESC"));
        // Closing may take the form down, so nothing of it is used after this call. The command is
        // not claimed as handled.
        if (delegate_)
            delegate_->close();
        return false;
    }
    return false;
}
