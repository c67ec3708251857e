// Clicks are acted on at mouse-up (mouse-down only logs), so that a drag can start from a press
// without changing the selection. Every message to the table goes through delegate(), which is
// null once the table is gone.
#include "toolkit/BVMacTableViewCell.h"

#include "platform/CursorRect.h"
#include "platform/DraggingInfo.h"
#include "platform/DraggingSession.h"
#include "platform/KeyBindings.h"
#include "platform/KeyMap.h"
#include "core/Log.h"
#include "platform/StandardColors.h"
#include "platform/Window.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacIconDateOnlyField.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QMimeData>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

// Stands for an unbounded extent in text measuring.
constexpr double Unbounded = 10000000.0;

// Rounds up after narrowing to float, which drops the tiny excess that sums of doubles leave
// behind: 20.00000001 becomes 20 and stays 20, where a ceil on the double would give 21 and a
// label one point too large.
double upToWholePoints(double value)
{
    return std::ceil(float(value));
}

// Gives a field the plain look of text in a row and routes its action to controlActionInvoked,
// which passes the change on to the table. The cell must outlive the field's use of it as target.
void wireTextField(platform::TextField* field, BVMacTableViewCell* cell)
{
    field->setBackgroundColor(platform::StandardColors::clear());
    field->setDrawsBackground(false);
    field->setBordered(false);
    field->setTextColor(platform::StandardColors::black());
    field->setTarget(cell);
    field->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    field->setSendsActionOnEndEditing(true);
}

} // namespace

// Supplies a BVMacBackgroundView because that is the type applyBackgroundColor can colour. The
// delegated constructor adds it to the cell.
BVMacTableViewCell::BVMacTableViewCell(const BVIndexPath& indexPath)
    : BVMacTableViewCell(indexPath, new BVMacBackgroundView())
{
}

// The background view may be null; the cell then has just its content view. The two colours are
// stored here and reach the background through applyBackgroundColor.
BVMacTableViewCell::BVMacTableViewCell(const BVIndexPath& indexPath,
                                       platform::View* backgroundView)
    : BVMacLayoutableView(QRectF())
    , indexPath_(indexPath.copy())
    , backgroundColor_(platform::StandardColors::white())
    , selectedBackgroundColor_(defaultSelectedBackgroundColor())
{
    backgroundView_ = backgroundView;
    if (backgroundView_)
        addSubview(backgroundView_);
    contentView_ = new BVMacCellContentView();
    // applyLayout sets the content view's frame and then calls layoutContentView to place what is
    // inside, so automatic resizing would compete with that hook.
    contentView_->setAutoresizesSubviews(false);
    addSubview(contentView_, Ordering::Above, backgroundView_);
}

BVMacTableViewCell::~BVMacTableViewCell() = default;

QColor BVMacTableViewCell::defaultSelectedBackgroundColor()
{
    static const QColor colour = QColor::fromRgbF(95 / 255.0f, 162 / 255.0f, 224 / 255.0f, 1.0f);
    return colour;
}

void BVMacTableViewCell::setBackgroundView(platform::View* view)
{
    // Setting the same view again must do nothing: the steps below would delete it and then add
    // the deleted view back.
    if (view == backgroundView_)
        return;
    if (backgroundView_) {
        // The cell owns its background view, so replacing it deletes the old one. A caller must
        // not keep using a view it has replaced.
        backgroundView_->removeFromSuperview();
        delete backgroundView_;
    }
    backgroundView_ = view;
    // Placed below the content view, so that the background does not cover the row's content. The
    // new view gets its frame at the next applyLayout and its colour at the next
    // applyBackgroundColor.
    if (view)
        addSubview(view, Ordering::Below, contentView_);
}

// Takes ownership as setBackgroundView does: the former accessory is deleted, setting the current
// one again changes nothing, and null leaves the row without one.
void BVMacTableViewCell::setAccessoryView(platform::View* view)
{
    if (view == accessoryView_)
        return;
    if (accessoryView_) {
        accessoryView_->removeFromSuperview();
        delete accessoryView_;
    }
    accessoryView_ = view;
    if (view)
        addSubview(view);
    // The pointing-hand area is taken from the accessory's frame, so it has to be set or cleared
    // again whenever the accessory changes.
    resetCursorRects();
}

void BVMacTableViewCell::setSelected(bool selected)
{
    selected_ = selected;
    applyBackgroundColor();
}

void BVMacTableViewCell::applyBackgroundColor()
{
    // A custom background view of another type, or none at all, fails the cast and keeps its own
    // look; such a row has to show its selection some other way.
    if (auto* background = dynamic_cast<BVMacBackgroundView*>(backgroundView_))
        background->setBackgroundColor(selected_ ? selectedBackgroundColor_ : backgroundColor_);
}

// Clears what belonged to the row shown before, so that a reused cell does not start out selected,
// filtered (which would give it height 0), as a placeholder or as a drag source. The index path
// and the views with their values are left as they are, for whoever reuses the cell to set.
void BVMacTableViewCell::prepareForReuse()
{
    clickLocation_ = QPointF();
    clickModifierFlags_ = 0;
    setSelected(false);
    placeholderCell_ = false;
    activeDragSource_ = false;
    filtered_ = false;
}

// Returns a fresh list without the fields that have been deleted meanwhile. Since it is a copy, a
// caller can loop over it while activating a field changes the cell's own list.
QList<platform::TextField*> BVMacTableViewCell::activatableFields() const
{
    QList<platform::TextField*> fields;
    for (const QPointer<platform::TextField>& field : activatableFields_)
        if (field)
            fields.append(field);
    return fields;
}

// Registers a field that is read-only until activateField makes it editable. Null and repeated
// fields are ignored, so one removal is enough to undo any number of additions.
void BVMacTableViewCell::addActivatableField(platform::TextField* field)
{
    if (field && !isActivatableField(field))
        activatableFields_.append(field);
}

// The comparison is by pointer, so a null argument drops the entries whose fields have already
// been deleted.
void BVMacTableViewCell::removeActivatableField(platform::TextField* field)
{
    activatableFields_.removeAll(QPointer<platform::TextField>(field));
}

bool BVMacTableViewCell::isActivatableField(const platform::View* view) const
{
    for (const QPointer<platform::TextField>& field : activatableFields_)
        if (field && field.data() == view)
            return true;
    return false;
}

// Hooks.

void BVMacTableViewCell::layoutContentView(const QRectF&)
{
}

// -1 means that the row has no height of its own; contentHeightForWidth then uses the table's row
// height.
double BVMacTableViewCell::rowHeightForContentWidth(double)
{
    return -1;
}

// A subclass that shows an accessory returns its frame here. The width of that frame also decides
// how far contentWidthForCellWidth moves the content to the right.
QRectF BVMacTableViewCell::rectForAccessoryViewWithCellWidth(double)
{
    return QRectF();
}

// Returning true ends the handling in keyDown; false lets the key go on to the space check and the
// ordinary key interpretation.
bool BVMacTableViewCell::interpretCommandKey(char16_t)
{
    return false;
}

void BVMacTableViewCell::didEditTextInField(platform::TextField*)
{
}

void BVMacTableViewCell::controlActionInvoked(QObject* sender)
{
    // didEditTextInField is a hook that may lead to this cell being deleted, so the guard is
    // tested before delegate() is called on it.
    QPointer<BVMacTableViewCell> self(this);
    if (auto* field = dynamic_cast<platform::TextField*>(sender))
        didEditTextInField(field);
    if (self && delegate())
        delegate()->didChangeValueForView(this, sender);
}

// Sizing and layout.

double BVMacTableViewCell::contentWidthForCellWidth(double width, double* contentOffset)
{
    // Works in whole points. With a cell 300.7 wide and an accessory 20 wide, whole is 300, the
    // offset 22 (the accessory and a gap of 2) and the content 278. Without a visible accessory
    // the offset is 0 and the content 300.
    const double whole = std::trunc(width);
    double offset = 0;
    double content = whole;
    if (hasVisibleAccessoryView()) {
        offset = rectForAccessoryViewWithCellWidth(whole).width() + 2;
        content = std::trunc(whole - offset);
    }
    // The offset is optional: sizeForCellWidth needs just the width, while rectForContentView uses
    // the offset as the content's left edge.
    if (contentOffset)
        *contentOffset = offset;
    return content;
}

double BVMacTableViewCell::contentHeightForWidth(double width, int64_t rowHeight, bool printing)
{
    // Truncated before the test, so a hook's 41.8 gives a row 41 high and its -1 still compares
    // equal to -1.
    double height = std::trunc(rowHeightForContentWidth(width));
    if (height == -1)
        height = double(rowHeight);
    // A filtered row collapses to nothing whatever its hook answered, and so does a placeholder on
    // paper, though it keeps its height on screen.
    if (filtered_ || (placeholderCell_ && printing))
        return 0;
    return height;
}

// The height is measured at the narrower content width, since that is where text wraps, but the
// size returned carries the full cell width.
QSizeF BVMacTableViewCell::sizeForCellWidth(double width, int64_t rowHeight, bool printing)
{
    return QSizeF(width, contentHeightForWidth(contentWidthForCellWidth(width), rowHeight,
                                               printing));
}

QRectF BVMacTableViewCell::rectForContentView()
{
    double offset = 0;
    const double width = contentWidthForCellWidth(frame().width(), &offset);
    return QRectF(offset, 0, width, frame().height());
}

// Places the accessory first, then the background over the whole cell, then the content beside the
// accessory. Run it after the cell's frame or its accessory changes, as the other views do not
// follow by themselves.
void BVMacTableViewCell::applyLayout()
{
    if (hasVisibleAccessoryView())
        accessoryView_->setFrame(rectForAccessoryViewWithCellWidth(frame().width()));
    if (backgroundView_)
        backgroundView_->setFrame(bounds());
    const QRectF content = rectForContentView();
    // The content view has its frame before the hook runs, so a subclass can rely on it. The hook
    // receives the same rectangle, whose left edge is the accessory offset in the cell's
    // coordinates and not 0.
    contentView_->setFrame(content);
    layoutContentView(content);
    // Comes after the accessory has been placed, because the cursor area copies its frame.
    resetCursorRects();
    setNeedsDisplay();
}

// Control factories.

BVMacTextField* BVMacTableViewCell::createLabelView()
{
    auto* label = new BVMacTextField();
    // This is BVMacTextField's own flag, not the setSendsActionOnEndEditing of platform::TextField
    // that wireTextField turns on; the names differ by one letter. endEditingQuietly switches this
    // one off and restores it.
    label->setSendActionOnEndEditing(false);
    wireTextField(label, this);
    // A label starts read-only. It becomes editable through activateField, which requires that it
    // was registered with addActivatableField.
    label->setEditable(false);
    label->setAlignment(platform::TextField::Alignment::Left);
    label->setLineBreakMode(platform::TextField::LineBreakMode::WordWrapping);
    label->setDelegate(this);
    return label;
}

BVMacImageView* BVMacTableViewCell::createIconView()
{
    return new BVMacImageView();
}

BVMacDateField* BVMacTableViewCell::createDateField()
{
    // Unlike a label, a date field keeps the editable state it was constructed with, so it need
    // not be registered as activatable to be edited.
    auto* field = new BVMacDateField();
    wireTextField(field, this);
    field->setDelegate(this);
    return field;
}

BVMacIconDateOnlyField* BVMacTableViewCell::createIconDateOnlyField()
{
    auto* composite = new BVMacIconDateOnlyField();
    // The wiring goes to the field inside the composite, since that is the one edited and the one
    // that arrives as sender. Its background and border are left alone, which is why wireTextField
    // is not used.
    platform::TextField* field = composite->dateOnlyField();
    field->setTextColor(platform::StandardColors::black());
    field->setDelegate(this);
    field->setTarget(this);
    field->setAction(platform::action(&BVMacTableViewCell::controlActionInvoked));
    field->setSendsActionOnEndEditing(true);
    return composite;
}

// Ends editing without the table hearing of it, by muting three things first: the field's target,
// its end-of-editing report and the cell's placeholder mark. All three are put back afterwards, so
// later edits report as before. The field must not be null; the cell may be.
void BVMacTableViewCell::endEditingQuietly(platform::TextField* field, BVMacTableViewCell* cell)
{
    QObject* target = field->target();
    const bool placeholder = cell && cell->isPlaceholderCell();
    // The interface's fields also remember the text as reported: they must not.
    auto* macField = qobject_cast<BVMacTextField*>(field);
    const bool reports = macField && macField->sendActionOnEndEditing();
    if (macField)
        macField->setSendActionOnEndEditing(false);
    field->setTarget(nullptr);
    // controlTextDidEndEditing asks the table to cancel a placeholder when editing ends in one.
    // With the mark off, that request is not made.
    if (cell)
        cell->setPlaceholderCell(false);
    // Taking the focus away is what ends the editing, so it has to stand between the muting and
    // the restoring.
    if (platform::Window* window = field->window())
        window->makeFirstResponder(nullptr);
    field->setTarget(target);
    if (macField)
        macField->setSendActionOnEndEditing(reports);
    if (cell)
        cell->setPlaceholderCell(placeholder);
}

void BVMacTableViewCell::setTextForLabelView(const QString& text, platform::TextField* label)
{
    // A field with an open editor is left alone, so refreshing a row does not overwrite what the
    // user is typing.
    if (!label || label->currentEditor())
        return;
    // A null string is turned into an empty one, so the field is not handed a null value.
    label->setStringValue(text.isNull() ? QLatin1String("") : text);
}

void BVMacTableViewCell::setImageForIconView(const std::shared_ptr<BVImage>& image,
                                             BVMacImageView* iconView)
{
    if (!iconView)
        return;
    // A null image, or one that is not a BVMacImage, results in an empty platform image, which
    // clears a picture left from the row shown before.
    const auto mac = std::dynamic_pointer_cast<BVMacImage>(image);
    iconView->setImage(mac ? mac->macImage() : platform::Image());
}

// Measuring.

QSizeF BVMacTableViewCell::preferredSizeForLabelView(const platform::TextField& label)
{
    // Measures without wrapping and adds 4 points in each direction: text of 50.2 by 16 gives 55
    // by 20. An empty label still takes the 4 by 4 of the padding.
    const QString text = label.stringValue();
    if (text.isEmpty())
        return QSizeF(4, 4);
    const QSizeF measured = label.boundingSizeOfText(text, Unbounded);
    return QSizeF(upToWholePoints(measured.width() + 4), upToWholePoints(measured.height() + 4));
}

// The padding is taken off the width before measuring and added to the height after it. At width
// 100 the text wraps at 96, and a measured height of 32.5 gives 37.
double BVMacTableViewCell::preferredHeightForWidthOfLabelView(double width,
                                                              const platform::TextField& label)
{
    const QString text = label.stringValue();
    if (text.isEmpty())
        return 4;
    return upToWholePoints(label.boundingSizeOfText(text, width - 4).height() + 4);
}

QSizeF BVMacTableViewCell::preferredSizeThatFitsForLabelView(const QSizeF& size,
                                                             const platform::TextField& label)
{
    const QString text = label.stringValue();
    const QSizeF measured = text.isEmpty() ? QSizeF(0, 0)
                                           : label.boundingSizeOfText(text, size.width() - 4);
    // A wrapping label takes the whole width offered, however short its text; others take just
    // what the text needs. For an offer of 100 and text 30 wide, that is 100 against 34. The
    // offered height is not used.
    const double width = platform::TextField::isWrapping(label.lineBreakMode())
                             ? size.width()
                             : upToWholePoints(measured.width() + 4);
    return QSizeF(width, upToWholePoints(measured.height() + 4));
}

// Measured like a plain label, through the choice field's inner text field, which must exist.
double BVMacTableViewCell::preferredHeightForWidthOfTextChoiceField(
    double width, const BVMacTextChoiceField& field)
{
    return preferredHeightForWidthOfLabelView(width, *field.textField());
}

QSizeF BVMacTableViewCell::preferredSizeForTextChoiceField(const BVMacTextChoiceField& field)
{
    return field.preferredSize();
}

QSizeF BVMacTableViewCell::preferredSizeThatFitsForTextChoiceField(
    const QSizeF& size, const BVMacTextChoiceField& field)
{
    return field.preferredSizeForWidth(size.width());
}

// Answers the image's own size; the size offered is ignored, so the image is not scaled to fit.
QSizeF BVMacTableViewCell::preferredSizeThatFitsForImageView(const QSizeF&,
                                                             const BVMacImageView& view)
{
    return view.imageSize();
}

// Value comparisons.

bool BVMacTableViewCell::stringValueIsEqualTo(const QString& a, const QString& b)
{
    // Null and empty count as different here, although Qt's own == treats them as equal: a value
    // that is missing is not the same as one that was emptied.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

bool BVMacTableViewCell::dateValueIsEqualTo(const QDateTime& a, const QDateTime& b)
{
    // Two invalid dates are equal, and an invalid one differs from any valid one. Valid dates
    // compare as moments, so the same instant written in two time zones is equal.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

bool BVMacTableViewCell::urlValueIsEqualTo(const QUrl& a, const QUrl& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    return a == b;
}

// Mouse.

void BVMacTableViewCell::mouseDown(const platform::Event& event)
{
    // Kept in window coordinates, because mouseDragged compares it with the window location of
    // later events.
    pressLocation_ = event.locationInWindow();
    platform::log(QStringLiteral("[BVMacCellContentView mouseDown]"));
    platform::log(QStringLiteral("[/BVMacCellContentView mouseDown]"));
}

void BVMacTableViewCell::mouseUp(const platform::Event& event)
{
    // The press is over, so a drag event that arrives without a new press starts nothing.
    pressLocation_.reset();
    platform::log(QStringLiteral("[BVMacCellContentView mouseUp]"));
    // The location, in the cell's coordinates, and the modifiers are stored as well as passed on,
    // so that singleClickScheduled can act on the same click later.
    clickLocation_ = convertPointFromView(event.locationInWindow(), nullptr);
    clickModifierFlags_ = event.modifierFlags();
    const QRectF area(0, 0, frame().width(), frame().height());
    // Releasing the button outside the row cancels the click.
    if (!area.contains(clickLocation_))
        return;
    // Just a count of exactly 2 is a double click. Its first release arrived with a count of 1 and
    // has already acted as a single click, and a third quick click acts as a single one again.
    if (event.clickCount() == 2)
        mouseDoubleClickedAtLocation(clickLocation_, clickModifierFlags_);
    else
        mouseClickedAtLocation(clickLocation_, clickModifierFlags_);
}

void BVMacTableViewCell::mouseDragged(const platform::Event& event)
{
    // A press that wobbles a little stays a click.
    if (!pressLocation_
        || (event.locationInWindow() - *pressLocation_).manhattanLength()
               < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so the further drag events of the same press return above
    // instead of starting another. With a start distance of 10, a move of 6 across and 3 down
    // stays a click and 6 across and 4 down gets here.
    pressLocation_.reset();
    startDraggingOperationWithEvent(event, this);
}

// Dragging rows.

void BVMacTableViewCell::startDraggingOperationWithEvent(BVMacTextField* field,
                                                         const platform::Event& event)
{
    startDraggingOperationWithEvent(event, field);
}

void BVMacTableViewCell::endDraggingOperationFromTextField(BVMacTextField* field)
{
    endDraggingOperationFromView(field);
}

void BVMacTableViewCell::startDraggingOperationWithEvent(const platform::Event& event,
                                                         platform::View*)
{
    // Dragging needs more than the cell's delegate interface: the pictures and texts come from the
    // table view itself, and the permission from that table's own delegate. If either is missing,
    // no drag starts.
    auto* table = dynamic_cast<BVMacTableView*>(delegate());
    BVMacTableViewDelegate* owner = table ? table->delegate() : nullptr;
    // One drag at a time, in this cell and in the application. The operations mask is tested
    // before tableViewAllowsStartDrag, so a delegate that does not announce the operation is not
    // asked.
    if (!owner || activeDragSource_ || platform::DraggingSession::activeSource()
        || !(owner->implementedDelegateOperations() & BVMacTableViewDelegate::AllowsStartDrag)
        || !owner->tableViewAllowsStartDrag(table))
        return;
    // Blocks a second start until endDraggingOperationFromView or prepareForReuse clears it.
    activeDragSource_ = true;
    QList<BVIndexPath> paths;
    const QSet<BVIndexPath>& selected = table->allIndexPathsForSelectedRows();
    // Pressing a selected row drags the whole selection; pressing another row drags that row alone
    // and leaves the selection as it is. The set has no order, so it is sorted: rows 5, 2 and 9
    // travel as 2, 5, 9.
    if (selected.contains(indexPath_)) {
        paths = selected.values();
        std::sort(paths.begin(), paths.end());
    } else {
        paths = {indexPath_};
    }
    QList<platform::DraggingItem> items;
    QList<BVIndexPath> written;
    QPointer<BVMacTableViewCell> self(this);
    for (const BVIndexPath& path : std::as_const(paths)) {
        // Every row travels, but only the first rows are pictured: the drag image is a column
        // of the pictures, and for a thousand selected rows it would be a thousand rows tall
        // (gigabytes), with a row built for each though most are never shown.
        if (items.size() < kPicturedDragRows) {
            // The table may build a row for this, which can cost the dragging cell its life; the
            // guard is tested before this cell is used again.
            BVMacTableViewCell* row = table->dragableCellForRowAtIndexPath(this, path);
            if (!self)
                return;
            // Without a cell for the row the size is invalid and the picture null, so the painting
            // is skipped. The item is still appended and counts towards kPicturedDragRows.
            const QSizeF size = row ? row->frame().size() : QSizeF();
            QImage picture(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            if (row && !picture.isNull()) {
                // The row is rendered by itself first and then drawn at 0.75 opacity, so the
                // dragged picture is evenly translucent instead of each of its layers being so.
                const QImage rendered = row->grab(QRect(QPoint(0, 0), size.toSize())).toImage();
                QPainter painter(&picture);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setOpacity(0.75);
                painter.drawImage(QPointF(0, 0), rendered);
            }
            items.append({QRectF(QPointF(0, 0), size), picture});
        }
        // The text is attached to a copy, which goes on the pasteboard, and not to the path that
        // came from the selection.
        BVIndexPath copy = path.copy();
        copy.setPasteboardText(table->dragableTextForRowAtIndexPath(this, path));
        written.append(copy);
    }
    auto data = std::make_unique<QMimeData>();
    BVIndexPath::writeToPasteboard(*data, written);
    // The table is told before the session begins, so this message precedes every callback of the
    // session.
    table->cellDidInitiateDragging(this);
    platform::DraggingSession::begin(this, this, items, std::move(data), event);
}

// The common end of a drag from the row or from one of its text fields. The flag is cleared before
// the table is told, so the cell can be dragged again by the time the table reacts.
void BVMacTableViewCell::endDraggingOperationFromView(platform::View*)
{
    activeDragSource_ = false;
    if (BVMacTableViewCellDelegate* table = delegate())
        table->cellDidEndDragging(this);
}

// Inside the application the drop target gets the generic operation; other applications are
// offered a copy, so a drop there does not ask for the rows to be moved.
uint32_t BVMacTableViewCell::sourceOperationMaskForDraggingContext(Context context)
{
    return context == Context::WithinApplication ? platform::DragOperationGeneric
                                                 : platform::DragOperationCopy;
}

void BVMacTableViewCell::draggingSessionWillBeginAtPoint(const QPointF&)
{
    platform::log(QStringLiteral("DRAG-BEGIN #NEW"));
}

void BVMacTableViewCell::draggingSessionEndedAtPoint(const QPointF&, uint32_t)
{
    platform::log(QStringLiteral("DRAG-ENDED"));
    endDraggingOperationFromView(this);
}

void BVMacTableViewCell::singleClickScheduled()
{
    mouseClickedAtLocation(clickLocation_, clickModifierFlags_);
}

void BVMacTableViewCell::mouseClickedAtLocation(const QPointF& location, uint64_t modifierFlags)
{
    // The cell takes the focus before anything is selected, so the keys that follow go to this
    // row. delegate() is read afterwards, as a change of focus can run other handlers.
    if (platform::Window* w = window())
        w->makeFirstResponder(this);
    BVMacTableViewCellDelegate* table = delegate();
    if (hasVisibleAccessoryView() && accessoryView_->frame().contains(location)) {
        if (table) {
            // Held in a local so that both messages name the same row, even if selecting gives
            // this cell another path. The delegate is asked for again in between, because
            // selecting may part the cell from its table.
            const BVIndexPath path = indexPath_;
            table->didSelectRowAtIndexPath(path, SelectOnly);
            if (BVMacTableViewCellDelegate* still = delegate())
                still->accessoryButtonTappedForRowWithIndexPath(path);
        }
        // A click on the accessory selects just this row whatever the modifiers, and does not go
        // on to the modifier handling below.
        return;
    }
    delegateSelectionEventWithModifierFlags(modifierFlags);
}

void BVMacTableViewCell::mouseDoubleClickedAtLocation(const QPointF& location, uint64_t)
{
    if (hasVisibleAccessoryView() && accessoryView_->frame().contains(location)) {
        if (BVMacTableViewCellDelegate* table = delegate())
            table->accessoryButtonDoubleTappedForRowWithIndexPath(indexPath_);
        return;
    }
    for (platform::TextField* field : activatableFields()) {
        // The field's frame is read as content view coordinates and converted to the cell's, which
        // the location uses. With the content starting at 22, a field at 5 is hit from 27 on. This
        // fits fields placed directly in the content view.
        const QRectF inCell = contentView_->convertRectToView(field->frame(), this);
        if (!field->isHidden() && inCell.contains(location)) {
            // Activated first: the field is read-only until then, and focusing it before that
            // would not start an edit.
            activateField(field);
            if (platform::Window* w = window())
                w->makeFirstResponder(field);
            return;
        }
    }
    if (BVMacTableViewCellDelegate* table = delegate())
        table->didDoubleClickRowAtIndexPath(indexPath_);
}

void BVMacTableViewCell::delegateSelectionEventWithModifierFlags(uint64_t modifierFlags)
{
    BVMacTableViewCellDelegate* table = delegate();
    if (!table)
        return;
    // Where several rows may be selected, Shift extends to a range and wins over Command, which
    // adds an unselected row or removes a selected one. In a table with single selection the
    // modifiers have no effect.
    int32_t mode = SelectOnly;
    if (table->tableViewAllowsMultipleSelections()) {
        if (modifierFlags & platform::ShiftKeyMask)
            mode = SelectRange;
        else if (modifierFlags & platform::CommandKeyMask)
            mode = selected_ ? SelectRemove : SelectAdd;
    }
    table->didSelectRowAtIndexPath(indexPath_, mode);
}

// Keys.

void BVMacTableViewCell::keyDown(const platform::Event& event)
{
    const QString characters = event.characters();
    // Without characters there is nothing to test, and at(0) below needs at least one.
    if (characters.isEmpty()) {
        interpretKeyEvents(event);
        return;
    }
    const char16_t character = characters.at(0).unicode();
    BVMacTableViewCellDelegate* table = delegate();
    if (table && table->tableViewAllowsMultipleSelections()) {
        // Shift with an arrow is turned into the command for extending the selection, so it takes
        // the same path as a key binding. In a table with single selection these keys go on to the
        // ordinary interpretation.
        const bool shift = event.modifierFlags() & platform::ShiftKeyMask;
        if (shift && character == platform::KeyBindings::DownArrowFunctionKey) {
            doCommandBySelector(QStringLiteral("extendSelectionDown:"));
            return;
        }
        if (shift && character == platform::KeyBindings::UpArrowFunctionKey) {
            doCommandBySelector(QStringLiteral("extendSelectionUp:"));
            return;
        }
        // Command with an arrow or another function key is a key binding (moving to the start or
        // end, moving rows), never a command key of the row.
        const bool function = character >= 0xF700 && character <= 0xF8FF;
        if ((event.modifierFlags() & platform::CommandKeyMask) && !function
            && interpretCommandKey(character))
            return;
    }
    // Space works the accessory from the keyboard. It is used up even without a table, so that it
    // does not reach insertText and start an edit.
    if (character == u' ') {
        if (table)
            table->accessoryButtonTappedForRowWithIndexPath(indexPath_);
        return;
    }
    interpretKeyEvents(event);
}

bool BVMacTableViewCell::performKeyEquivalent(const platform::Event& event)
{
    platform::Window* w = window();
    const QString plain = event.charactersIgnoringModifiers();
    // Applies while the row itself has the focus. When one of its fields is being edited, that
    // field is the first responder and the key goes on to the base class, so it does not select
    // every row.
    if (w && w->firstResponder() == this && !plain.isEmpty() && plain.at(0) == u'a') {
        if (BVMacTableViewCellDelegate* table = delegate())
            table->cellDidSelectAllRows(this);
        return true;
    }
    return BVMacLayoutableView::performKeyEquivalent(event);
}

// Translates key commands into requests to the table. A command it knows counts as handled even
// when the table is gone or does not support it, so it does not travel on to the base class.
bool BVMacTableViewCell::doCommandBySelector(const QString& command)
{
    BVMacTableViewCellDelegate* table = delegate();
    auto is = [&command](const char* name) { return command == QLatin1String(name); };
    if (is("moveDown:") || is("moveUp:") || is("extendSelectionDown:")
        || is("extendSelectionUp:")) {
        // Both pairs share one branch: the prefix tells whether to extend and the suffix gives the
        // direction, so "extendSelectionDown:" asks for the next cell with extending true and
        // "moveUp:" for the previous one with false.
        const bool extending = command.startsWith(QLatin1String("extend"));
        if (table && command.endsWith(QLatin1String("Down:")))
            table->cellRequestsNextCell(this, extending);
        else if (table)
            table->cellRequestsPreviousCell(this, extending);
        return true;
    }
    if (is("moveLeft:") || is("moveRight:")) {
        if (table && table->supportsLeftRightCursorMovement()) {
            if (is("moveLeft:"))
                table->cellRequestsPreviousSection(this, false);
            else
                table->cellRequestsNextSection(this, false);
        }
        return true;
    }
    if (is("moveSelectedRowsDown:") || is("moveSelectedRowsUp:")) {
        if (table && is("moveSelectedRowsDown:"))
            table->cellDidMoveSelectedRowsDown(this);
        else if (table)
            table->cellDidMoveSelectedRowsUp(this);
        return true;
    }
    if (is("deleteForward:") || is("deleteBackward:")) {
        if (table)
            table->cellDidDeleteRow(this);
        return true;
    }
    if (is("cancelOperation:")) {
        if (table)
            table->cellDidExitRow(this);
        return true;
    }
    if (is("selectAll:")) {
        if (table)
            table->cellDidSelectAllRows(this);
        return true;
    }
    if (is("insertNewline:")) {
        // Return on a row starts editing its first field, if that is a text field. activateField
        // also reduces the selection to this row.
        if (auto* field = dynamic_cast<platform::TextField*>(firstKeyView_.data())) {
            activateField(field);
            if (platform::Window* w = window())
                w->makeFirstResponder(field);
        }
        return true;
    }
    if (is("insertTab:") || is("insertBacktab:")) {
        // Tab on a focused row steps from the superview's place in the key chain, not into the
        // row's own fields; walkKeyViews does that for a field that is being left.
        platform::View* step = nullptr;
        if (platform::View* parent = superview())
            step = is("insertTab:") ? parent->nextKeyView() : parent->previousKeyView();
        if (step && window())
            window()->makeFirstResponder(step);
        return true;
    }
    return BVMacLayoutableView::doCommandBySelector(command);
}

// Unlike Return, this does not activate the field first, so a field that does not accept the focus
// as it stands is left alone.
void BVMacTableViewCell::insertText(const QString&)
{
    // Typing on a row starts editing its first field; the keystroke itself is not inserted.
    if (firstKeyView_ && firstKeyView_->acceptsFirstResponder() && window())
        window()->makeFirstResponder(firstKeyView_);
}

std::shared_ptr<platform::Menu> BVMacTableViewCell::menuForEvent(const platform::Event& event)
{
    BVMacTableViewCellDelegate* table = delegate();
    if (!table)
        return nullptr;
    const QPointF location = convertPointFromView(event.locationInWindow(), nullptr);
    // An absent accessory gives an empty rectangle, which contains no point, so the row's own menu
    // is used.
    const QRectF accessory = accessoryView_ ? accessoryView_->frame() : QRectF();
    if (accessory.contains(location))
        return table->contextMenuForAccessoryViewOfCell(this);
    return table->contextMenuForCell(this);
}

// The area is a copy of the accessory's frame and does not follow it, which is why both
// setAccessoryView and applyLayout call this. Without a visible accessory, an area set earlier is
// cleared.
void BVMacTableViewCell::resetCursorRects()
{
    if (!hasVisibleAccessoryView()) {
        if (cursorRect_)
            cursorRect_->clear();
        return;
    }
    if (!cursorRect_)
        cursorRect_ = new platform::CursorRect(this);
    cursorRect_->setRect(accessoryView_->frame(), Qt::PointingHandCursor);
}

// Fields and the keyboard chain.

void BVMacTableViewCell::activateField(platform::TextField* field)
{
    // A field that is already editable is skipped, so that moving the focus within the row does
    // not send the selection again.
    if (!field || !isActivatableField(field) || field->isEditable())
        return;
    // No modifiers are passed, so the selection becomes this row alone before the edit starts,
    // even if several rows were selected.
    delegateSelectionEventWithModifierFlags(0);
    field->setEditable(true);
}

// Undoes activateField when editing ends. Fields that were not registered as activatable keep
// their editable state.
void BVMacTableViewCell::deactivateField(platform::TextField* field)
{
    if (field && isActivatableField(field) && field->isEditable())
        field->setEditable(false);
}

// Gives the focus to the first suitable view from `start` on, `start` included, and hands over to
// the table when there is none. A null start goes straight to the table.
void BVMacTableViewCell::walkKeyViews(platform::View* start, bool forward)
{
    // A chain may loop back on itself without a view to take: each view is visited once.
    QSet<const platform::View*> visited;
    for (platform::View* view = start; view && !visited.contains(view);
         view = forward ? view->nextKeyView() : view->previousKeyView()) {
        visited.insert(view);
        auto* field = dynamic_cast<platform::TextField*>(view);
        // An activatable field counts even if it cannot become key view at the moment, because it
        // is read-only until activateField below.
        const bool activatable = field && isActivatableField(field);
        if (view->isHidden() || !(view->canBecomeKeyView() || activatable))
            continue;
        if (field)
            activateField(field);
        if (platform::Window* w = window())
            w->makeFirstResponder(view);
        return;
    }
    // The cell takes the focus itself before asking the table to move on, so a field being left
    // ends its edit first. delegate() is read after that.
    if (platform::Window* w = window())
        w->makeFirstResponder(this);
    platform::log(forward ? QStringLiteral("   NEXT CELL TAB")
                          : QStringLiteral("   PREVIOUS CELL TAB"));
    if (BVMacTableViewCellDelegate* table = delegate()) {
        if (forward)
            table->cellRequestsNextKeyView(this);
        else
            table->cellRequestsPreviousKeyView(this);
    }
}

// Starts one step beyond the given view; the view being left is not a candidate itself.
void BVMacTableViewCell::handFirstResponderToNextKeyViewForView(platform::View* view)
{
    walkKeyViews(view ? view->nextKeyView() : nullptr, true);
}

void BVMacTableViewCell::handFirstResponderToPreviousKeyViewForView(platform::View* view)
{
    walkKeyViews(view ? view->previousKeyView() : nullptr, false);
}

// Starts at the first key view itself, which is skipped if it is hidden or cannot take the focus.
void BVMacTableViewCell::handFirstResponderToFirstKeyView()
{
    walkKeyViews(firstKeyView_, true);
}

void BVMacTableViewCell::handFirstResponderToLastKeyView()
{
    walkKeyViews(lastKeyView_, false);
}

// Commands typed while a field is being edited. Returning true means the cell has dealt with the
// command; false leaves it to the field.
bool BVMacTableViewCell::doCommandBySelector(platform::TextField* control,
                                             const QString& command)
{
    platform::Window* w = window();
    if (command == QLatin1String("insertNewline:")) {
        // Moving the focus to the cell ends the edit before the table is asked for the next step,
        // so the table decides with the edit already closed.
        if (w)
            w->makeFirstResponder(this);
        BVMacTableViewCellDelegate* table = delegate();
        // A placeholder that the table will not insert inline stops here. The delegate is asked
        // for once more below, since answering may have changed it.
        if (placeholderCell_ && (!table || !table->cellCanInlineInsert(this)))
            return false;
        if (BVMacTableViewCellDelegate* still = delegate())
            still->cellRequestsNextKeyViewByInsert(this);
        return true;
    }
    if (command == QLatin1String("insertTab:")) {
        handFirstResponderToNextKeyViewForView(control);
        return true;
    }
    if (command == QLatin1String("insertBacktab:")) {
        handFirstResponderToPreviousKeyViewForView(control);
        return true;
    }
    if (command == QLatin1String("cancelOperation:")) {
        // Escape throws the edit away: the field keeps its old text and reports no change, so a
        // renamed row keeps its name and an untouched insert row is removed as it is left.
        if (control)
            control->discardEditing();
        if (w)
            w->makeFirstResponder(this);
        return true;
    }
    return false;
}

// Makes the field read-only again and, in a placeholder row, asks the table to schedule its
// cancelling. endEditingQuietly avoids that request by lifting the placeholder mark for the while.
void BVMacTableViewCell::controlTextDidEndEditing(platform::TextField* field)
{
    deactivateField(field);
    if (placeholderCell_) {
        if (BVMacTableViewCellDelegate* table = delegate())
            table->cellSchedulesCancelEditingPlaceholder(this);
    }
}

void BVMacTableViewCell::controlTextDidChange(platform::TextField* control)
{
    if (!control)
        return;
    // One line of text 16 high gives 20 with the label padding and 24 with the 4 added here; a
    // second line of 16 makes it 40. The field grows as the typed text wraps and shrinks again
    // when lines go.
    const double height = std::trunc(
        preferredHeightForWidthOfLabelView(control->frame().width(), *control) + 4);
    // Most keystrokes leave the height as it is, and those must not make the table lay out again.
    if (height == std::round(control->frame().height()))
        return;
    const QRectF frame = control->frame();
    // The top left corner and the width stay. The frame is set before the table is told, so the
    // table finds the new height in the control.
    control->setFrame(QRectF(frame.topLeft(), QSizeF(frame.width(), height)));
    if (BVMacTableViewCellDelegate* table = delegate())
        table->didAutoResizeControl(this, control);
}
