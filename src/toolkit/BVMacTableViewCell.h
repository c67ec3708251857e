// BVMacTableViewCell: the base of every row of the table view. It owns the row's background,
// content and accessory views, turns clicks and keys on the row into requests to its table
// (BVMacTableViewCellDelegate), edits its text fields in place with a keyboard chain between
// them, sizes itself for a cell width and measures the controls its subclasses place.
#pragma once

#include "platform/DraggingSource.h"
#include "platform/TextField.h"
#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacCellContentView.h"
#include "toolkit/BVMacLayoutableView.h"
#include "toolkit/BVMacTableViewCellDelegate.h"
#include "toolkit/BVMacTextFieldDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"
#include "values/BVIndexPath.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class BVImage;
class BVMacDateField;
class BVMacIconDateOnlyField;
class BVMacImageView;
class BVMacTextChoiceField;
class BVMacTextField;

namespace platform {
class CursorRect;
}

class BVMacTableViewCell : public BVMacLayoutableView,
                           public BVMacTextFieldDelegate,
                           public platform::DraggingSource {
    Q_OBJECT

public:
    // Selection modes of BVMacTableViewCellDelegate::didSelectRowAtIndexPath.
    static constexpr int32_t SelectOnly = 0;
    static constexpr int32_t SelectAdd = 1;
    static constexpr int32_t SelectRemove = 2;
    static constexpr int32_t SelectRange = 3;
    // A drag of several rows carries them all and shows the pictures of this many, the first.
    static constexpr qsizetype kPicturedDragRows = 10;

    // A zero frame; a background view, then the content view (which does not resize its
    // subviews); white background, the class selection colour when selected; no accessory
    // view, no key views, no activatable fields; all flags off.
    explicit BVMacTableViewCell(const BVIndexPath& indexPath = BVIndexPath());
    // The same with a background view of the subclass's own (the cell owns it), so that a list's
    // rows do not each make a background only to replace it.
    BVMacTableViewCell(const BVIndexPath& indexPath, platform::View* backgroundView);
    ~BVMacTableViewCell() override;

    // The selection colour of every cell: (95, 162, 224).
    static QColor defaultSelectedBackgroundColor();

    const BVIndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const BVIndexPath& path) { indexPath_ = path.copy(); }
    // The owning table; weak. Calls to a missing table are dropped.
    BVMacTableViewCellDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BVMacTableViewCellDelegate* delegate) { delegate_ = delegate; }

    // Views. The cell owns them; setting one replaces (and deletes) the old one.
    platform::View* backgroundView() const { return backgroundView_; }
    // Placed below the content view.
    void setBackgroundView(platform::View* view);
    BVMacCellContentView* contentView() const { return contentView_; }
    // Null for none; placed on top.
    platform::View* accessoryView() const { return accessoryView_; }
    void setAccessoryView(platform::View* view);
    bool hasVisibleAccessoryView() const
    {
        return accessoryView_ && (accessoryDrawnByCell_ || !accessoryView_->isHidden());
    }
    // A cell that draws its accessory view itself keeps that view's widget hidden: the accessory
    // still counts as shown (content offset, clicks and cursor by its frame).
    bool accessoryDrawnByCell() const { return accessoryDrawnByCell_; }
    void setAccessoryDrawnByCell(bool drawn) { accessoryDrawnByCell_ = drawn; }

    // Colours are only stored; the next setSelected shows them.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    QColor selectedBackgroundColor() const { return selectedBackgroundColor_; }
    void setSelectedBackgroundColor(const QColor& color) { selectedBackgroundColor_ = color; }

    // Flags.
    bool isSelected() const { return selected_; }
    // Stores the flag and colours a BVMacBackgroundView with the matching colour.
    virtual void setSelected(bool selected);
    bool isPlaceholderCell() const { return placeholderCell_; }
    void setPlaceholderCell(bool flag) { placeholderCell_ = flag; }
    bool isFiltered() const { return filtered_; }
    void setFiltered(bool flag) { filtered_ = flag; }
    bool isActiveDragSource() const { return activeDragSource_; }
    void setActiveDragSource(bool flag) { activeDragSource_ = flag; }
    // Back to unselected, no placeholder, not filtered, not dragging, no click; colours, views
    // and fields stay.
    virtual void prepareForReuse();
    // A cell made before any row needs it builds here the views its rows are expected to show
    // that it would otherwise build on their first need. Nothing by default.
    virtual void prepareAhead() {}

    // The keyboard chain: its ends (weak) and the text fields a double click makes editable.
    platform::View* firstKeyView() const { return firstKeyView_; }
    void setFirstKeyView(platform::View* view) { firstKeyView_ = view; }
    platform::View* lastKeyView() const { return lastKeyView_; }
    void setLastKeyView(platform::View* view) { lastKeyView_ = view; }
    QList<platform::TextField*> activatableFields() const;
    void addActivatableField(platform::TextField* field);
    void removeActivatableField(platform::TextField* field);
    bool isActivatableField(const platform::View* view) const;

    QPointF clickLocation() const { return clickLocation_; }
    uint64_t clickModifierFlags() const { return clickModifierFlags_; }

    // Hooks for subclasses.
    // Places the subclass's controls in the content rectangle (cell coordinates); nothing here.
    virtual void layoutContentView(const QRectF& contentRect);
    // The row height for a content width; -1 (the default) means the table's row height.
    virtual double rowHeightForContentWidth(double width);
    // The accessory view's frame for a cell width; the zero rectangle here.
    virtual QRectF rectForAccessoryViewWithCellWidth(double width);
    // A character typed with Command (multiple selection only); true when handled.
    virtual bool interpretCommandKey(char16_t character);
    // A text field of the cell ended an edit with a report; nothing here.
    virtual void didEditTextInField(platform::TextField* field);
    // The action of the cell's controls: a text field gets didEditTextInField, then the table
    // hears didChangeValueForView.
    virtual void controlActionInvoked(QObject* sender);

    // Sizing. The cell width is truncated to whole points; a visible accessory view takes the
    // width of its rectangle + 2 at the left (the content offset, written when asked for).
    double contentWidthForCellWidth(double width, double* contentOffset = nullptr);
    // rowHeightForContentWidth truncated, rowHeight for -1; 0 when filtered, and for a
    // placeholder while printing.
    double contentHeightForWidth(double width, int64_t rowHeight, bool printing);
    QSizeF sizeForCellWidth(double width, int64_t rowHeight, bool printing);
    QRectF rectForContentView();
    void applyLayout() override;

    // Control factories: new controls with a zero frame, wired to this cell (delegate, target
    // and action controlActionInvoked) and reporting at the end of every edit. The caller adds
    // them to the content view.
    BVMacTextField* createLabelView();
    BVMacImageView* createIconView();
    BVMacDateField* createDateField();
    BVMacIconDateOnlyField* createIconDateOnlyField();
    // Sets the label's text (empty for a null string) unless the label is being edited.
    static void setTextForLabelView(const QString& text, platform::TextField* label);
    // The image's platform image; none for null.
    static void setImageForIconView(const std::shared_ptr<BVImage>& image,
                                    BVMacImageView* iconView);

    // Measuring (text at the label's font and line breaks, whole points rounded up).
    static QSizeF preferredSizeForLabelView(const platform::TextField& label);
    static double preferredHeightForWidthOfLabelView(double width,
                                                     const platform::TextField& label);
    static QSizeF preferredSizeThatFitsForLabelView(const QSizeF& size,
                                                    const platform::TextField& label);
    static double preferredHeightForWidthOfTextChoiceField(double width,
                                                           const BVMacTextChoiceField& field);
    static QSizeF preferredSizeForTextChoiceField(const BVMacTextChoiceField& field);
    static QSizeF preferredSizeThatFitsForTextChoiceField(const QSizeF& size,
                                                          const BVMacTextChoiceField& field);
    static QSizeF preferredSizeThatFitsForImageView(const QSizeF& size,
                                                    const BVMacImageView& view);

    // Value comparisons: two absent values are equal, an absent and a present one are not.
    static bool stringValueIsEqualTo(const QString& a, const QString& b);
    static bool dateValueIsEqualTo(const QDateTime& a, const QDateTime& b);
    static bool urlValueIsEqualTo(const QUrl& a, const QUrl& b);
    template <class T>
    static bool dateOnlyValueIsEqualTo(const std::optional<T>& a, const std::optional<T>& b)
    {
        return a == b;
    }

    // Events.
    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override { return true; }
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    // Replays the last single click.
    void singleClickScheduled();
    virtual void mouseClickedAtLocation(const QPointF& location, uint64_t modifierFlags);
    virtual void mouseDoubleClickedAtLocation(const QPointF& location, uint64_t modifierFlags);
    // The selection mode of a click with these modifiers, sent to the table.
    void delegateSelectionEventWithModifierFlags(uint64_t modifierFlags);
    void keyDown(const platform::Event& event) override;
    bool performKeyEquivalent(const platform::Event& event) override;
    bool doCommandBySelector(const QString& command) override;
    void insertText(const QString& text) override;
    std::shared_ptr<platform::Menu> menuForEvent(const platform::Event& event) override;
    // The pointing hand over a visible accessory view.
    void resetCursorRects();

    // Fields.
    // A field of the set that is not editable: this row is selected alone, then the field
    // becomes editable.
    virtual void activateField(platform::TextField* field);
    void deactivateField(platform::TextField* field);
    // Ends the edit of `field` (of `cell`, which may be null) without telling anyone of its
    // text: no action reaches the row's table, and an insert row does not schedule its own
    // removal.
    static void endEditingQuietly(platform::TextField* field, BVMacTableViewCell* cell);
    void handFirstResponderToNextKeyViewForView(platform::View* view);
    void handFirstResponderToPreviousKeyViewForView(platform::View* view);
    void handFirstResponderToFirstKeyView();
    void handFirstResponderToLastKeyView();

    // The text fields' calls.
    bool doCommandBySelector(platform::TextField* control, const QString& command) override;
    void controlTextDidEndEditing(platform::TextField* field) override;
    void controlTextDidChange(platform::TextField* field) override;
    void textFieldDidBecomeFirstResponder(platform::TextField*, uint64_t) override {}
    void startDraggingOperationWithEvent(BVMacTextField* field,
                                         const platform::Event& event) override;
    void endDraggingOperationFromTextField(BVMacTextField* field) override;

    // Dragging rows: the selected rows when this row is one of them, else this row alone, as
    // index paths with their texts and a picture of each row. Only when the table's delegate
    // allows it and no drag from this cell runs; `view` (the cell or one of its fields) plays
    // no further part.
    void startDraggingOperationWithEvent(const platform::Event& event, platform::View* view);
    void endDraggingOperationFromView(platform::View* view);
    // A move within the application, a copy outside it.
    uint32_t sourceOperationMaskForDraggingContext(Context context) override;
    void draggingSessionWillBeginAtPoint(const QPointF& point) override;
    void draggingSessionEndedAtPoint(const QPointF& point, uint32_t operation) override;

private:
    // Algorithm of the keyboard chain: the first view from `start` along `step` that is shown
    // and can take focus (activatable fields count), each visited once.
    void walkKeyViews(platform::View* start, bool forward);
    void applyBackgroundColor();

    BVIndexPath indexPath_;
    BVMacWeakDelegate<BVMacTableViewCellDelegate> delegate_;
    platform::View* backgroundView_ = nullptr;
    BVMacCellContentView* contentView_ = nullptr;
    platform::View* accessoryView_ = nullptr;
    bool accessoryDrawnByCell_ = false;
    QColor backgroundColor_;
    QColor selectedBackgroundColor_;
    bool selected_ = false;
    bool placeholderCell_ = false;
    bool activeDragSource_ = false;
    bool filtered_ = false;
    QPointer<platform::View> firstKeyView_;
    QPointer<platform::View> lastKeyView_;
    QList<QPointer<platform::TextField>> activatableFields_;
    QPointF clickLocation_;
    uint64_t clickModifierFlags_ = 0;
    // Where the left button went down (window coordinates); none while it is up.
    std::optional<QPointF> pressLocation_;
    platform::CursorRect* cursorRect_ = nullptr;
};
