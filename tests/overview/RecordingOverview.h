// A BVOverview that records every call with its arguments as one line ("insertOverviewRows
// (0,3) 3") and answers the selection, filter, panel and cell state a test sets.
#pragma once

#include "overview/BVOverview.h"
#include "overview/BVOverviewController.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

// Turns the requests made of an overview into lines of text and answers queries from public fields
// that a test fills in. The describe helpers format paths and sections, and the private record
// overloads append the finished line to `calls`. Recording a request does not carry it out:
// selecting or deleting rows leaves the selection fields as they were. A few calls do store what
// they are given, namely the shown detail controller, the row filter, the header heights and the
// controller. The controller is linked both ways, so replacing it or destroying the overview also
// clears its pointer back.
inline QString describePath(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}

// Paths keep the order they are given in: (0,1) and (1,0) become "(0,1) (1,0)". A caller that
// starts from an unordered set has to sort first.
inline QString describePaths(const QList<BVIndexPath>& paths)
{
    QStringList parts;
    for (const BVIndexPath& path : paths)
        parts.append(describePath(path));
    return parts.join(QLatin1Char(' '));
}

// Sections 0 and 2 become "{0,2}", and the braces keep an empty set visible as "{}".
inline QString describeSections(const BVIndexSet& sections)
{
    QStringList parts;
    for (int64_t section : sections)
        parts.append(QString::number(section));
    return QStringLiteral("{%1}").arg(parts.join(QLatin1Char(',')));
}

// For calls that take index paths the recorded word is often shorter than the method name:
// insertOverviewRowsAtIndexPaths is recorded as "insertOverviewRows". An expected line has to use
// the recorded word.
class RecordingOverview : public BVOverview {
public:
    ~RecordingOverview() override
    {
        // The controller is shared and may outlive this object, so its pointer back is cleared
        // before it would dangle.
        if (controller_)
            controller_->setOverview(nullptr);
    }

    void setNavigationTitle(const QString& title) override { record("setNavigationTitle", title); }
    void reloadNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t a) override
    {
        record("reloadNavigationRows", paths, a);
    }
    void reloadNavigationSections(const BVIndexSet& s, int32_t a) override
    {
        record("reloadNavigationSections", s, a);
    }
    void insertNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t a) override
    {
        record("insertNavigationRows", paths, a);
    }
    void insertNavigationSections(const BVIndexSet& s, int32_t a) override
    {
        record("insertNavigationSections", s, a);
    }
    void deleteNavigationRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t a) override
    {
        record("deleteNavigationRows", paths, a);
    }
    void deleteNavigationSections(const BVIndexSet& s, int32_t a) override
    {
        record("deleteNavigationSections", s, a);
    }
    void moveNavigationRow(const BVIndexPath& from, const BVIndexPath& to) override
    {
        // The source comes first, then the destination.
        record("moveNavigationRow", describePath(from) + ' ' + describePath(to));
    }
    void moveNavigationSection(int64_t from, int64_t to) override
    {
        // Plain numbers without braces, because the order carries the meaning: from 2 to 0 gives
        // "2 0".
        record("moveNavigationSection", QStringLiteral("%1 %2").arg(from).arg(to));
    }
    void setOverviewTitle(const QString& title) override { record("setOverviewTitle", title); }
    void setOverviewReverseInsertionDirection(bool reverse) override
    {
        // The bool is promoted to an integer, so the line ends in "1" or "0".
        record("setOverviewReverseInsertionDirection", QString::number(reverse));
    }
    void setOverviewStatusIcon(const std::shared_ptr<BVImage>& icon) override
    {
        // Passing no icon is written as the word "null", so it still shows in the line.
        record("setOverviewStatusIcon", icon ? icon->identifier() : QStringLiteral("null"));
    }
    void setOverviewStatusSpecial(bool special) override
    {
        record("setOverviewStatusSpecial", QString::number(special));
    }
    void setOverviewStatusOverlayIcon(const std::shared_ptr<BVImage>& icon) override
    {
        record("setOverviewStatusOverlayIcon",
               icon ? icon->identifier() : QStringLiteral("null"));
    }
    void setOverviewScopeLabel(const QString& label) override
    {
        record("setOverviewScopeLabel", label);
    }
    void setOverviewScopeValues(const QList<QVariant>& values) override
    {
        // Only the number of values is recorded, so two lists of the same length give the same
        // line.
        record("setOverviewScopeValues", QString::number(values.size()));
    }
    void setOverviewActiveScopeIndex(int64_t index) override
    {
        record("setOverviewActiveScopeIndex", QString::number(index));
    }
    void setOverviewHighlightedIconsForScopeValues(const BVImageMap& icons) override
    {
        record("setOverviewHighlightedIconsForScopeValues", QString::number(icons.size()));
    }
    void setOverviewFilterChoiceList(const std::shared_ptr<EXChoiceList>& list) override
    {
        // Tells whether a list was passed, not which one.
        record("setOverviewFilterChoiceList", list ? "list" : "null");
    }
    void setOverviewFilterIconMap(const BVImageMap& icons) override
    {
        record("setOverviewFilterIconMap", QString::number(icons.size()));
    }
    void setOverviewFilterDefaultIcon(const std::shared_ptr<BVImage>& icon) override
    {
        record("setOverviewFilterDefaultIcon",
               icon ? icon->identifier() : QStringLiteral("null"));
    }
    void setOverviewSearchTitle(const QString& t) override { record("setOverviewSearchTitle", t); }
    void setOverviewSearchPlaceholder(const QString& placeholder) override
    {
        record("setOverviewSearchPlaceholder", placeholder);
    }
    void setOverviewSearchCategories(const QStringList& categories) override
    {
        record("setOverviewSearchCategories", categories.join(QLatin1Char(',')));
    }
    void setOverviewSearchDoneLabel(const QString& l) override
    {
        record("setOverviewSearchDoneLabel", l);
    }
    void showOverviewSearchBar() override { record("showOverviewSearchBar"); }
    void hideOverviewSearchBar() override { record("hideOverviewSearchBar"); }
    void updateOverviewStatus() override { record("updateOverviewStatus"); }
    void reloadOverviewData() override
    {
        // The line is appended before the hook runs, so whatever the hook causes to be recorded
        // comes after it. The check is needed because calling an empty std::function throws.
        record("reloadOverviewData");
        if (onReloadOverviewData)
            onReloadOverviewData();
    }
    BVOverviewCell* overviewCellForRowAtIndexPath(const BVIndexPath& path) override
    {
        // No cell is created here: a path missing from `cells` answers null.
        return cells.value(path);
    }
    void reloadOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t a) override
    {
        record("reloadOverviewRows", paths, a);
    }
    void insertOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t a) override
    {
        record("insertOverviewRows", paths, a);
    }
    void insertOverviewSections(const BVIndexSet& s, int32_t a) override
    {
        record("insertOverviewSections", s, a);
    }
    void deleteOverviewRowsAtIndexPaths(const QList<BVIndexPath>& paths, int32_t a) override
    {
        record("deleteOverviewRows", paths, a);
    }
    void deleteOverviewSections(const BVIndexSet& s, int32_t a) override
    {
        record("deleteOverviewSections", s, a);
    }
    void moveOverviewRow(const BVIndexPath& from, const BVIndexPath& to) override
    {
        record("moveOverviewRow", describePath(from) + ' ' + describePath(to));
    }
    void insertPlaceholderOverviewRowAtIndexPath(const BVIndexPath& path) override
    {
        record("insertPlaceholderOverviewRow", describePath(path));
    }
    void startInlineEditingOverviewRowAtIndexPath(const std::optional<BVIndexPath>& p) override
    {
        // An absent path is recorded as "null", which keeps it distinct from a real path such as
        // "(0,0)".
        record("startInlineEditingOverviewRow", p ? describePath(*p) : QStringLiteral("null"));
    }
    void reloadNavigationData() override { record("reloadNavigationData"); }
    void setOverviewNeedsRelayout() override { record("setOverviewNeedsRelayout"); }
    void setOverviewNeedsDisplay() override { record("setOverviewNeedsDisplay"); }
    void setNavigationNeedsDisplay() override { record("setNavigationNeedsDisplay"); }
    std::optional<BVIndexPath> selectedOverviewRow() const override { return selectedRow; }
    QSet<BVIndexPath> allSelectedOverviewRows() const override { return selectedRows; }
    void performDeleteSelectedOverviewRows() override
    {
        // Only the request is recorded. `selectedRow` and `selectedRows` stay as the test left
        // them, and the controller is not called back.
        record("performDeleteSelectedOverviewRows");
    }
    std::optional<BVIndexPath> selectedNavigationRow() const override
    {
        return selectedNavigation;
    }
    void selectNavigationRowAtIndex(int64_t index) override
    {
        // `selectedNavigation` does not follow this call; a test that needs the selection to move
        // sets the field itself.
        record("selectNavigationRowAtIndex", QString::number(index));
    }
    void selectNavigationRowAtIndexPath(const BVIndexPath& path) override
    {
        record("selectNavigationRowAtIndexPath", describePath(path));
    }
    void performSelectNavigationRowAtIndex(int64_t index) override
    {
        // Recorded under its own name, so a test can tell a performed selection from a plain one.
        // Neither kind notifies the controller.
        record("performSelectNavigationRowAtIndex", QString::number(index));
    }
    void performSelectNavigationRowAtIndexPath(const BVIndexPath& path) override
    {
        record("performSelectNavigationRowAtIndexPath", describePath(path));
    }
    void selectOverviewRowAtIndexPath(const BVIndexPath& path) override
    {
        record("selectOverviewRowAtIndexPath", describePath(path));
    }
    using BVOverview::showDetailInfoWithController;
    using BVOverview::showDetailWithController;
    // An override hides the base overloads of the same name; the using declarations above keep
    // those callable on this class.
    void showDetailWithController(const std::shared_ptr<BVDetailController>& controller,
                                  QSizeF size) override
    {
        // The detail, detail info and quick entry calls share this field, so it holds the latest
        // controller and keeps it alive. The recorded word tells which of the three set it.
        shownDetail = controller;
        // A size of 400 by 300 gives "showDetail 400x300".
        record("showDetail", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    void showDetailInfoWithController(const std::shared_ptr<BVDetailController>& controller,
                                      QSizeF size) override
    {
        shownDetail = controller;
        record("showDetailInfo", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    // Set by the test alone; showing a detail info does not turn it on.
    bool detailInfoIsVisible() const override { return detailInfoVisible; }
    void showQuickEntryWithController(const std::shared_ptr<BVDetailController>& c) override
    {
        shownDetail = c;
        record("showQuickEntry");
    }
    bool quickEntryIsVisible() const override { return quickEntryVisible; }
    void showProgressWithController(const std::shared_ptr<BVProgressController>&) override
    {
        record("showProgress");
    }
    void showConfirmationSheet(int64_t sheetId, const QString& title, const QString& description,
                               const QString& defaultButton,
                               const QString& alternateButton) override
    {
        // The id comes first, as in "showConfirmationSheet 7|Title|Text|OK|Cancel". Joining the
        // parts, instead of chaining arg calls, leaves a "%1" inside a title untouched.
        record("showConfirmationSheet", QStringList{QString::number(sheetId), title, description,
                                                    defaultButton, alternateButton}
                                            .join(QLatin1Char('|')));
    }
    void showInfoSheetWithTitle(const QString& title, const QString& description,
                                const QString& button) override
    {
        record("showInfoSheet", QStringList{title, description, button}.join(QLatin1Char('|')));
    }
    void filterOverviewRowsWithIndexPaths(const std::optional<QSet<BVIndexPath>>& paths) override
    {
        // Stored as given, so that indexPathsOfFilteredOverviewRows can answer with it later.
        filteredRows = paths;
        // No set at all means that no filter applies and is recorded as "all"; an empty set is a
        // filter that lists no rows.
        if (!paths) {
            record("filterOverviewRows", QStringLiteral("all"));
            return;
        }
        QList<BVIndexPath> sorted(paths->begin(), paths->end());
        // A QSet has no dependable iteration order, so the paths are sorted to make the line the
        // same on each run.
        std::sort(sorted.begin(), sorted.end());
        record("filterOverviewRows", describePaths(sorted));
    }
    QSet<BVIndexPath> indexPathsOfFilteredOverviewRows() const override
    {
        // No filter and an empty filter both read back as an empty set; look at `filteredRows` to
        // tell them apart.
        return filteredRows.value_or(QSet<BVIndexPath>());
    }
    int64_t navigationSectionHeaderHeight() const override { return navigationHeaderHeight; }
    void setNavigationSectionHeaderHeight(int64_t height) override
    {
        // Stored without a recorded line, so a test checks the height and not `calls`.
        navigationHeaderHeight = height;
    }
    int64_t overviewSectionHeaderHeight() const override { return overviewHeaderHeight; }
    void setOverviewSectionHeaderHeight(int64_t height) override
    {
        overviewHeaderHeight = height;
    }
    std::optional<BVOverviewAnchor> overviewAnchorForRowAtIndexPath(
        const BVIndexPath& path) override
    {
        // Recorded before the lookup, so asking for a row without an anchor leaves a line too.
        record("overviewAnchorForRow", describePath(path));
        if (!anchors.contains(path))
            return std::nullopt;
        // The anchor points at a member of this object, so it must not be used after the overview
        // is gone.
        return BVOverviewAnchor{anchors.value(path), &anchorView};
    }
    void setOverviewTitleBarStartDate(const QDateTime& date) override
    {
        // This ISO format leaves out milliseconds, so dates that differ only in those give the
        // same line.
        record("setOverviewTitleBarStartDate", date.toString(Qt::ISODate));
    }
    void setOverviewDefaultInsertionSection(int64_t section) override
    {
        record("setOverviewDefaultInsertionSection", QString::number(section));
    }
    BVOverviewController* controller() const override { return controller_.get(); }
    void setController(const std::shared_ptr<BVOverviewController>& controller) override
    {
        // The old controller is detached while it is still held, since the assignment below may
        // release the last reference to it. Passing null just detaches.
        if (controller_)
            controller_->setOverview(nullptr);
        controller_ = controller;
        if (controller_)
            controller_->setOverview(this);
    }

    // The calls since the last take, emptied.
    QStringList takeCalls() { return std::exchange(calls, QStringList()); }

    QStringList calls;
    std::function<void()> onReloadOverviewData;
    // The cells are not owned; the test keeps them alive for as long as they can be looked up.
    QHash<BVIndexPath, BVOverviewCell*> cells;
    // The rows shown on screen, at these rectangles of anchorView.
    QHash<BVIndexPath, QRectF> anchors;
    QObject anchorView;
    // Independent of `selectedRows`: a test that needs the two to agree has to set both.
    std::optional<BVIndexPath> selectedRow;
    QSet<BVIndexPath> selectedRows;
    std::optional<BVIndexPath> selectedNavigation;
    std::optional<QSet<BVIndexPath>> filteredRows;
    std::shared_ptr<BVDetailController> shownDetail;
    bool detailInfoVisible = false;
    bool quickEntryVisible = false;
    int64_t navigationHeaderHeight = 25;
    int64_t overviewHeaderHeight = 25;

private:
    void record(const char* name, const QString& arguments = QString())
    {
        // A null string, the default, gives the bare name. An empty string that is not null still
        // adds the separating space, so the line then ends in a space.
        calls.append(arguments.isNull() ? QString::fromLatin1(name)
                                        : QString::fromLatin1(name) + ' ' + arguments);
    }
    void record(const char* name, const QList<BVIndexPath>& paths, int32_t animation)
    {
        // An empty list leaves nothing between the two spaces, so with animation 3 the name is
        // followed by two spaces and "3".
        record(name, describePaths(paths) + ' ' + QString::number(animation));
    }
    void record(const char* name, const BVIndexSet& sections, int32_t animation)
    {
        // Section 1 with animation 0 gives "insertOverviewSections {1} 0".
        record(name, describeSections(sections) + ' ' + QString::number(animation));
    }

    // Change it through setController only, which keeps the controller's pointer back in step.
    std::shared_ptr<BVOverviewController> controller_;
};
