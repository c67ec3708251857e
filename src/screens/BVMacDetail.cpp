/*
 * Mediates between a form model and the views that show it. setController asks the model for its
 * title, sections and fields and builds the rows; later reloads refresh those same rows, while
 * edits travel back through valueChangedForControl. The model is held weakly, so calls that need
 * it lock it first and do nothing, or return null, once it is gone. The host must be the delegate
 * before setController runs, because the title and button bar questions are put to it only there.
 */
#include "screens/BVMacDetail.h"

#include <QApplication>

#include "platform/Alert.h"
#include "platform/Button.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"
#include "values/EXLocalizable.h"


namespace {

constexpr double TitleBarHeight = 44;
constexpr double ButtonBarHeight = 50;
constexpr double ButtonWidth = 82;

// The identifier doubles as the localization key, so the title follows the language while the
// identifier stays fixed. The width replaces the item's default of 37; the height stays 26.
std::shared_ptr<BVMacContextToolbarItem> makeItem(int64_t index, const QString& identifier)
{
    auto item = std::make_shared<BVMacContextToolbarItem>(index, identifier);
    item->setTitle(EXLocalizable::localize(identifier));
    item->setWidth(ButtonWidth);
    return item;
}

} // namespace

BVMacDetail::BVMacDetail(const QRectF& frame)
    : BVMacContainerView(frame)
    , titleBar_(new BVMacTitleBar())
    , form_(new BVMacDetailForm())
    , toolbar_(new BVMacDetailToolbar())
    , okItem_(makeItem(OkItemIndex, QStringLiteral("OK")))
    , cancelItem_(makeItem(CancelItemIndex, QStringLiteral("Cancel")))
{
    setLayoutMode(VerticalLayout);
    setTop(4);
    // The title stands on the host's own background.
    titleBar_->setBackgroundColor(QColor());
    titleBar_->setBackgroundAlternativeColor(QColor());
    titleBar_->setBorderColor(QColor());
    titleBar_->setBorderAlternativeColor(QColor());
    titleBar_->setTextColor(platform::StandardColors::white(33.0 / 255.0));
    titleBar_->setLeft(14);
    titleBar_->setHeight(0);
    addSubview(titleBar_);
    form_->setDelegate(this);
    addSubview(form_);
    toolbar_->setDelegate(this);
    toolbar_->setAlignment(BVMacContextToolbar::RightAligned);
    addSubview(toolbar_);
    okItem_->setDefaultButton(true);
}

BVMacDetail::~BVMacDetail()
{
    // The children hold a raw pointer to this object; clearing it keeps them from calling into a
    // half-destroyed detail while they are torn down.
    form_->setDelegate(nullptr);
    toolbar_->setDelegate(nullptr);
    // Another detail may have taken over the model in the meantime and its link must survive, so
    // only a link to this one is cleared.
    if (const auto model = controller_.lock(); model && model->detail() == this)
        model->setDetail(nullptr);
}

void BVMacDetail::setController(const std::shared_ptr<BVDetailController>& controller)
{
    controller_ = controller;
    // Old rows and buttons go first, so binding a second model rebuilds the form instead of
    // appending to it.
    form_->removeAllFields();
    toolbar_->removeAllItems();
    if (!controller)
        return;

    const QString title = controller->title();
    // When the host shows the title, the detail's own bar collapses to 0 and the description is
    // not shown either. Without a host, or with one that answers false, the bar takes 44 points.
    if (delegate_ && delegate_->setTitle(this, title)) {
        titleBar_->setHeight(0);
    } else {
        titleBar_->setHeight(TitleBarHeight);
        titleBar_->setTitleHeight(TitleBarHeight);
        titleBar_->setTitle(title);
        const bool describe = controller->showsDescription();
        titleBar_->setShowDescription(describe);
        if (describe)
            titleBar_->setSubTitle(controller->description());
    }

    for (int64_t s = 0; s < controller->countSections(); ++s) {
        form_->addSection(s);
        for (int64_t f = 0; f < controller->countFields(s); ++f) {
            const QString label = controller->nameForField(f, s);
            auto* row = new BVMacDetailField(label.isNull() ? QLatin1String("") : label,
                                             controller->valueForField(f, s));
            row->setEditable(controller->fieldIsEditable(f, s));
            const int32_t type = controller->editorTypeForField(f, s);
            row->setEditorType(type);
            row->setChoiceList(controller->choiceSetForField(f, s));
            row->setIconMap(controller->iconMapForField(f, s));
            // Must follow setChoiceList: the height is worked out from the model's wish, the
            // editor type and the choices the row now holds.
            row->setRowHeight(BVDetailController::effectiveRowHeight(
                controller->rowHeightForField(f, s), type, row->choiceList().get()));
            form_->addField(row, f, s);
        }
    }

    if (delegate_ && delegate_->wantsButtonBar()) {
        toolbar_->addItem(cancelItem_);
        toolbar_->addItem(okItem_);
    }
    toolbar_->setHeight(toolbar_->countItems() > 0 ? ButtonBarHeight : 0);
    setNeedsApplyLayout();
}

double BVMacDetail::fittingHeight() const
{
    // The form asks for no height of its own (it takes what is left), so its rows are added.
    return preferredSize().height() + form_->fittingHeight();
}

void BVMacDetail::close()
{
    if (delegate_)
        delegate_->closeDetail(this);
}

// Refreshes existing rows only. The counts are asked afresh, but a field the model gained since
// setController has no row and is skipped; it appears only after another setController.
void BVMacDetail::reloadData()
{
    const auto model = controller_.lock();
    for (int64_t s = 0; model && s < model->countSections(); ++s)
        for (int64_t f = 0; f < model->countFields(s); ++f)
            reloadDataForField(f, s);
}

void BVMacDetail::reloadDataForField(int64_t field, int64_t section)
{
    const auto model = controller_.lock();
    BVMacDetailField* row = form_->fieldForFieldIndex(field, section);
    if (!model || !row)
        return;
    row->setEditable(model->fieldIsEditable(field, section));
    row->setValue(model->valueForField(field, section));
    // The form is handed the row only after the row holds the new value and editability.
    form_->updateValueForField(row);
}

void BVMacDetail::setDefaultFirstResponder()
{
    if (delegate_ && form_->firstResponder())
        delegate_->makeFirstResponder(form_->firstResponder());
}

void BVMacDetail::showErrorSheetWithTitle(const QString& title, const QString& description,
                                          const QString& defaultButton)
{
    auto* alert = new platform::Alert(title, description, defaultButton);
    alert->setObjectName(QStringLiteral("errorSheet"));
    alert->beginSheetModalForWindow(window());
}

BVMacDetailField* BVMacDetail::fieldAtIndex(int64_t field, int64_t section)
{
    return form_->fieldForFieldIndex(field, section);
}

QRectF BVMacDetail::valueViewFrameOfField(int64_t field, int64_t section)
{
    const BVMacDetailField* row = form_->fieldForFieldIndex(field, section);
    return row && row->valueView() ? row->valueView()->frame() : QRectF();
}

void BVMacDetail::didSelectItemWithIndex(BVMacContextToolbar*, int64_t index)
{
    // The locked pointer keeps the model alive through the action, even if that action closes the
    // form and drops its other owners.
    const auto model = controller_.lock();
    if (!model)
        return;
    if (index == OkItemIndex)
        model->didInvokeOkAction();
    else if (index == CancelItemIndex)
        model->didInvokeCancelAction();
}

void BVMacDetail::valueChangedForControl(QObject* control, int64_t field, int64_t section,
                                         bool triggerDefaultButton)
{
    // A closed gate also swallows the default button press below.
    if (!valueChangedActionsEnabled_)
        return;
    const auto model = controller_.lock();
    if (!model)
        return;
    // The model made the custom controls, so it reads them; other controls are converted by the
    // form, which gets a null row if the place has none.
    const BVMacDetailField* row = form_->fieldForFieldIndex(field, section);
    const QVariant value = row && row->editorType() == BVEditorCustomControl
        ? model->valueOfCustomControl(control, field, section)
        : BVMacDetailForm::valueOfControl(control, row);
    // The value must arrive before the click below, since the button's action may use it at once.
    model->valueChangedForField(field, section, value);
    if (!triggerDefaultButton)
        return;
    if (platform::Window* host = window())
        if (platform::Button* button = host->defaultButton())
            button->performClick();
}

std::shared_ptr<QObject> BVMacDetail::createCustomControlForFieldAtIndex(
    BVMacDetailForm*, int64_t field, int64_t section, const QRectF& frame, const QVariant& value,
    bool editable, const std::shared_ptr<EXChoiceList>& choices)
{
    const auto model = controller_.lock();
    return model
        ? model->createCustomControlForField(field, section, frame, value, editable, choices)
        : nullptr;
}

void BVMacDetail::setValue(BVMacDetailForm*, const QVariant& value, bool editable,
                           QObject* control, int64_t field, int64_t section)
{
    if (const auto model = controller_.lock())
        model->setValue(value, editable, control, field, section);
}

bool BVMacDetail::takesInput() const
{
    // Qt counts a tool window as active whenever its parent is: the keyboard tells instead.
    const platform::Window* host = window();
    // Null while no widget of this application has the keyboard, in which case even a visible host
    // answers false.
    const QWidget* focus = QApplication::focusWidget();
    return host && host->isVisible() && focus && focus->window() == host;
}
