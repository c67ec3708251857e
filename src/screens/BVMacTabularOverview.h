// BVMacTabularOverview: the overview view of a task list: BVMacOverview with the task table in
// the right-hand container. It carries out the task side of BVOverview on that table, answers
// the table's callbacks from the controller's overview operations, and keeps a row being typed
// in across a reload of the list.
#pragma once

#include "screens/BVMacOverview.h"

class BVMacTabularOverview : public BVMacOverview {
    Q_OBJECT
    friend class BVMacOverview;

public:
    BVMacScrollView* overviewScrollView() const { return overviewScrollView_; }
    // Null before the view is built.
    BVMacTableView* overviewTableView() const { return overviewTableView_; }

    // Factories for subclasses with their own table kind. The table is made with the frame,
    // multiple selection on; the title bar is for tables that draw in it.
    virtual BVMacTableView* createOverviewTableViewWithFrame(const QRectF& frame,
                                                             BVMacTitleBar* titleBar);
    // Makes the overview the table's data source and delegate.
    virtual void initOverviewTableView(BVMacTableView* table, BVMacOverview* overview);

    void setController(const std::shared_ptr<BVOverviewController>& controller) override;
    // A print copy of the list, owned by the caller: a title bar (light grey, black text) and
    // a table in printing mode filled from the controller, laid out at the printable width of
    // the shared print settings (paper width less the side margins, over 0.75) and as high as
    // all its rows. While it lives, this view answers its table as the overview table.
    platform::View* printableViewForOverview() override;
    // The table of the print copy that still exists; null otherwise.
    BVMacTableView* printTableView() const { return printTableView_; }
    // Starts an inline insert in the table's insertion section.
    void didDoubleClickOnEmptyContainerView(BVMacEmptyContainerView* view) override;

    // BVOverview: the task side, on the overview table.
    platform::View* overviewView() const override { return overviewTableView_; }
    void setOverviewReverseInsertionDirection(bool reverse) override;
    int64_t overviewSectionHeaderHeight() const override;
    void setOverviewSectionHeaderHeight(int64_t height) override;
    int64_t numberOfCachedRowsInOverviewSection(int64_t section) const override;
    // Rebuilds every row. A row being typed into keeps its place: the insert row comes back
    // editing what was typed, with the focus and the caret at the end (an untouched one is
    // dropped); an edit in any other row ends without being reported.
    void reloadOverviewData() override;
    void insertPlaceholderOverviewRowAtIndexPath(const BVIndexPath& path) override;
    void startInlineEditingOverviewRowAtIndexPath(
        const std::optional<BVIndexPath>& path) override;
    BVOverviewCell* overviewCellForRowAtIndexPath(const BVIndexPath& path) override;
    void reloadOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                        int32_t animation) override;
    void insertOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                        int32_t animation) override;
    void insertOverviewSections(const BVIndexSet& sections, int32_t animation) override;
    void deleteOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                        int32_t animation) override;
    // Nothing: the model reloads the list when sections go.
    void deleteOverviewSections(const BVIndexSet&, int32_t) override {}
    void moveOverviewRow(const BVIndexPath& from, const BVIndexPath& to) override;
    std::optional<BVIndexPath> selectedOverviewRow() const override;
    QSet<BVIndexPath> allSelectedOverviewRows() const override;
    void performDeleteSelectedOverviewRows() override;
    void selectOverviewRowAtIndexPath(const BVIndexPath& path) override;
    void filterOverviewRowsWithIndexPaths(const std::optional<QSet<BVIndexPath>>& paths) override;
    QSet<BVIndexPath> indexPathsOfFilteredOverviewRows() const override;
    // A screenful of the delegate's cells in the table's pool.
    void prepareOverviewRowsAhead() override;

    // The overview table's callbacks; any other table gets BVMacOverview's answers.
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path,
                                              BVMacTableViewCell* reusableCell) override;
    // Also names the asking table for its log lines.
    int64_t numberOfSectionsInTableView(BVMacTableView* table) override;
    QString titleForHeaderInSection(BVMacTableView* table, int64_t section) override;
    int64_t numberOfRowsInSection(BVMacTableView* table, int64_t section) override;
    bool canEditRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    QString accessibleTextForRowAtIndexPath(BVMacTableView* table,
                                            const BVIndexPath& path) override;
    std::optional<bool> accessibleCheckStateForRowAtIndexPath(BVMacTableView* table,
                                                              const BVIndexPath& path) override;
    // "Done".
    QString accessibleCheckNameForRowAtIndexPath(BVMacTableView* table,
                                                 const BVIndexPath& path) override;
    // Styles outside delete, insert and edit reach the controller as 0.
    void commitEditingStyle(BVMacTableView* table, int32_t style,
                            const BVIndexPath& path) override;
    bool canMoveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    void moveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& from,
                            const BVIndexPath& to) override;
    void beginMovingRowsInTableView(BVMacTableView* table) override;
    void commitMovingRowsInTableView(BVMacTableView* table) override;
    std::optional<BVIndexPath> placeholderIndexPathForAppendingToSection(BVMacTableView* table,
                                                                         int64_t section) override;
    // The delegate's insert cell; the controller then inserts its placeholder row and fills
    // the cell. Null when the delegate has none.
    BVMacTableViewCell* placeholderCellForRowAtIndexPath(BVMacTableView* table,
                                                         const BVIndexPath& path) override;
    bool canInlineInsertRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    bool canInlineEditRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;

    void accessoryButtonTappedForRowWithIndexPath(BVMacTableView* table,
                                                  const BVIndexPath& path) override;
    void accessoryButtonDoubleTappedForRowWithIndexPath(BVMacTableView* table,
                                                        const BVIndexPath& path) override;
    void didSelectRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    void didDoubleClickRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    BVMacSectionHeaderView* viewForHeaderInSection(BVMacTableView* table,
                                                   int64_t section) override;
    double heightForHeaderInSection(BVMacTableView* table, int64_t section) override;
    std::optional<BVIndexPath> targetIndexPathForMoveFromRowAtIndexPath(
        BVMacTableView* table, const BVIndexPath& from, const BVIndexPath& proposed) override;
    std::shared_ptr<BVColor> backgroundColorForTableView(BVMacTableView* table) override;
    std::shared_ptr<BVColor> backgroundColorForSection(BVMacTableView* table,
                                                       int64_t section) override;
    std::shared_ptr<BVColor> rowSeparatorColorForTableView(BVMacTableView* table) override;
    bool tableViewAllowsStartDrag(BVMacTableView* table) override;
    QString dragableTextForRowAtIndexPath(BVMacTableView* table,
                                          const BVIndexPath& path) override;
    // Rows of another table and texts are never dropped on the task list.
    bool willDropSourceIndexPaths(BVMacTableView* table, const QList<BVIndexPath>& paths,
                                  BVMacTableView* source, const BVIndexPath& path) override;
    bool willDropTexts(BVMacTableView* table, const QStringList& texts,
                       const BVIndexPath& path) override;
    bool didDropSourceIndexPaths(BVMacTableView* table, const QList<BVIndexPath>& paths,
                                 BVMacTableView* source, const BVIndexPath& path) override;
    bool didDropTexts(BVMacTableView* table, const QStringList& texts,
                      const BVIndexPath& path) override;
    std::shared_ptr<platform::Menu> contextMenuForRowAtIndexPath(BVMacTableView* table,
                                                                 const BVIndexPath& path) override;
    std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfRowAtIndexPath(
        BVMacTableView* table, const BVIndexPath& path) override;

protected:
    explicit BVMacTabularOverview(const QRectF& frame);
    void buildWithFrame(const QRectF& frame) override;

    // The print copy's table is answered as the overview table: it is filled from the same
    // controller.
    bool isOverviewTable(const BVMacTableView* table) const
    {
        return table && (table == overviewTableView_ || table == printTableView_.data());
    }

private:
    BVMacScrollView* overviewScrollView_ = nullptr;
    BVMacTableView* overviewTableView_ = nullptr;
    QPointer<BVMacTableView> printTableView_;
};
