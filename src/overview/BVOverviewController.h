// BVOverviewController: the root of every tool's controller. The tool's view asks it about the
// navigation and task panes and reports the user's gestures to it; every operation has a
// neutral answer here, so a tool overrides only what it uses. Main thread only.
#pragma once

#include "values/BVIndexPath.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class BVAction;
class BVOverview;
class BVOverviewCell;

namespace platform {
class Menu;
}

// Editing styles of the two commit operations.
enum BVEditingStyle : int32_t {
    BVEditingStyleDelete = 1,
    BVEditingStyleInsert = 2,
    BVEditingStyleEdit = 3,
};

class BVOverviewController {
public:
    BVOverviewController() = default;
    virtual ~BVOverviewController() = default;
    BVOverviewController(const BVOverviewController&) = delete;
    BVOverviewController& operator=(const BVOverviewController&) = delete;

    // Life cycle, called by the view: loaded once, then appear and disappear on each switch.
    virtual void overviewDidLoad() {}
    virtual void overviewWillAppear() {}
    virtual void overviewDidAppear() {}
    virtual void overviewWillDisappear() {}
    virtual void overviewDidDisappear() {}

    // Navigation pane. A tool without one keeps these answers.
    virtual bool hasNavigation() const { return false; }
    virtual QString navigationTitle() { return QString(); }
    virtual int64_t numberOfSectionsInNavigation() { return 0; }
    virtual QString titleForHeaderInNavigationSection(int64_t) { return QString(); }
    // The view's navigation header height (0 without a view).
    virtual int64_t heightForHeaderInNavigationSection(int64_t section);
    virtual int64_t numberOfRowsInNavigationSection(int64_t) { return 0; }
    virtual void configureNavigationCell(BVOverviewCell*, const BVIndexPath&) {}
    virtual void navigationDidSelectRowAtIndexPath(const BVIndexPath&) {}
    virtual void navigationDidDoubleSelectRowAtIndexPath(const BVIndexPath&) {}
    virtual bool navigationCanEditRowAtIndexPath(const BVIndexPath&) { return true; }
    virtual bool navigationCanMoveRowAtIndexPath(const BVIndexPath&) { return false; }
    virtual BVIndexPath navigationTargetIndexPathForMoveFromRowAtIndexPath(
        const BVIndexPath&, const BVIndexPath& proposed)
    {
        return proposed;
    }
    virtual void navigationCommitEditingStyle(int32_t, const BVIndexPath&) {}
    virtual void navigationBeginMovingRows() {}
    virtual void navigationMoveRowAtIndexPath(const BVIndexPath&, const BVIndexPath&) {}
    virtual void navigationCommitMovingRows() {}
    virtual bool navigationAllowsStartDrag() { return false; }
    // Drops on a navigation row: "will" asks whether the drop is taken, "did" performs it.
    // `source` is the view the rows were dragged from (may be null).
    virtual bool navigationWillDropSourceIndexPaths(const QList<BVIndexPath>&, BVOverview*,
                                                    const BVIndexPath&)
    {
        return false;
    }
    virtual bool navigationWillDropTexts(const QStringList&, const BVIndexPath&) { return false; }
    virtual bool navigationWillDropURL(const QUrl&, const QString&, const BVIndexPath&)
    {
        return false;
    }
    virtual bool navigationDidDropSourceIndexPaths(const QList<BVIndexPath>&, BVOverview*,
                                                   const BVIndexPath&)
    {
        return false;
    }
    virtual bool navigationDidDropTexts(const QStringList&, const BVIndexPath&) { return false; }
    virtual bool navigationDidDropURL(const QUrl&, const QString&, const BVIndexPath&)
    {
        return false;
    }
    // A menu for the row (shared with the caller); null for none.
    virtual std::shared_ptr<platform::Menu> navigationContextMenuForRowAtIndexPath(
        const BVIndexPath&);

    virtual bool hasSidebar() { return false; }
    // Actions of the tool's toolbars; null outside the list.
    virtual int64_t countGlobalActions() { return 0; }
    virtual std::shared_ptr<BVAction> globalActionAtIndex(int64_t) { return nullptr; }
    virtual void didInvokeGlobalAction(int64_t) {}
    virtual int64_t countNavigationActions() { return 0; }
    virtual std::shared_ptr<BVAction> navigationActionAtIndex(int64_t) { return nullptr; }
    virtual void didInvokeNavigationAction(int64_t) {}
    virtual int64_t countOverviewActions() { return 0; }
    virtual std::shared_ptr<BVAction> overviewActionAtIndex(int64_t) { return nullptr; }
    virtual void didInvokeOverviewAction(int64_t) {}

    // Task pane.
    virtual int64_t numberOfSectionsInOverview() { return 0; }
    virtual QString titleForHeaderInOverviewSection(int64_t) { return QString(); }
    // The view's overview header height (0 without a view).
    virtual int64_t heightForHeaderInOverviewSection(int64_t section);
    virtual QString overviewTitle() { return QString(); }
    virtual int64_t numberOfRowsInOverviewSection(int64_t) { return 0; }
    virtual void configureOverviewCell(BVOverviewCell*, const BVIndexPath&) {}
    virtual void overviewDidSelectRowAtIndexPath(const BVIndexPath&) {}
    virtual void overviewDidDoubleSelectRowAtIndexPath(const BVIndexPath&) {}
    virtual void overviewAccessoryButtonTappedForRowWithIndexPath(const BVIndexPath&) {}
    virtual void overviewAccessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath&) {}
    virtual bool overviewCanEditRowAtIndexPath(const BVIndexPath&) { return true; }
    virtual bool overviewCanMoveRowAtIndexPath(const BVIndexPath&) { return false; }
    virtual BVIndexPath overviewTargetIndexPathForMoveFromRowAtIndexPath(
        const BVIndexPath&, const BVIndexPath& proposed)
    {
        return proposed;
    }
    virtual void overviewCommitEditingStyle(int32_t, const BVIndexPath&) {}
    virtual void overviewBeginMovingRows() {}
    virtual void overviewMoveRowAtIndexPath(const BVIndexPath&, const BVIndexPath&) {}
    virtual void overviewCommitMovingRows() {}
    // Where a new row is appended to the section; nothing for no inline insert.
    virtual std::optional<BVIndexPath> placeholderIndexPathForAppendingToOverviewSection(int64_t)
    {
        return std::nullopt;
    }
    virtual void overviewInsertPlaceholderRowAtIndexPath(const BVIndexPath&) {}
    // Whether the model kept the open inline-insert row through the reload it just did. When it
    // did not (the tool shows another list now), the view lets the row go rather than put it
    // back over a task's row. Yes in the base.
    virtual bool overviewKeepsPlaceholderRow() { return true; }
    virtual bool overviewCanInlineInsertRowAtIndexPath(const BVIndexPath&) { return false; }
    virtual bool overviewCanInlineEditRowAtIndexPath(const BVIndexPath&) { return false; }
    virtual bool overviewAllowsStartDrag() { return false; }
    // Null for a row that gives no text to a drag.
    virtual QString dragableTextForOverviewRowAtIndexPath(const BVIndexPath&) { return QString(); }
    // What a screen reader says for the row; a null string for none.
    virtual QString accessibleTextForOverviewRowAtIndexPath(const BVIndexPath&) { return QString(); }
    // Whether the row's completion check box is checked; none when the row has none.
    virtual std::optional<bool> accessibleCheckStateForOverviewRowAtIndexPath(const BVIndexPath&)
    {
        return std::nullopt;
    }
    virtual std::shared_ptr<platform::Menu> overviewContextMenuForRowAtIndexPath(
        const BVIndexPath&);
    virtual std::shared_ptr<platform::Menu> overviewContextMenuForAccessoryViewOfRowAtIndexPath(
        const BVIndexPath&);

    // Title bar and search bar.
    virtual void overviewDidSelectScope(int64_t) {}
    virtual void overviewStatusIconSelected() {}
    virtual void overviewDidSelectFilterItemAtIndexPath(const BVIndexPath&) {}
    virtual void overviewDidSelectSearchCategoryAtIndex(int64_t) {}
    virtual void overviewDidSearchForString(const QString&) {}
    virtual void overviewDidClearSearch() {}
    // Hides the search bar.
    virtual void overviewDidExitSearch();

    // The answer to a confirmation sheet: 1 the default button, 0 the alternate one.
    virtual void confirmationSheet(int64_t, int64_t) {}

    // The view showing this controller; not owned. The view sets itself when it takes the
    // controller and clears itself before it goes.
    BVOverview* overview() const { return overview_; }
    void setOverview(BVOverview* overview) { overview_ = overview; }

private:
    BVOverview* overview_ = nullptr;
};
