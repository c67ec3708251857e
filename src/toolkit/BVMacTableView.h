// BVMacTableView: the toolkit's sectioned table view. It stacks an optional header view per
// section and a row cell per row, asks a data source for sections, titles, row counts and
// cells, tells a delegate about selection and clicks, and lets its cells drive keyboard
// navigation through the cell-delegate protocol, which it implements.
//
// Only rows in or near the visible part of the enclosing scroll view have cells; the others have
// a height (the row height until a cell measured them) and a position from running sums. Cells
// that leave the visible part go to a pool and come back to the data source as reusable cells,
// except the cell holding the focus or an edit. Selection and filter state belong to the table
// and are given to a cell when it is built.
#pragma once

#include "platform/DropTarget.h"
#include "platform/ScrollView.h"
#include "toolkit/BVMacLayoutableView.h"
#include "toolkit/BVMacPaginable.h"
#include "toolkit/BVMacSectionHeaderView.h"
#include "toolkit/BVMacTableRowPositions.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTableViewCellDelegate.h"
#include "toolkit/BVMacTableViewDataSource.h"
#include "toolkit/BVMacTableViewDelegate.h"
#include "toolkit/BVMacWeakDelegate.h"
#include "values/BVIndexPath.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BVMacScale9ImageView;

class BVMacTableView : public BVMacLayoutableView,
                       public BVMacPaginable,
                       public BVMacTableViewCellDelegate,
                       public platform::DropTarget {
    Q_OBJECT

public:
    // Defaults: row height 44, section header height 25, white background, no separators, no
    // accessory line (offset -1), single selection, key row moves on, cell reuse on, background
    // click clears the selection, no default insertion section (-1); not loaded.
    explicit BVMacTableView(const QRectF& frame = QRectF());
    ~BVMacTableView() override;

    // Properties.
    const QString& debugName() const { return debugName_; }
    void setDebugName(const QString& name) { debugName_ = name; }
    bool allowsVibrancy() const { return allowsVibrancy_; }
    // Turns vibrancy on whatever the argument.
    void setAllowsVibrancy(bool) { allowsVibrancy_ = true; }
    QPointF clickLocation() const { return clickLocation_; }
    uint64_t clickModifierFlags() const { return clickModifierFlags_; }
    double top() const { return top_; }
    void setTop(double value) { top_ = value; }
    double bottom() const { return bottom_; }
    void setBottom(double value) { bottom_ = value; }
    double left() const { return left_; }
    void setLeft(double value) { left_ = value; }
    double right() const { return right_; }
    void setRight(double value) { right_ = value; }
    // The height of a row whose cell asks for none, and of a row not built yet.
    int64_t rowHeight() const { return rowHeight_; }
    void setRowHeight(int64_t height) { rowHeight_ = height; }
    // The height a row not built yet is taken to have: the row height, unless a table whose
    // cells all have one height knows better. A right guess keeps the content height (and the
    // scroll bar) from changing as the rows are built.
    virtual double estimatedRowHeight() const { return double(rowHeight_); }
    QColor backgroundColor() const { return backgroundColor_; }
    // Invalid = none. The table is opaque while its background (this colour, or the delegate's
    // colour or tile) is.
    void setBackgroundColor(const QColor& color);
    QColor sectionHeaderBackgroundColor() const { return sectionHeaderColors_[0]; }
    void setSectionHeaderBackgroundColor(const QColor& c) { sectionHeaderColors_[0] = c; }
    QColor sectionHeaderBackgroundAlternativeColor() const { return sectionHeaderColors_[1]; }
    void setSectionHeaderBackgroundAlternativeColor(const QColor& c)
    {
        sectionHeaderColors_[1] = c;
    }
    QColor sectionHeaderTextColor() const { return sectionHeaderColors_[2]; }
    void setSectionHeaderTextColor(const QColor& c) { sectionHeaderColors_[2] = c; }
    QColor sectionHeaderBorderColor() const { return sectionHeaderColors_[3]; }
    void setSectionHeaderBorderColor(const QColor& c) { sectionHeaderColors_[3] = c; }
    QColor sectionHeaderBorderAlternativeColor() const { return sectionHeaderColors_[4]; }
    void setSectionHeaderBorderAlternativeColor(const QColor& c) { sectionHeaderColors_[4] = c; }
    QColor rowSeparatorColor() const { return rowSeparatorColor_; }
    void setRowSeparatorColor(const QColor& color) { rowSeparatorColor_ = color; }
    double rowSeparatorIndentation() const { return rowSeparatorIndentation_; }
    void setRowSeparatorIndentation(double value) { rowSeparatorIndentation_ = value; }
    QColor accessoryLineColor() const { return accessoryLineColor_; }
    void setAccessoryLineColor(const QColor& color) { accessoryLineColor_ = color; }
    // Negative: no accessory line.
    double accessoryLineOffset() const { return accessoryLineOffset_; }
    void setAccessoryLineOffset(double value) { accessoryLineOffset_ = value; }
    int64_t sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(int64_t height) { sectionHeaderHeight_ = height; }
    bool isEditing() const { return editing_; }
    void setEditing(bool flag) { editing_ = flag; }
    bool isPrinting() const { return printing_; }
    void setPrinting(bool flag) { printing_ = flag; }
    bool allowsMultipleSelections() const { return allowsMultipleSelections_; }
    void setAllowsMultipleSelections(bool flag) { allowsMultipleSelections_ = flag; }
    bool supportsLeftRightCursorMovementFlag() const { return supportsLeftRightCursorMovement_; }
    void setSupportsLeftRightCursorMovement(bool flag) { supportsLeftRightCursorMovement_ = flag; }
    bool supportsRowMovementViaCursorKeys() const { return supportsRowMovementViaCursorKeys_; }
    void setSupportsRowMovementViaCursorKeys(bool flag)
    {
        supportsRowMovementViaCursorKeys_ = flag;
    }
    bool autoReuseCells() const { return autoReuseCells_; }
    void setAutoReuseCells(bool flag) { autoReuseCells_ = flag; }
    bool reverseInsertionDirection() const { return reverseInsertionDirection_; }
    void setReverseInsertionDirection(bool flag) { reverseInsertionDirection_ = flag; }
    int64_t defaultInsertionSection() const { return defaultInsertionSection_; }
    void setDefaultInsertionSection(int64_t section) { defaultInsertionSection_ = section; }
    bool clearSelectionOnBackgroundClick() const { return clearSelectionOnBackgroundClick_; }
    void setClearSelectionOnBackgroundClick(bool flag) { clearSelectionOnBackgroundClick_ = flag; }
    bool isDataLoaded() const { return dataLoaded_; }

    // Weak; the next loadData reloads after a new data source (also the same one again).
    BVMacTableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(BVMacTableViewDataSource* dataSource);
    BVMacTableViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BVMacTableViewDelegate* delegate);

    // Loading.
    void loadData();
    // Rebuilds everything from the data source; the selection is cleared.
    void reloadData();
    void loadSection(int64_t section);
    // Rebuilds the given rows that have cells, and builds those that are visible; adjusting
    // grows or shrinks the table by the change of height.
    void reloadRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t animation = 0,
                                bool adjustingFrameSize = true);
    // Re-measures a built cell at the current cell width; answers new height - old height.
    double reloadRowHeightOfCell(BVMacTableViewCell* cell);
    // Re-measures every built row at that width; rows without a cell count with the row height
    // again until they are built.
    void updateAllRowHeightsWithCellWidth(double cellWidth);

    // Structure and look-ups.
    int64_t numberOfSections() const { return int64_t(sections_.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    // The header view of a section with a title; null otherwise.
    BVMacSectionHeaderView* headerViewForSection(int64_t section) const;
    double headerHeightForSection(int64_t section) const;
    // The cell built at the path; null for none (also for a row out of range).
    BVMacTableViewCell* cellForRowAtIndexPath(const BVIndexPath& path) const;
    BVMacTableViewCell* cachedCellForRowWithIndexPath(const BVIndexPath& path) const
    {
        return cellForRowAtIndexPath(path);
    }
    // The cell at the path, built (and placed) first when it is not; null out of range or
    // when the data source answers none.
    BVMacTableViewCell* builtCellForRowAtIndexPath(const BVIndexPath& path);
    // The stored height; 0 out of range.
    double cachedCellHeightForRowWithIndexPath(const BVIndexPath& path) const;
    // The row's frame in table coordinates (also for a row without a cell); null out of range.
    QRectF rectForRowAtIndexPath(const BVIndexPath& path) const;
    // Every built cell, in section and row order.
    QList<BVMacTableViewCell*> visibleCells() const;
    std::optional<BVIndexPath> indexPathForRowInSection(int64_t section,
                                                        const QPointF& point) const;
    std::optional<BVIndexPath> indexPathForRowAtPoint(const QPointF& point) const;
    // The cells that exist (built and pooled); for measuring the cost of a table.
    int64_t numberOfCellViews() const;

    // Filtering: rows outside the set (when one is given) get height 0.
    void filterRowsWithIndexPaths(const std::optional<QSet<BVIndexPath>>& paths);
    const std::optional<QSet<BVIndexPath>>& filteredIndexPaths() const { return filter_; }
    // The filter, or every row's path without one.
    QSet<BVIndexPath> indexPathsOfFilteredRows() const;
    bool isRowFiltered(const BVIndexPath& path) const;

    // Sizes and layout.
    QSizeF maximumContentSizeForScrollView(platform::ScrollView* scrollView) const;
    virtual double cellWidthForTotalWidth(double totalWidth) const;
    QSizeF preferredSizeForSection(int64_t section, double cellWidth) const;
    QSizeF preferredSize() const override;
    int32_t flexible() const override { return FlexibleWidth; }
    void applyLayout() override;
    void relayoutAllRows();
    QPointF relayoutRowsForSection(int64_t section, double cellWidth, const QPointF& position);
    virtual QPointF adjustLocationOfSection(int64_t section, const QPointF& suggested,
                                            double cellWidth);
    virtual QPointF adjustLocationAfterLastSection(const QPointF& location, double cellWidth);
    void adjustFrameSizeToTotalWidth(double width, double preferredHeight,
                                     platform::ScrollView* scrollView);
    void scrollViewFrameSizeDidChange();
    void viewDidMoveToSuperview() override;
    void viewWillMoveToSuperview(platform::View* newSuperview) override;

    // Selection.
    std::optional<BVIndexPath> indexPathForSelectedRow() const { return selectedIndexPath_; }
    const std::optional<BVIndexPath>& rangeSelectionStartIndexPath() const { return rangeStart_; }
    const std::optional<BVIndexPath>& rangeSelectionEndIndexPath() const { return rangeEnd_; }
    void selectCell(BVMacTableViewCell* cell, bool clearPreviousSelection);
    void deselectCell(BVMacTableViewCell* cell);
    void selectRangeToCell(BVMacTableViewCell* cell);
    void selectAllCells();
    void clearSelection() { clearSelectionNeedingDisplay(true); }
    void clearSelectionNeedingDisplay(bool display);
    void selectCellWithIndexPath(const BVIndexPath& path);
    void performSelectRowAtIndexPath(const BVIndexPath& path);
    // First and last rows in section and row order, passing over filtered ones when asked (and
    // always over rows without a cell from the data source); built when needed.
    BVMacTableViewCell* firstCellRespectingFiltered(bool respectFiltered);
    BVMacTableViewCell* firstCell() { return firstCellRespectingFiltered(false); }
    BVMacTableViewCell* lastCellRespectingFiltered(bool respectFiltered);
    BVMacTableViewCell* lastCell() { return lastCellRespectingFiltered(false); }
    BVMacTableViewCell* nextCellForIndexPath(const std::optional<BVIndexPath>& path,
                                             bool acrossSections, bool respectFiltered = false);
    BVMacTableViewCell* previousCellForIndexPath(const std::optional<BVIndexPath>& path,
                                                 bool acrossSections,
                                                 bool respectFiltered = false);
    // Hooks for a single and a double click on the background.
    virtual void mouseClickedAtLocation(const QPointF& location, uint64_t modifierFlags);
    virtual void mouseDoubleClickedAtLocation(const QPointF& location, uint64_t modifierFlags);
    // Scrolls the row into view (building it first).
    void scrollRowToVisible(const BVIndexPath& path);

    // Events.
    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override { return true; }
    bool becomeFirstResponder() override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void keyDown(const platform::Event& event) override;
    bool doCommandBySelector(const QString& command) override;
    // The background (colour or the delegate's tile), a separator under every row, the accessory
    // line and filler separators below the last row; only the dirty part's rows are visited.
    void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

    // Pagination: where a printed page may end without cutting a row (a section's header stays
    // with its first row).
    void beginPagination() override;
    double adjustRemainingPageHeight(double remainingHeight) override;

    // The cell-delegate protocol.
    bool tableViewAllowsMultipleSelections() override { return allowsMultipleSelections_; }
    const QSet<BVIndexPath>& allIndexPathsForSelectedRows() override;
    bool supportsLeftRightCursorMovement() override { return supportsLeftRightCursorMovement_; }
    void willSelectRowAtIndexPath(const BVIndexPath& path) override;
    void didSelectRowAtIndexPath(const BVIndexPath& path, int32_t selectionMode) override;
    void cellDidSelectAllRows(BVMacTableViewCell* cell) override;
    void didDoubleClickRowAtIndexPath(const BVIndexPath& path) override;
    void accessoryButtonTappedForRowWithIndexPath(const BVIndexPath& path) override;
    void accessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath& path) override;
    void didAutoResizeControl(BVMacTableViewCell* cell, platform::View* control) override;
    void cellSchedulesCancelEditingPlaceholder(BVMacTableViewCell* cell) override;
    void didChangeValueForView(BVMacTableViewCell* cell, QObject* view) override;
    bool cellCanInlineInsert(BVMacTableViewCell* cell) override;
    void cellRequestsNextKeyViewByInsert(BVMacTableViewCell* cell) override;
    void cellRequestsPreviousKeyViewByInsert(BVMacTableViewCell* cell) override;
    void cellRequestsNextKeyView(BVMacTableViewCell* cell) override;
    void cellRequestsPreviousKeyView(BVMacTableViewCell* cell) override;
    void cellDidDeleteRow(BVMacTableViewCell* cell) override;
    void cellRequestsNextCell(BVMacTableViewCell* cell, bool extendingSelection) override;
    void cellRequestsPreviousCell(BVMacTableViewCell* cell, bool extendingSelection) override;
    void cellRequestsNextSection(BVMacTableViewCell* cell, bool extendingSelection) override;
    void cellRequestsPreviousSection(BVMacTableViewCell* cell, bool extendingSelection) override;
    void cellDidMoveSelectedRowsDown(BVMacTableViewCell* cell) override;
    void cellDidMoveSelectedRowsUp(BVMacTableViewCell* cell) override;
    void cellDidExitRow(BVMacTableViewCell* cell) override;
    void cellDidInitiateDragging(BVMacTableViewCell* cell) override;
    BVMacTableViewCell* dragableCellForRowAtIndexPath(BVMacTableViewCell* cell,
                                                      const BVIndexPath& path) override;
    QString dragableTextForRowAtIndexPath(BVMacTableViewCell* cell,
                                          const BVIndexPath& path) override;
    void cellDidEndDragging(BVMacTableViewCell* cell) override;
    std::shared_ptr<platform::Menu> contextMenuForCell(BVMacTableViewCell* cell) override;
    std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfCell(
        BVMacTableViewCell* cell) override;

    // Builds cells for the rows in or near the visible part, places them and pools the others.
    void tileRows();
    // Fills the pool, through `make`, with as many cells as rows of the row height fill the part
    // kept built (built cells count), so that the next reload reuses them instead of building
    // its rows while a person waits. The data source fills a pooled cell as any other. Each
    // cell made builds its views ahead (prepareAhead) and is laid out and shown once out of sight.
    void prepareReusableCells(const std::function<BVMacTableViewCell*()>& make);

    // Row and section updates, as the model changed (the animation codes are ignored). The
    // selection follows its rows: inserts, deletes and moves shift the selected paths, and a
    // deleted row leaves the selection.
    void insertRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t animation = 0);
    // When the focus row is deleted, the row that takes its place (or the first row of the next
    // section with rows) is selected alone and takes the focus.
    void deleteRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t animation = 0);
    void moveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to);
    // Sections are inserted from the lowest index up, each loading at its final index.
    void insertSections(const QList<int64_t>& sections, int32_t animation = 0);
    void deleteSections(const QList<int64_t>& sections, int32_t animation = 0);
    // Rebuilds the sections from the data source; their old cells are not reused.
    void reloadSections(const QList<int64_t>& sections, int32_t animation = 0);
    void moveSection(int64_t from, int64_t to);
    // Renumbers the cells by their place and lays the table out again.
    void compressIndexPathsAndLayout();

    // Inline insertion and editing. The section new rows go to: defaultInsertionSection unless
    // -1, else 0 with reverseInsertionDirection, else the last section.
    int64_t sectionForInsertion() const;
    // Tables whose sections lie side by side choose by the point; the base ignores it.
    virtual int64_t sectionForInsertionAtPoint(const QPointF& point) const;
    // Edits the row at the path in place, or inserts a placeholder row there (at the end of the
    // insertion section without a path) and focuses its first key view. Nothing while a
    // placeholder exists.
    void startInlineEditingRowAtIndexPath(const std::optional<BVIndexPath>& path);
    void startInlineEditingRowAtIndexPath(const std::optional<BVIndexPath>& path,
                                          const QPointF& insertionPoint);
    void startInlineEditingRowAtIndexPathInsertionSection(const std::optional<BVIndexPath>& path,
                                                          int64_t section);
    // The data source's placeholder cell inserted at the path; null when it gives none.
    BVMacTableViewCell* insertPlaceholderCellAtIndexPath(const BVIndexPath& path);
    BVMacTableViewCell* placeholderCell() const { return placeholderCell_; }

    // Deleting: reports each row to the data source (style 1), from the last to the first.
    void performDeleteSelectedRows();
    void performDeleteRowsAtIndexPaths(const QList<BVIndexPath>& paths);

    // Drag and drop. The table takes its own rows (a drop moves them), rows of another table,
    // URLs and texts (both handed to the delegate); while a drag is over it, an indicator shows
    // the insertion line (own rows) or frames the row under the pointer (anything else).
    uint32_t draggingEntered(const platform::DraggingInfo& info) override;
    bool wantsPeriodicDraggingUpdates() override { return true; }
    uint32_t draggingUpdated(const platform::DraggingInfo& info) override;
    void draggingExited() override;
    bool prepareForDragOperation(const platform::DraggingInfo& info) override;
    bool performDragOperation(const platform::DraggingInfo& info) override;
    void concludeDragOperation(const platform::DraggingInfo& info) override;
    // The index path a row dropped at the point (table coordinates) is inserted at; the
    // insertion line's place goes to *indicatorOffset when given.
    BVIndexPath indexPathForMoveViaDragAtPoint(const QPointF& point,
                                               QPointF* indicatorOffset = nullptr) const;
    // The section a point below every row belongs to; the last one when none.
    virtual int64_t sectionForDragAtPoint(const QPointF& point) const;
    // The position after the section's last row, with its insertion line's place.
    BVIndexPath tailAppendIndexPathForMoveViaDragInSection(
        int64_t section, QPointF* indicatorOffset = nullptr) const;
    // Where the insertion line goes in a section without header and rows: (left, top) here.
    virtual QPointF defaultIndicatorOffsetForDragInSection(int64_t section) const;
    // Whether the data source and the delegate take the rows dropped at the target; asks the
    // delegate for every row's target as the move will.
    bool canMoveDraggedRows(const QList<BVIndexPath>& rows, const BVIndexPath& target);
    // Moves the rows, the last first, each to the delegate's target, reporting every move to
    // the data source between begin and commit. The targets are checked first; a target
    // refused all the same puts its row back, and the moves so far are still committed: false.
    bool moveDraggedRows(const QList<BVIndexPath>& rows, const BVIndexPath& target);
    // The cell of this table whose rows are being dragged; null when none.
    BVMacTableViewCell* activeDragSourceCell() const { return activeDragSourceCell_; }
    // The drag indicator while a drag is over the table; null otherwise.
    BVMacScale9ImageView* dragIndicatorImageView() const;

protected:
    bool delegateImplements(BVMacTableViewDelegate::Optional operation) const;

private:
    // What drawRect fills the table with: the delegate's tile, else its colour, else the table's
    // own colour; no brush for none.
    QBrush backgroundBrush() const;
    struct Section {
        BVMacSectionHeaderView* header = nullptr;
        std::vector<BVMacTableViewCell*> cells;
        std::vector<float> heights;
        // Per row: measured by a cell, or the data source answered no cell; selected. The
        // selection lives here so that it moves with its rows: a row taken out or put in then
        // costs nothing for the rows after it, where a set of paths would have to renumber
        // every selected row (all of a long list after Select All).
        std::vector<uint8_t> flags;
        BVMacTableRowPositions positions;
        QPointF origin;
    };
    static constexpr uint8_t Measured = 1;
    static constexpr uint8_t NoCell = 2;
    static constexpr uint8_t Selected = 4;
    // Sets what is known of the row's cell (0, Measured or NoCell); its selection stays.
    static void setRowState(Section& section, size_t row, uint8_t state);
    bool isRowSelected(const BVIndexPath& path) const;
    // Selects or deselects the row (an invalid path is passed over).
    void setRowSelected(const BVIndexPath& path, bool selected);
    // The section's selected rows, in order.
    static std::vector<int64_t> selectedRowsOf(const Section& section);
    // Every row's selection off, in each section.
    void clearSelectedRows();

    bool validPath(const BVIndexPath& path) const;
    bool rowWantsCell(const Section& section, const BVIndexPath& path) const;
    // Gives every built cell of the section its place as index path.
    void renumberSection(int64_t section);
    // Maps the focus row and the range ends through `map`; paths it answers none for are
    // dropped. (The selected rows keep their selection in their flags.)
    void remapSelection(const std::function<std::optional<BVIndexPath>(const BVIndexPath&)>& map);
    // Every built cell shows whether its row is selected (after its index path changed).
    void showSelectionOnBuiltCells();
    // Tells screen readers that the selection changed, and which row leads it.
    void notifyAccessibleSelection();
    // Takes a built cell out of the table for good.
    void discardCell(BVMacTableViewCell* cell);
    // Takes a section with its header and cells out of the table for good.
    void discardSection(int64_t index);
    void moveSelectedRows(bool down);
    // A row taken out of the caches for a move: its cell, height and flags, and the parts of
    // the selection it held.
    struct TakenRow {
        BVMacTableViewCell* cell = nullptr;
        float height = 0;
        uint8_t flags = 0;
        bool focus = false;
        bool rangeStart = false;
        bool rangeEnd = false;
    };
    // Takes the row out (later rows of its section move up, the selection with them).
    TakenRow takeRow(const BVIndexPath& path);
    // Puts a taken row in at the path (its row clamped to the section); answers where it went.
    BVIndexPath putRow(const BVIndexPath& path, const TakenRow& row);
    // The drop position of a drag and where the drop came from.
    enum class DropSource { OwnRows, OtherTable, Foreign };
    DropSource dropSourceOf(const platform::DraggingInfo& info,
                            BVMacTableView** sourceTable) const;
    // The delegate's target for a dragged row; none without the operation or when refused.
    std::optional<BVIndexPath> dragTargetFor(const BVIndexPath& from, const BVIndexPath& to);
    // Takes the drag indicator out of the table.
    void removeDragIndicator();
    bool dropFromOtherApplication(const platform::DraggingInfo& info, const BVIndexPath& at,
                                  bool perform);
    // The deferred end of an untouched placeholder: deletes its row through the data source,
    // only while the cell is still the table's placeholder.
    void cancelEditingPlaceholderCell(BVMacTableViewCell* cell);
    // Return in a row: the placeholder after (or before) it, inserted when there is none.
    void requestKeyViewByInsert(BVMacTableViewCell* cell, bool after);
    // Gives the cell's first key view the focus (activating a text field), scrolled into view.
    void focusFirstKeyViewOfCell(BVMacTableViewCell* cell);
    double estimatedHeight(const BVIndexPath& path) const;
    void setRowHeight(Section& section, int64_t row, double height);
    // Builds or rebuilds one row; answers its cell (null when the data source gave none).
    BVMacTableViewCell* buildRow(const BVIndexPath& path, double cellWidth);
    BVMacTableViewCell* takePooledCell(const BVIndexPath& path);
    void poolCell(BVMacTableViewCell* cell);
    // A cell that must stay built: it holds the focus or an edit.
    bool isProtectedCell(BVMacTableViewCell* cell) const;
    void showOnceOutOfSight(BVMacTableViewCell* cell, const QSizeF& size);
    double currentCellWidth() const;
    // Section origins from the hooks, at the cell width of the last layout.
    QPointF layOutSectionOrigins();
    void placeCell(BVMacTableViewCell* cell, const BVIndexPath& path);
    // The part of the table shown in its scroll view (all of it outside one).
    QRectF shownArea() const;
    // The rows kept built: the visible ones and, once the table was first painted, half a
    // screen above and below.
    QRectF tileArea() const;
    // The first row of section `s` that lies in the area (its row count when none does).
    int64_t firstRowInArea(int64_t s, const QRectF& area) const;
    // Whether a row in the area still wants a cell.
    bool rowsToBuildIn(const QRectF& area) const;
    // Watches for the table's first paint, after which the rows beyond the visible ones are
    // built (the first picture of a list needs only the rows it shows).
    void awaitFirstPaint();
    // Tiles again after the next paint: the rows around those a jump built for its picture.
    void awaitPaint();
    // Tiles right after a paint: rows built below the picture change the table's height only
    // there, and a resize repaints all of a widget, so the picture is kept when the part that
    // shows is laid out as it was painted.
    void tileRowsAfterPaint();
    // Where the sections and rows that show lie (what the table itself draws there follows
    // them), from the top of the shown part to its bottom.
    std::vector<double> shownLayout(const QRectF& shown) const;
    // Gives the table its new height while tiling; after a paint, without repainting the part
    // that shows when it stays as painted.
    void adjustHeightWhileTiling(double height);
    bool tilesBeyondVisible() const;
    // Pools (or, without reuse, deletes) the built cells outside the area, except the cell
    // holding the focus or an edit and the placeholder.
    void recycleCellsOutside(const QRectF& area);
    void applySelectionState(BVMacTableViewCell* cell);
    void followScrollView(platform::ScrollView* scrollView);
    // Steps a path through the rows (across sections) passing over rows without a cell and,
    // when asked, filtered rows; none at the end.
    std::optional<BVIndexPath> stepPath(const BVIndexPath& from, bool forward,
                                        bool respectFiltered) const;
    void moveToCell(BVMacTableViewCell* target, bool extendingSelection);
    // Home, End, Page Up and Page Down: the row they select (built), or null when none.
    BVMacTableViewCell* cellForScrollCommand(const QString& command);
    // The path `path` walked through the rows in either direction, as range selection walks.
    template <class Visit>
    void walkRange(const BVIndexPath& from, const BVIndexPath& to, Visit visit) const;

    QString debugName_;
    bool allowsVibrancy_ = false;
    QPointF clickLocation_;
    uint64_t clickModifierFlags_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    double left_ = 0;
    double right_ = 0;
    int64_t rowHeight_ = 44;
    QColor backgroundColor_;
    QColor sectionHeaderColors_[5];
    QColor rowSeparatorColor_;
    double rowSeparatorIndentation_ = 0;
    QColor accessoryLineColor_;
    double accessoryLineOffset_ = -1.0;
    int64_t sectionHeaderHeight_ = 25;
    bool dataLoaded_ = false;
    bool editing_ = false;
    bool printing_ = false;
    bool allowsMultipleSelections_ = false;
    std::optional<BVIndexPath> selectedIndexPath_;
    // The selected rows as paths, made from the rows' flags when asked for after a change.
    std::optional<QSet<BVIndexPath>> selectedPaths_;
    std::optional<BVIndexPath> rangeStart_;
    std::optional<BVIndexPath> rangeEnd_;
    std::vector<Section> sections_;
    std::optional<QSet<BVIndexPath>> filter_;
    bool supportsLeftRightCursorMovement_ = false;
    bool supportsRowMovementViaCursorKeys_ = true;
    bool autoReuseCells_ = true;
    bool reverseInsertionDirection_ = false;
    int64_t defaultInsertionSection_ = -1;
    bool clearSelectionOnBackgroundClick_ = true;
    QList<BVMacTableViewCell*> pool_;
    BVMacWeakDelegate<BVMacTableViewDataSource> dataSource_;
    BVMacWeakDelegate<BVMacTableViewDelegate> delegate_;
    // The width rows were measured at; negative before the first measure.
    double cellWidth_ = -1;
    bool tiling_ = false;
    bool layingOut_ = false;
    bool painted_ = false; // the table or a row was painted: tile the rows beyond the visible
    QPointer<QObject> paintWatch_;
    std::optional<std::vector<double>> paintedLayout_; // while tiling after a paint
    QPointer<platform::ScrollView> followedScrollView_;
    QList<QMetaObject::Connection> scrollViewConnections_;
    QPointer<BVMacTableViewCell> placeholderCell_;
    QPointer<BVMacTableViewCell> pendingCancellation_;
    QTimer placeholderCancellation_;
    QPointer<BVMacTableViewCell> activeDragSourceCell_;
    QPointer<platform::View> dragIndicator_;
    int64_t nextPageStartSection_ = 0;
    int64_t nextPageStartRow_ = 0;
};
