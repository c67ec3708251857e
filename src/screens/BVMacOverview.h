// BVMacOverview: the screen of one tool: the navigation list at the left, and at the right a
// container with the search bar and the title bar (subclasses add the task list). It carries out
// its controller's BVOverview calls and turns the navigation table's callbacks and the bars'
// reports into controller calls.
#pragma once

#include "overview/BVOverview.h"
#include "overview/BVOverviewController.h"
#include "screens/BVMacContextToolbar.h"
#include "screens/BVMacOverviewDelegate.h"
#include "screens/BVMacSearchBar.h"
#include "screens/BVMacTitleBar.h"
#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacContainerView.h"
#include "toolkit/BVMacEmptyContainerView.h"
#include "toolkit/BVMacScrollView.h"
#include "toolkit/BVMacSplitView.h"
#include "toolkit/BVMacTableView.h"

#include <QImage>
#include <QPointer>

#include <memory>

class BVMacDetailSheet;
class BVMacProgressSheet;

class BVMacOverview : public BVMacBackgroundView,
                      public BVOverview,
                      public BVMacTableViewDataSource,
                      public BVMacTableViewDelegate,
                      public BVMacContextToolbarDelegate,
                      public BVMacTitleBarDelegate,
                      public BVMacSearchBarDelegate,
                      public BVMacEmptyContainerViewDelegate {
    Q_OBJECT

public:
    // A new view of class View built with the frame (the caller owns it). Views are made only
    // through here, so that the build can call the factories a subclass overrides.
    template <class View>
    static View* create(const QRectF& frame)
    {
        auto* view = new View(frame);
        static_cast<BVMacOverview*>(view)->buildWithFrame(frame);
        return view;
    }
    ~BVMacOverview() override;

    // Panes and bars (owned by the view tree; the navigation pane's parts are null until a
    // controller with navigation is set).
    BVMacSplitView* splitView() const { return splitView_; }
    BVMacTitleBar* navigationTitleBar() const { return navigationTitleBar_; }
    BVMacScrollView* navigationScrollView() const { return navigationScrollView_; }
    // Always exists; without navigation it stays outside the view tree, owned by this view.
    BVMacTableView* navigationTableView() const { return navigationTableView_; }
    BVMacContextToolbar* navigationToolbar() const { return navigationToolbar_; }
    BVMacSearchBar* overviewSearchBar() const { return overviewSearchBar_; }
    BVMacTitleBar* overviewTitleBar() const { return overviewTitleBar_; }
    BVMacEmptyContainerView* overviewContainer() const { return overviewContainer_; }
    bool isOverviewSearchBarVisible() const { return overviewSearchBarVisible_; }
    const QString& navigationToolbarIdentifier() const { return navigationToolbarIdentifier_; }
    const QString& overviewToolbarIdentifier() const { return overviewToolbarIdentifier_; }
    // Weak: the tool's delegate outlives the view or clears itself.
    BVMacOverviewDelegate* delegate() const { return delegate_; }
    void setDelegate(BVMacOverviewDelegate* delegate) { delegate_ = delegate; }

    // Factories and hooks for subclasses, called while the view is built.
    virtual BVMacEmptyContainerView* createOverviewContainerWithFrame(const QRectF& frame);
    virtual BVMacSearchBar* createOverviewSearchBar();
    virtual BVMacTitleBar* createOverviewTitleBar();
    // Gives the title bar the controller's overview title.
    virtual void initOverviewTitleBar(BVMacTitleBar* titleBar, BVMacOverview* overview);
    // The view printing lays out; null here (nothing to print without a task list).
    virtual platform::View* printableViewForOverview();
    void didDoubleClickOnEmptyContainerView(BVMacEmptyContainerView* view) override;

    // BVOverview: the navigation side.
    void setNavigationTitle(const QString& title) override;
    void reloadNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                          int32_t animation) override;
    void reloadNavigationSections(const BVIndexSet& sections, int32_t animation) override;
    void insertNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                          int32_t animation) override;
    void insertNavigationSections(const BVIndexSet& sections, int32_t animation) override;
    void deleteNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                          int32_t animation) override;
    void deleteNavigationSections(const BVIndexSet& sections, int32_t animation) override;
    void moveNavigationRow(const BVIndexPath& from, const BVIndexPath& to) override;
    void moveNavigationSection(int64_t from, int64_t to) override;
    void reloadNavigationData() override;
    void setNavigationNeedsDisplay() override;
    std::optional<BVIndexPath> selectedNavigationRow() const override;
    void selectNavigationRowAtIndex(int64_t index) override;
    void selectNavigationRowAtIndexPath(const BVIndexPath& path) override;
    void performSelectNavigationRowAtIndex(int64_t index) override;
    void performSelectNavigationRowAtIndexPath(const BVIndexPath& path) override;
    int64_t navigationSectionHeaderHeight() const override;
    void setNavigationSectionHeaderHeight(int64_t height) override;

    // BVOverview: the title bar and the search bar.
    void setOverviewTitle(const QString& title) override;
    void setOverviewScopeLabel(const QString& label) override;
    void setOverviewScopeValues(const QList<QVariant>& values) override;
    void setOverviewActiveScopeIndex(int64_t index) override;
    void setOverviewHighlightedIconsForScopeValues(const BVImageMap& icons) override;
    void setOverviewStatusIcon(const std::shared_ptr<BVImage>& icon) override;
    void setOverviewStatusSpecial(bool special) override;
    void setOverviewStatusOverlayIcon(const std::shared_ptr<BVImage>& icon) override;
    void setOverviewFilterChoiceList(const std::shared_ptr<EXChoiceList>& list) override;
    void setOverviewFilterIconMap(const BVImageMap& icons) override;
    void setOverviewFilterDefaultIcon(const std::shared_ptr<BVImage>& icon) override;
    void updateOverviewStatus() override;
    // Null texts show as empty.
    void setOverviewSearchTitle(const QString& title) override;
    void setOverviewSearchPlaceholder(const QString& placeholder) override;
    void setOverviewSearchCategories(const QStringList& categories) override;
    void setOverviewSearchDoneLabel(const QString& label) override;
    // Each does nothing when the bar already is in that state.
    void showOverviewSearchBar() override;
    void hideOverviewSearchBar() override;
    void setOverviewNeedsRelayout() override;
    void setOverviewNeedsDisplay() override;
    // After this view's next paint (or a second later when it is not painted by then).
    void performAfterNextPaint(std::function<void()> work) override;

    // BVOverview: the task side, empty here (a subclass has the task list).
    void setOverviewReverseInsertionDirection(bool) override {}
    int64_t overviewSectionHeaderHeight() const override { return 0; }
    void setOverviewSectionHeaderHeight(int64_t) override {}
    // The rows the task list has built in the section; 0 without one.
    virtual int64_t numberOfCachedRowsInOverviewSection(int64_t) const { return 0; }
    // The task table; null without one.
    virtual platform::View* overviewView() const { return nullptr; }
    void reloadOverviewData() override {}
    // Drops every row of the task list without asking the controller again; nothing here.
    virtual void resetOverviewData() {}
    BVOverviewCell* overviewCellForRowAtIndexPath(const BVIndexPath&) override { return nullptr; }
    void reloadOverviewRowsAtIndexPaths(const QList<BVIndexPath>&, int32_t) override {}
    void insertOverviewRowsAtIndexPaths(const QList<BVIndexPath>&, int32_t) override {}
    void insertOverviewSections(const BVIndexSet&, int32_t) override {}
    void deleteOverviewRowsAtIndexPaths(const QList<BVIndexPath>&, int32_t) override {}
    void deleteOverviewSections(const BVIndexSet&, int32_t) override {}
    void moveOverviewRow(const BVIndexPath&, const BVIndexPath&) override {}
    void insertPlaceholderOverviewRowAtIndexPath(const BVIndexPath&) override {}
    void startInlineEditingOverviewRowAtIndexPath(const std::optional<BVIndexPath>&) override {}
    std::optional<BVIndexPath> selectedOverviewRow() const override { return std::nullopt; }
    QSet<BVIndexPath> allSelectedOverviewRows() const override { return {}; }
    void performDeleteSelectedOverviewRows() override {}
    void selectOverviewRowAtIndexPath(const BVIndexPath&) override {}
    void filterOverviewRowsWithIndexPaths(const std::optional<QSet<BVIndexPath>>&) override {}
    QSet<BVIndexPath> indexPathsOfFilteredOverviewRows() const override { return {}; }

    // BVOverview: sheets, panels and printing. Every operation taking a controller ignores
    // null. The forms without a size take the standard ones (480 x 480, 350 x 460).
    using BVOverview::showDetailInfoWithController;
    using BVOverview::showDetailWithController;
    // A form in a new sheet on this view's window (made for each showing).
    void showDetailWithController(const std::shared_ptr<BVDetailController>& controller,
                                  QSizeF size) override;
    // The form in the shared info panel; a controller that already has a form keeps it.
    void showDetailInfoWithController(const std::shared_ptr<BVDetailController>& controller,
                                      QSizeF size) override;
    bool detailInfoIsVisible() const override;
    // The form, always a new one of 421 x 285, in the shared quick-entry panel.
    void showQuickEntryWithController(const std::shared_ptr<BVDetailController>& controller)
        override;
    bool quickEntryIsVisible() const override;
    // The progress sheet on this view's window (made once, then reused); nothing for null.
    void showProgressWithController(const std::shared_ptr<BVProgressController>& controller)
        override;
    // A two-button alert on this view's window; the controller hears
    // confirmationSheet(sheetId, 1 or 0) once it is answered (Escape answers 0).
    void showConfirmationSheet(int64_t sheetId, const QString& title, const QString& description,
                               const QString& defaultButton,
                               const QString& alternateButton) override;
    // A one-button alert on this view's window; nobody hears the answer.
    void showInfoSheetWithTitle(const QString& title, const QString& description,
                                const QString& button) override;
    // Prints printableViewForOverview() with the shared print settings: the print dialog
    // first, then the view fitted to the page width, cut into pages between rows, centred.
    // Nothing without a printable view.
    void printOverview(QObject* sender);

    // The sheet of the last showDetailWithController; null before the first.
    BVMacDetailSheet* detailSheet() const;
    // The identifier of the last confirmation sheet; none before the first.
    std::optional<int64_t> confirmationSheetIdentifier() const
    {
        return confirmationSheetIdentifier_;
    }

    // The sheet of the last progress shown; null before the first.
    BVMacProgressSheet* progressSheet() const;

    // The controller (weak). Setting one tells it this view, builds the navigation pane when it
    // has navigation and connects the tables; null does nothing. Set it once.
    BVOverviewController* controller() const override { return controller_.lock().get(); }
    void setController(const std::shared_ptr<BVOverviewController>& controller) override;

    // The navigation table's data source and delegate; a table other than the navigation
    // table gets the neutral answer (0, false, null, the proposed path, the reusable cell).
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path,
                                              BVMacTableViewCell* reusableCell) override;
    int64_t numberOfSectionsInTableView(BVMacTableView* table) override;
    QString titleForHeaderInSection(BVMacTableView* table, int64_t section) override;
    int64_t numberOfRowsInSection(BVMacTableView* table, int64_t section) override;
    uint32_t implementedDataSourceOperations() const override;
    bool canEditRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    // Only deletions (style 1) go to the controller.
    void commitEditingStyle(BVMacTableView* table, int32_t style,
                            const BVIndexPath& path) override;
    // The rows' deletions one by one, the badges counted again once after the last.
    void commitDeletingRowsAtIndexPaths(BVMacTableView* table,
                                        const QList<BVIndexPath>& lastFirst) override;
    bool canMoveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    void moveRowAtIndexPath(BVMacTableView* table, const BVIndexPath& from,
                            const BVIndexPath& to) override;
    void beginMovingRowsInTableView(BVMacTableView* table) override;
    void commitMovingRowsInTableView(BVMacTableView* table) override;
    std::optional<BVIndexPath> placeholderIndexPathForAppendingToSection(BVMacTableView* table,
                                                                         int64_t section) override;
    BVMacTableViewCell* placeholderCellForRowAtIndexPath(BVMacTableView* table,
                                                         const BVIndexPath& path) override;
    bool canInlineInsertRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;
    bool canInlineEditRowAtIndexPath(BVMacTableView* table, const BVIndexPath& path) override;

    uint32_t implementedDelegateOperations() const override;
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
    std::shared_ptr<BVImage> backgroundTileForTableView(BVMacTableView* table) override;
    std::shared_ptr<BVColor> backgroundColorForSection(BVMacTableView* table,
                                                       int64_t section) override;
    std::shared_ptr<BVColor> rowSeparatorColorForTableView(BVMacTableView* table) override;
    std::shared_ptr<BVImage> rowSeparatorImageForTableView(BVMacTableView* table) override;
    bool tableViewAllowsStartDrag(BVMacTableView* table) override;
    QString dragableTextForRowAtIndexPath(BVMacTableView* table,
                                          const BVIndexPath& path) override;
    // Rows dragged from `source` name this view as their source overview.
    bool willDropSourceIndexPaths(BVMacTableView* table, const QList<BVIndexPath>& paths,
                                  BVMacTableView* source, const BVIndexPath& path) override;
    bool willDropTexts(BVMacTableView* table, const QStringList& texts,
                       const BVIndexPath& path) override;
    bool willDropURL(BVMacTableView* table, const QUrl& url, const QString& name,
                     const BVIndexPath& path) override;
    bool didDropSourceIndexPaths(BVMacTableView* table, const QList<BVIndexPath>& paths,
                                 BVMacTableView* source, const BVIndexPath& path) override;
    bool didDropTexts(BVMacTableView* table, const QStringList& texts,
                      const BVIndexPath& path) override;
    bool didDropURL(BVMacTableView* table, const QUrl& url, const QString& name,
                    const BVIndexPath& path) override;
    std::shared_ptr<platform::Menu> contextMenuForRowAtIndexPath(BVMacTableView* table,
                                                                 const BVIndexPath& path) override;
    std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfRowAtIndexPath(
        BVMacTableView* table, const BVIndexPath& path) override;

    // The bars' reports, each passed to the controller.
    void didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index) override;
    void didSelectScope(BVMacTitleBar* titleBar, int64_t index) override;
    void titleBarDidSelectStatusIcon(BVMacTitleBar* titleBar) override;
    void didSelectFilterItemAtIndexPath(BVMacTitleBar* titleBar,
                                        const std::optional<BVIndexPath>& path) override;
    void didSelectCategoryAtIndex(BVMacSearchBar* searchBar, int64_t index) override;
    void didSearchForString(BVMacSearchBar* searchBar, const QString& text) override;
    void searchBarDidClearSearch(BVMacSearchBar* searchBar) override;
    void searchBarDidPressDoneButton(BVMacSearchBar* searchBar) override;

    // The animation code the tables get for a BVOverview animation argument: 5 for any
    // non-zero code, 0 for 0.
    static int32_t tableAnimation(int32_t animation) { return animation ? 5 : 0; }
    // The image of a BVImage that the toolkit can draw; null for null or a bare BVImage.
    QImage drawableImage(const std::shared_ptr<BVImage>& image) const;
    // The table's cell as the controllers see it; null when the cell is not an overview cell.
    static BVOverviewCell* overviewCell(BVMacTableViewCell* cell);
    // The controller, alive for the length of a call; null when it went.
    std::shared_ptr<BVOverviewController> lockedController() const { return controller_.lock(); }

protected:
    // Only create() makes views: the constructor makes nothing, buildWithFrame builds.
    explicit BVMacOverview(const QRectF& frame);
    // Builds the fixed parts of the view; a subclass builds its own after calling this.
    virtual void buildWithFrame(const QRectF& frame);

    // A scroll view around a table: no horizontal scroller, a vertical one shown when needed.
    static BVMacScrollView* createTableScrollView(const QRectF& frame);
    static QList<int64_t> sectionList(const BVIndexSet& sections);

    bool isNavigationTable(const BVMacTableView* table) const
    {
        return table && table == navigationTableView_;
    }

private:
    // Answers the pane, added to the split view.
    platform::View* buildNavigationPane(BVOverviewController& controller);

    BVMacSplitView* splitView_ = nullptr;
    BVMacTitleBar* navigationTitleBar_ = nullptr;
    BVMacScrollView* navigationScrollView_ = nullptr;
    BVMacTableView* navigationTableView_ = nullptr;
    BVMacContextToolbar* navigationToolbar_ = nullptr;
    BVMacSearchBar* overviewSearchBar_ = nullptr;
    BVMacTitleBar* overviewTitleBar_ = nullptr;
    BVMacEmptyContainerView* overviewContainer_ = nullptr;
    bool overviewSearchBarVisible_ = false;
    const QString navigationToolbarIdentifier_ = QStringLiteral("NavigationToolbar");
    const QString overviewToolbarIdentifier_ = QStringLiteral("OverviewToolbar");
    std::weak_ptr<BVOverviewController> controller_;
    BVMacOverviewDelegate* delegate_ = nullptr;
    QPointer<BVMacProgressSheet> progressSheet_;
    QPointer<BVMacDetailSheet> detailSheet_;
    std::optional<int64_t> confirmationSheetIdentifier_;
};
