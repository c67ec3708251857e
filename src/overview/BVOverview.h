// BVOverview: what an overview controller may ask of its tool's view: rows and sections of the
// navigation and task panes, titles, scope, filter and search bar, selection, and the sheets and
// panels the view shows. The screens implement it; controllers hold it without owning it.
#pragma once

#include "values/BVImage.h"
#include "values/BVIndexPath.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class BVDetailController;
class BVOverviewCell;
class BVOverviewController;
class BVProgressController;
class EXChoiceList;
class QObject;

// Where a row shows on screen: a rectangle in the coordinates of a view of the screens, for
// placing a popover next to it.
struct BVOverviewAnchor {
    QRectF rect;
    QObject* view = nullptr;
};

// Section numbers, ascending.
using BVIndexSet = std::set<int64_t>;

// Row-animation codes the controllers pass (the views show every change at once).
enum BVRowAnimation : int32_t {
    BVRowAnimationFade = 0,     // delete
    BVRowAnimationReload = 2,   // reload
    BVRowAnimationInsert = 3,   // insert
    BVRowAnimationNone = 5,     // a change that is not animated
};

class BVOverview {
public:
    // Sizes of the detail hosts when none is given.
    static constexpr QSizeF kDetailSheetSize{480, 480};
    static constexpr QSizeF kDetailInfoSize{350, 460};

    virtual ~BVOverview() = default;

    virtual void setNavigationTitle(const QString& title) = 0;
    virtual void reloadNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                  int32_t animation) = 0;
    virtual void reloadNavigationSections(const BVIndexSet& sections, int32_t animation) = 0;
    virtual void insertNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                  int32_t animation) = 0;
    virtual void insertNavigationSections(const BVIndexSet& sections, int32_t animation) = 0;
    virtual void deleteNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                  int32_t animation) = 0;
    virtual void deleteNavigationSections(const BVIndexSet& sections, int32_t animation) = 0;
    virtual void moveNavigationRow(const BVIndexPath& from, const BVIndexPath& to) = 0;
    virtual void moveNavigationSection(int64_t from, int64_t to) = 0;

    virtual void setOverviewTitle(const QString& title) = 0;
    virtual void setOverviewReverseInsertionDirection(bool reverse) = 0;
    virtual void setOverviewStatusIcon(const std::shared_ptr<BVImage>& icon) = 0;
    virtual void setOverviewStatusSpecial(bool special) = 0;
    virtual void setOverviewStatusOverlayIcon(const std::shared_ptr<BVImage>& icon) = 0;
    virtual void setOverviewScopeLabel(const QString& label) = 0;
    // One scope button per value: a QString title or a std::shared_ptr<BVImage> icon.
    virtual void setOverviewScopeValues(const QList<QVariant>& values) = 0;
    virtual void setOverviewActiveScopeIndex(int64_t index) = 0;
    virtual void setOverviewHighlightedIconsForScopeValues(const BVImageMap& icons) = 0;
    virtual void setOverviewFilterChoiceList(const std::shared_ptr<EXChoiceList>& list) = 0;
    virtual void setOverviewFilterIconMap(const BVImageMap& icons) = 0;
    virtual void setOverviewFilterDefaultIcon(const std::shared_ptr<BVImage>& icon) = 0;
    virtual void setOverviewSearchTitle(const QString& title) = 0;
    virtual void setOverviewSearchPlaceholder(const QString& placeholder) = 0;
    // Index = search category (0 all fields, 1 subject, 2 notes, 3 assigned-to name).
    virtual void setOverviewSearchCategories(const QStringList& categories) = 0;
    virtual void setOverviewSearchDoneLabel(const QString& label) = 0;
    virtual void showOverviewSearchBar() = 0;
    virtual void hideOverviewSearchBar() = 0;
    virtual void updateOverviewStatus() = 0;
    virtual void reloadOverviewData() = 0;
    // The visible cell of the row; null when the row has none.
    virtual BVOverviewCell* overviewCellForRowAtIndexPath(const BVIndexPath& path) = 0;
    virtual void reloadOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                int32_t animation) = 0;
    virtual void insertOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                int32_t animation) = 0;
    virtual void insertOverviewSections(const BVIndexSet& sections, int32_t animation) = 0;
    virtual void deleteOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths,
                                                int32_t animation) = 0;
    virtual void deleteOverviewSections(const BVIndexSet& sections, int32_t animation) = 0;
    virtual void moveOverviewRow(const BVIndexPath& from, const BVIndexPath& to) = 0;
    virtual void insertPlaceholderOverviewRowAtIndexPath(const BVIndexPath& path) = 0;
    // Null starts an inline insert in the view's insertion section unless one is open.
    virtual void startInlineEditingOverviewRowAtIndexPath(const std::optional<BVIndexPath>& path)
        = 0;
    virtual void reloadNavigationData() = 0;
    virtual void setOverviewNeedsRelayout() = 0;
    virtual void setOverviewNeedsDisplay() = 0;
    virtual void setNavigationNeedsDisplay() = 0;
    // Nothing when no row is selected.
    virtual std::optional<BVIndexPath> selectedOverviewRow() const = 0;
    virtual QSet<BVIndexPath> allSelectedOverviewRows() const = 0;
    virtual void performDeleteSelectedOverviewRows() = 0;
    virtual std::optional<BVIndexPath> selectedNavigationRow() const = 0;
    // The index forms address row `index` of section 0. The perform forms select as a click
    // does; the plain forms only mark the row.
    virtual void selectNavigationRowAtIndex(int64_t index) = 0;
    virtual void selectNavigationRowAtIndexPath(const BVIndexPath& path) = 0;
    virtual void performSelectNavigationRowAtIndex(int64_t index) = 0;
    virtual void performSelectNavigationRowAtIndexPath(const BVIndexPath& path) = 0;
    virtual void selectOverviewRowAtIndexPath(const BVIndexPath& path) = 0;

    // A form in a sheet on the main window.
    virtual void showDetailWithController(const std::shared_ptr<BVDetailController>& controller,
                                          QSizeF size) = 0;
    void showDetailWithController(const std::shared_ptr<BVDetailController>& controller)
    {
        showDetailWithController(controller, kDetailSheetSize);
    }
    // A form in the floating info panel.
    virtual void showDetailInfoWithController(
        const std::shared_ptr<BVDetailController>& controller, QSizeF size) = 0;
    void showDetailInfoWithController(const std::shared_ptr<BVDetailController>& controller)
    {
        showDetailInfoWithController(controller, kDetailInfoSize);
    }
    virtual bool detailInfoIsVisible() const = 0;
    virtual void showQuickEntryWithController(
        const std::shared_ptr<BVDetailController>& controller) = 0;
    virtual bool quickEntryIsVisible() const = 0;
    virtual void showProgressWithController(
        const std::shared_ptr<BVProgressController>& controller) = 0;
    // The answer comes back through the controller's confirmationSheet(sheetId, button):
    // 1 for the default button, 0 for the alternate one.
    virtual void showConfirmationSheet(int64_t sheetId, const QString& title,
                                       const QString& description, const QString& defaultButton,
                                       const QString& alternateButton) = 0;
    virtual void showInfoSheetWithTitle(const QString& title, const QString& description,
                                        const QString& button) = 0;
    // Nothing shows every row.
    virtual void filterOverviewRowsWithIndexPaths(const std::optional<QSet<BVIndexPath>>& paths)
        = 0;
    virtual QSet<BVIndexPath> indexPathsOfFilteredOverviewRows() const = 0;
    virtual int64_t navigationSectionHeaderHeight() const = 0;
    virtual void setNavigationSectionHeaderHeight(int64_t height) = 0;
    virtual int64_t overviewSectionHeaderHeight() const = 0;
    virtual void setOverviewSectionHeaderHeight(int64_t height) = 0;
    // Optional operations of the screens that need more than a table (the Organize board and the
    // Calendar); other views keep these neutral answers.
    //
    // The on-screen place of the row's cell; the view may scroll the row into view first.
    // Nothing when the row has no cell on screen.
    virtual std::optional<BVOverviewAnchor> overviewAnchorForRowAtIndexPath(const BVIndexPath&)
    {
        return std::nullopt;
    }
    // The first day of the shown grid, from which the title bar's weekday captions start.
    virtual void setOverviewTitleBarStartDate(const QDateTime&) {}
    // The section an inline insert opens in when none is given; -1 leaves the choice to the
    // table.
    virtual void setOverviewDefaultInsertionSection(int64_t) {}
    // Runs `work` once, after the view's next picture is on its way to the screen (work a
    // person does not wait for must not hold that picture back), and only while the view lives.
    // Here, for views that draw nothing: at once.
    virtual void performAfterNextPaint(std::function<void()> work) { work(); }
    // Makes ready, while nothing else is to be done, the rows a first reload of an empty list
    // shows, so that it does not build them while a person waits. Here: nothing.
    virtual void prepareOverviewRowsAhead() {}

    // The controller the view shows; it stores itself in the controller (setOverview).
    virtual BVOverviewController* controller() const = 0;
    virtual void setController(const std::shared_ptr<BVOverviewController>& controller) = 0;
};
