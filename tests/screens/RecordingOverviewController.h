// A controller and an appearance delegate of an overview view that write every call into one
// shared list, one line each with its arguments ("overviewCommitEditingStyle 1 (0,2)"), and
// answer with values no neutral answer has, so a test sees who answered. Also a row cell that
// both the table and the controllers know.
#pragma once

#include "overview/BVAction.h"
#include "overview/BVOverviewCell.h"
#include "overview/BVOverviewController.h"
#include "screens/BVMacOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacSectionHeaderView.h"
#include "toolkit/BVMacTableViewCell.h"

#include "platform/Menu.h"

#include <QStringList>

#include <memory>

// Turns what an overview view asks or tells its controller and its delegate into lines of text.
// Both classes hold a reference to a list owned by the caller, so giving them the same list
// interleaves their calls in the order they happened. In the controller, events go through
// record() and logged questions through note(), which writes the line and hands back a fixed or
// table-based answer. The list must outlive both objects.
inline QString pathText(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}

// The paths are parted by single spaces with none at the ends, as in "(0,1) (0,2)". An empty list
// gives an empty string.
inline QString pathsText(const QList<BVIndexPath>& paths)
{
    QStringList parts;
    for (const BVIndexPath& path : paths)
        parts << pathText(path);
    return parts.join(QLatin1Char(' '));
}

// A row cell of the toolkit that the controllers can configure.
class RecordingRowCell : public BVMacTableViewCell, public BVOverviewCell {
public:
    explicit RecordingRowCell(const BVIndexPath& path = BVIndexPath())
        : BVMacTableViewCell(path)
    {
    }
    // The table cell already knows its path, and this override passes it on to users of the
    // BVOverviewCell interface. The call must stay qualified, since a plain indexPath() here would
    // call itself without end.
    BVIndexPath indexPath() const override { return BVMacTableViewCell::indexPath(); }
};

// The two halves answer differently, so a test can tell which one the view asked: header heights
// are 31 for the navigation and 27 for the overview, and move targets are (9,9) and (8,8).
// Permission questions that reach note() are answered with true for whatever row is asked about.
class RecordingOverviewController : public BVOverviewController {
public:
    // The list is kept by reference and not copied, so lines written before and after construction
    // stay in one sequence. Whether there is a navigation is fixed here for the controller's
    // lifetime.
    explicit RecordingOverviewController(QStringList& calls, bool navigation = true)
        : calls_(calls)
        , navigation_(navigation)
    {
    }

    // Navigation actions the controller offers ("Add", "Edit", ...).
    QStringList navigationActions;
    QString title = QStringLiteral("Groceries");
    // Rows per overview section; the navigation list has 2 sections of 3 rows.
    QList<int64_t> overviewRows{3};

    // Answered without a line, so a view may ask as often as it likes without changing the
    // expected sequence.
    bool hasNavigation() const override { return navigation_; }
    int64_t numberOfSectionsInNavigation() override { return note("numberOfSectionsInNavigation", 2); }
    QString titleForHeaderInNavigationSection(int64_t s) override
    {
        return note(QStringLiteral("titleForHeaderInNavigationSection %1").arg(s), QString("Nav"));
    }
    int64_t heightForHeaderInNavigationSection(int64_t s) override
    {
        return note(QStringLiteral("heightForHeaderInNavigationSection %1").arg(s), 31);
    }
    int64_t numberOfRowsInNavigationSection(int64_t s) override
    {
        // The answer is three rows for any section number, even one beyond the two sections
        // reported above.
        return note(QStringLiteral("numberOfRowsInNavigationSection %1").arg(s), 3);
    }
    void configureNavigationCell(BVOverviewCell* cell, const BVIndexPath& p) override
    {
        // The cell appears in the line only as "cell" or "null", because a pointer value would
        // differ from run to run.
        record("configureNavigationCell", cell, p);
    }
    void navigationDidSelectRowAtIndexPath(const BVIndexPath& p) override
    {
        record("navigationDidSelectRowAtIndexPath " + pathText(p));
    }
    void navigationDidDoubleSelectRowAtIndexPath(const BVIndexPath& p) override
    {
        record("navigationDidDoubleSelectRowAtIndexPath " + pathText(p));
    }
    bool navigationCanEditRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("navigationCanEditRowAtIndexPath " + pathText(p), true);
    }
    bool navigationCanMoveRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("navigationCanMoveRowAtIndexPath " + pathText(p), true);
    }
    BVIndexPath navigationTargetIndexPathForMoveFromRowAtIndexPath(const BVIndexPath& from,
                                                                   const BVIndexPath& to) override
    {
        // Both the source and the proposed target are logged, but neither affects the answer. A
        // view that honours the answer ends up with (9,9), which can't be confused with a small
        // path the test proposed.
        record("navigationTargetIndexPathForMove " + pathText(from) + ' ' + pathText(to));
        return BVIndexPath(9, 9);
    }
    void navigationCommitEditingStyle(int32_t style, const BVIndexPath& p) override
    {
        record(QStringLiteral("navigationCommitEditingStyle %1 ").arg(style) + pathText(p));
    }
    void navigationBeginMovingRows() override { record("navigationBeginMovingRows"); }
    void navigationMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override
    {
        record("navigationMoveRowAtIndexPath " + pathText(from) + ' ' + pathText(to));
    }
    void navigationCommitMovingRows() override { record("navigationCommitMovingRows"); }
    bool navigationAllowsStartDrag() override { return note("navigationAllowsStartDrag", true); }
    bool navigationWillDropSourceIndexPaths(const QList<BVIndexPath>& paths, BVOverview* source,
                                            const BVIndexPath& p) override
    {
        // sourceText() brings its own spaces on both sides, so none are added here. Dragging two
        // rows of this overview onto section 1 gives "navigationWillDropSourceIndexPaths (0,1)
        // (0,2) from-this (1,0)".
        return note("navigationWillDropSourceIndexPaths " + pathsText(paths) + sourceText(source)
                        + pathText(p),
                    true);
    }
    bool navigationWillDropTexts(const QStringList& texts, const BVIndexPath& p) override
    {
        // The texts are joined by commas: "a" and "b" over row 1 of section 0 give
        // "navigationWillDropTexts a,b (0,1)".
        return note("navigationWillDropTexts " + texts.join(',') + ' ' + pathText(p), true);
    }
    bool navigationWillDropURL(const QUrl& url, const QString& name,
                               const BVIndexPath& p) override
    {
        return note("navigationWillDropURL " + url.toString() + ' ' + name + ' ' + pathText(p),
                    true);
    }
    bool navigationDidDropSourceIndexPaths(const QList<BVIndexPath>& paths, BVOverview* source,
                                           const BVIndexPath& p) override
    {
        // The line differs from the one of the "will" call only in its first word, so a test can
        // check that the question comes before the drop and carries the same paths.
        return note("navigationDidDropSourceIndexPaths " + pathsText(paths) + sourceText(source)
                        + pathText(p),
                    true);
    }
    bool navigationDidDropTexts(const QStringList& texts, const BVIndexPath& p) override
    {
        return note("navigationDidDropTexts " + texts.join(',') + ' ' + pathText(p), true);
    }
    bool navigationDidDropURL(const QUrl& url, const QString& name, const BVIndexPath& p) override
    {
        return note("navigationDidDropURL " + url.toString() + ' ' + name + ' ' + pathText(p),
                    true);
    }
    std::shared_ptr<platform::Menu> navigationContextMenuForRowAtIndexPath(
        const BVIndexPath& p) override
    {
        record("navigationContextMenuForRowAtIndexPath " + pathText(p));
        // The menu's title names the method that made it: "navigation" here, and "overview" or
        // "accessory" in the two overview methods. A test can therefore tell from the menu alone
        // which one was used.
        return std::make_shared<platform::Menu>(QStringLiteral("navigation"));
    }

    // Neither the count nor the lookup below is logged; of the navigation actions only the
    // invocation leaves a line.
    int64_t countNavigationActions() override { return navigationActions.size(); }
    std::shared_ptr<BVAction> navigationActionAtIndex(int64_t index) override
    {
        // An index outside the list gives null, which also covers every index while
        // navigationActions is empty.
        if (index < 0 || index >= navigationActions.size())
            return nullptr;
        // An action is made anew for each call, so asking twice for one index gives two objects
        // with equal titles. Compare titles, not pointers.
        auto action = std::make_shared<BVAction>(navigationActions.at(index), index);
        action->setTitle(navigationActions.at(index));
        return action;
    }
    void didInvokeNavigationAction(int64_t i) override
    {
        record(QStringLiteral("didInvokeNavigationAction %1").arg(i));
    }
    void didInvokeOverviewAction(int64_t i) override
    {
        record(QStringLiteral("didInvokeOverviewAction %1").arg(i));
    }
    void confirmationSheet(int64_t sheet, int64_t button) override
    {
        // The sheet comes first and the button second: "confirmationSheet 2 1" is button 1 of
        // sheet 2.
        record(QStringLiteral("confirmationSheet %1 %2").arg(sheet).arg(button));
    }

    int64_t numberOfSectionsInOverview() override
    {
        // The sections are counted from the row table, so a test shapes the overview through
        // overviewRows alone: {3, 0, 2} means three sections, the middle one empty. After changing
        // it the view has to ask again to notice.
        return note("numberOfSectionsInOverview", int64_t(overviewRows.size()));
    }
    QString titleForHeaderInOverviewSection(int64_t s) override
    {
        return note(QStringLiteral("titleForHeaderInOverviewSection %1").arg(s), QString("Tasks"));
    }
    int64_t heightForHeaderInOverviewSection(int64_t s) override
    {
        return note(QStringLiteral("heightForHeaderInOverviewSection %1").arg(s), 27);
    }
    QString overviewTitle() override { return title; }
    int64_t numberOfRowsInOverviewSection(int64_t s) override
    {
        // The range test comes before at(), which must not be given an index outside the list. A
        // section that doesn't exist is still logged and answers 0 rows.
        return note(QStringLiteral("numberOfRowsInOverviewSection %1").arg(s),
                    s >= 0 && s < overviewRows.size() ? overviewRows.at(s) : 0);
    }
    void configureOverviewCell(BVOverviewCell* cell, const BVIndexPath& p) override
    {
        // The line is written before the hook runs, so lines the hook adds to the same list come
        // after it.
        record("configureOverviewCell", cell, p);
        // Calling an empty std::function throws std::bad_function_call, so the hook is tested
        // first. Without one the cell is left as it came.
        if (configure)
            configure(cell, p);
    }
    void overviewDidSelectRowAtIndexPath(const BVIndexPath& p) override
    {
        record("overviewDidSelectRowAtIndexPath " + pathText(p));
    }
    void overviewDidDoubleSelectRowAtIndexPath(const BVIndexPath& p) override
    {
        record("overviewDidDoubleSelectRowAtIndexPath " + pathText(p));
    }
    void overviewAccessoryButtonTappedForRowWithIndexPath(const BVIndexPath& p) override
    {
        record("overviewAccessoryButtonTapped " + pathText(p));
    }
    void overviewAccessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath& p) override
    {
        record("overviewAccessoryButtonDoubleTapped " + pathText(p));
    }
    bool overviewCanEditRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("overviewCanEditRowAtIndexPath " + pathText(p), true);
    }
    bool overviewCanMoveRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("overviewCanMoveRowAtIndexPath " + pathText(p), true);
    }
    BVIndexPath overviewTargetIndexPathForMoveFromRowAtIndexPath(const BVIndexPath& from,
                                                                 const BVIndexPath& to) override
    {
        record("overviewTargetIndexPathForMove " + pathText(from) + ' ' + pathText(to));
        // The same fixed path answers each move, whatever was proposed; (8,8) sets it apart from
        // the navigation's (9,9).
        return BVIndexPath(8, 8);
    }
    void overviewCommitEditingStyle(int32_t style, const BVIndexPath& p) override
    {
        record(QStringLiteral("overviewCommitEditingStyle %1 ").arg(style) + pathText(p));
    }
    void overviewBeginMovingRows() override { record("overviewBeginMovingRows"); }
    void overviewMoveRowAtIndexPath(const BVIndexPath& from, const BVIndexPath& to) override
    {
        record("overviewMoveRowAtIndexPath " + pathText(from) + ' ' + pathText(to));
    }
    void overviewCommitMovingRows() override { record("overviewCommitMovingRows"); }
    std::optional<BVIndexPath> placeholderIndexPathForAppendingToOverviewSection(
        int64_t s) override
    {
        record(QStringLiteral("placeholderIndexPathForAppendingToOverviewSection %1").arg(s));
        // The row is 7 whatever the section holds, so section 0 answers (0,7) even with three
        // rows. A test that sees row 7 knows the view used this answer and did not work out the
        // end of the section itself.
        return BVIndexPath(s, 7);
    }
    void overviewInsertPlaceholderRowAtIndexPath(const BVIndexPath& p) override
    {
        record("overviewInsertPlaceholderRowAtIndexPath " + pathText(p));
        // The hook is the place to change overviewRows as a model would. It runs inside the view's
        // call, so the change is there when this method returns.
        if (onInsertPlaceholder)
            onInsertPlaceholder(p);
    }
    // Reads the flag at the time of the call and writes no line, so a test may switch it between
    // two reloads.
    bool overviewKeepsPlaceholderRow() override { return keepsPlaceholder; }
    bool overviewCanInlineInsertRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("overviewCanInlineInsertRowAtIndexPath " + pathText(p), true);
    }
    bool overviewCanInlineEditRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("overviewCanInlineEditRowAtIndexPath " + pathText(p), true);
    }
    bool overviewAllowsStartDrag() override { return note("overviewAllowsStartDrag", true); }
    QString dragableTextForOverviewRowAtIndexPath(const BVIndexPath& p) override
    {
        return note("dragableTextForOverviewRowAtIndexPath " + pathText(p), QString("drag"));
    }
    std::shared_ptr<platform::Menu> overviewContextMenuForRowAtIndexPath(
        const BVIndexPath& p) override
    {
        record("overviewContextMenuForRowAtIndexPath " + pathText(p));
        return std::make_shared<platform::Menu>(QStringLiteral("overview"));
    }
    std::shared_ptr<platform::Menu> overviewContextMenuForAccessoryViewOfRowAtIndexPath(
        const BVIndexPath& p) override
    {
        record("overviewContextMenuForAccessoryView " + pathText(p));
        return std::make_shared<platform::Menu>(QStringLiteral("accessory"));
    }

    void overviewDidSelectScope(int64_t i) override
    {
        record(QStringLiteral("overviewDidSelectScope %1").arg(i));
    }
    void overviewStatusIconSelected() override { record("overviewStatusIconSelected"); }
    void overviewDidSelectFilterItemAtIndexPath(const BVIndexPath& p) override
    {
        record("overviewDidSelectFilterItemAtIndexPath " + pathText(p));
    }
    void overviewDidSelectSearchCategoryAtIndex(int64_t i) override
    {
        record(QStringLiteral("overviewDidSelectSearchCategoryAtIndex %1").arg(i));
    }
    void overviewDidSearchForString(const QString& text) override
    {
        // The text is appended without quotes, so a search for an empty string leaves a line that
        // ends in a space.
        record("overviewDidSearchForString " + text);
    }
    void overviewDidClearSearch() override { record("overviewDidClearSearch"); }
    void overviewDidExitSearch() override { record("overviewDidExitSearch"); }

    // Fills a task cell as the model's task would.
    std::function<void(BVOverviewCell*, const BVIndexPath&)> configure;
    // Runs when the view asks for a placeholder row (the model would insert it).
    std::function<void(const BVIndexPath&)> onInsertPlaceholder;
    // Whether the model keeps the insert row through a reload.
    bool keepsPlaceholder = true;

private:
    void record(const QString& line) { calls_ << line; }
    // This overload is chosen by its three arguments and builds lines such as
    // "configureOverviewCell cell (0,1)". The three texts are filled in by one arg() call, so a
    // percent sign in one of them can't be taken for a place marker.
    void record(const char* name, BVOverviewCell* cell, const BVIndexPath& p)
    {
        calls_ << QStringLiteral("%1 %2 %3")
                      .arg(QLatin1String(name), cell ? QStringLiteral("cell") : "null",
                           pathText(p));
    }
    // T follows from the answer passed in, so one template serves bools, numbers and strings. The
    // answer is worked out before the line is appended; if working it out wrote lines of its own,
    // they would come first.
    template <class T>
    T note(const QString& line, T answer)
    {
        calls_ << line;
        return answer;
    }
    QString sourceText(BVOverview* source) const
    {
        // The null test is needed because overview() may itself be null, and two null pointers
        // would otherwise compare equal and read as "from-this". A null source is reported as
        // "from-other".
        return source && source == overview() ? QStringLiteral(" from-this ")
                                              : QStringLiteral(" from-other ");
    }

    QStringList& calls_;
    bool navigation_;
};

// Answers with objects that a test can trace back to the call that made them: colours and images
// carry the logged line as their name. Views and cells are returned as raw pointers that this
// class neither keeps nor deletes, so the receiver has to take care of them.
class RecordingOverviewDelegate : public BVMacOverviewDelegate {
public:
    explicit RecordingOverviewDelegate(QStringList& calls) : calls_(calls) {}

    // Whether the tool has an inline-insert cell.
    bool insertCells = true;

    BVMacOverview* createOverviewForToolWithIdentifier(const QString& identifier,
                                                       const QRectF& frame) override
    {
        calls_ << "createOverviewForToolWithIdentifier " + identifier;
        // The identifier is only logged; whatever it is, the result is a tabular overview with the
        // given frame.
        return BVMacOverview::create<BVMacTabularOverview>(frame);
    }
    std::shared_ptr<BVColor> navigationBackgroundColor() override
    {
        return colour("navigationBackgroundColor");
    }
    std::shared_ptr<BVImage> navigationBackgroundTile() override
    {
        return image("navigationBackgroundTile");
    }
    std::shared_ptr<BVColor> navigationBackgroundColorForSection(int64_t s) override
    {
        // The section is part of the name, so the colours of sections 0 and 1 can be told apart.
        return colour(QStringLiteral("navigationBackgroundColorForSection %1").arg(s));
    }
    std::shared_ptr<BVColor> navigationRowSeparatorColor() override
    {
        return colour("navigationRowSeparatorColor");
    }
    std::shared_ptr<BVImage> navigationRowSeparatorImage() override
    {
        return image("navigationRowSeparatorImage");
    }
    std::shared_ptr<BVColor> overviewBackgroundColor() override
    {
        return colour("overviewBackgroundColor");
    }
    std::shared_ptr<BVColor> overviewBackgroundColorForSection(int64_t s) override
    {
        return colour(QStringLiteral("overviewBackgroundColorForSection %1").arg(s));
    }
    std::shared_ptr<BVColor> overviewRowSeparatorColor() override
    {
        return colour("overviewRowSeparatorColor");
    }
    BVMacSectionHeaderView* navigationViewForHeaderInSection(int64_t s) override
    {
        calls_ << QStringLiteral("navigationViewForHeaderInSection %1").arg(s);
        // The header starts with an empty rectangle, so its size has to come from whoever places
        // it.
        return new BVMacSectionHeaderView(QRectF());
    }
    BVMacSectionHeaderView* overviewViewForHeaderInSection(int64_t s) override
    {
        calls_ << QStringLiteral("overviewViewForHeaderInSection %1").arg(s);
        return new BVMacSectionHeaderView(QRectF());
    }
    BVMacTableViewCell* navigationCellForIndexPath(const BVIndexPath& p) override
    {
        calls_ << "navigationCellForIndexPath " + pathText(p);
        // Navigation cells are always recording cells; only the overview's cells can be replaced,
        // through makeCell and makeInsertCell.
        return new RecordingRowCell(p);
    }
    BVMacTableViewCell* overviewCellForIndexPath(const BVIndexPath& p) override
    {
        calls_ << "overviewCellForIndexPath " + pathText(p);
        // makeCell is called without a test for emptiness, so a replacement must be a callable
        // function. It runs after the line is logged.
        return makeCell(p);
    }
    BVMacTableViewCell* overviewInsertCellForIndexPath(const BVIndexPath& p) override
    {
        calls_ << "overviewInsertCellForIndexPath " + pathText(p);
        // The request is logged even when insertCells is false; the null then says that there is
        // no insert cell for this path.
        return insertCells ? makeInsertCell(p) : nullptr;
    }
    // Make the task cells and the insert cells; plain recording cells unless a test gives its
    // own.
    std::function<BVMacTableViewCell*(const BVIndexPath&)> makeCell =
        [](const BVIndexPath& p) { return new RecordingRowCell(p); };
    std::function<BVMacTableViewCell*(const BVIndexPath&)> makeInsertCell =
        [](const BVIndexPath& p) { return new RecordingRowCell(p); };

private:
    // One string serves as both the log line and the colour's name, so they can't drift apart.
    std::shared_ptr<BVColor> colour(const QString& name)
    {
        calls_ << name;
        return std::make_shared<BVColor>(name);
    }
    std::shared_ptr<BVImage> image(const QString& name)
    {
        calls_ << name;
        return std::make_shared<BVImage>(name);
    }

    QStringList& calls_;
};
