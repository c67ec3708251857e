// The task row: what it shows of a task, the commands typed into its title, what it writes back
// into the task, its height and layout, the custom repeat road, reuse and the project link.
#include "TaskRowFixture.h"

#include "LogCapture.h"
#include "RecordingCellDelegate.h"
#include "ZoneAndLocale.h"

#include "detail/BVMacImageChoiceView.h"
#include "detail/BVMacIndicatorChoiceView.h"
#include "detail/BVMacIndicatorTimeView.h"
#include "overview/BVApplicationDelegate.h"
#include "platform/ClickCounter.h"
#include "platform/Window.h"
#include "screens/BVMacOrganizeTaskOverviewCell.h"
#include "screens/BVMacProjectTaskOverviewCell.h"
#include "screens/BVMacScratchTaskOverviewCell.h"
#include "toolkit/BVMacDateField.h"
#include "toolkit/BVMacImage.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacTextChoiceField.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records the report of a changed row, as the table hears it.
struct ChangeRecorder : BVMacTableViewCellDelegate {
    // Counts only didChangeValueForView. The repeat and reuse tests read it to tell a reported
    // edit from one that was dropped or is still waiting for an answer.
    int changes = 0;
    // The selection is returned by reference, so the empty set has to live as long as the
    // recorder.
    QSet<BVIndexPath> none;
    bool tableViewAllowsMultipleSelections() override { return false; }
    const QSet<BVIndexPath>& allIndexPathsForSelectedRows() override { return none; }
    bool supportsLeftRightCursorMovement() override { return false; }
    void willSelectRowAtIndexPath(const BVIndexPath&) override { }
    void didSelectRowAtIndexPath(const BVIndexPath&, int32_t) override { }
    void cellDidSelectAllRows(BVMacTableViewCell*) override { }
    void didDoubleClickRowAtIndexPath(const BVIndexPath&) override { }
    void accessoryButtonTappedForRowWithIndexPath(const BVIndexPath&) override { }
    void accessoryButtonDoubleTappedForRowWithIndexPath(const BVIndexPath&) override { }
    void didAutoResizeControl(BVMacTableViewCell*, platform::View*) override { }
    void cellSchedulesCancelEditingPlaceholder(BVMacTableViewCell*) override { }
    void didChangeValueForView(BVMacTableViewCell*, QObject*) override { ++changes; }
    bool cellCanInlineInsert(BVMacTableViewCell*) override { return true; }
    void cellRequestsNextKeyViewByInsert(BVMacTableViewCell*) override { }
    void cellRequestsPreviousKeyViewByInsert(BVMacTableViewCell*) override { }
    void cellRequestsNextKeyView(BVMacTableViewCell*) override { }
    void cellRequestsPreviousKeyView(BVMacTableViewCell*) override { }
    void cellDidDeleteRow(BVMacTableViewCell*) override { }
    void cellRequestsNextCell(BVMacTableViewCell*, bool) override { }
    void cellRequestsPreviousCell(BVMacTableViewCell*, bool) override { }
    void cellRequestsNextSection(BVMacTableViewCell*, bool) override { }
    void cellRequestsPreviousSection(BVMacTableViewCell*, bool) override { }
    void cellDidMoveSelectedRowsDown(BVMacTableViewCell*) override { }
    void cellDidMoveSelectedRowsUp(BVMacTableViewCell*) override { }
    void cellDidExitRow(BVMacTableViewCell*) override { }
    void cellDidInitiateDragging(BVMacTableViewCell*) override { }
    BVMacTableViewCell*
    dragableCellForRowAtIndexPath(BVMacTableViewCell*, const BVIndexPath&) override
    {
        return nullptr;
    }
    QString dragableTextForRowAtIndexPath(BVMacTableViewCell*, const BVIndexPath&) override
    {
        return QString();
    }
    void cellDidEndDragging(BVMacTableViewCell*) override { }
    std::shared_ptr<platform::Menu> contextMenuForCell(BVMacTableViewCell*) override
    {
        return nullptr;
    }
    std::shared_ptr<platform::Menu> contextMenuForAccessoryViewOfCell(BVMacTableViewCell*) override
    {
        return nullptr;
    }
};

// Keeps just the project indexes it is told to switch to, in order. The other calls do nothing, so
// a test sees navigation and no side effects.
struct ApplicationRecorder : BVApplicationDelegate {
    QList<int64_t> projectIndexes;
    void cacheMenuItemForInsertedChecklist(const BVProject&) override { }
    void cacheMenuItemForUpdatedChecklist(const BVProject&) override { }
    void cacheMenuItemForDeletedChecklist(const BVProject&) override { }
    void reloadActiveOverview() override { }
    void switchToProjectsToolSelectingProjectAtIndex(int64_t index) override
    {
        projectIndexes << index;
    }
};

} // namespace

TEST_F(TaskRowTest, TitleCommandsInTheInsertRowBecomeTheNewTasksFields)
{
    auto cell = row(unsaved());
    ASSERT_TRUE(cell->isPlaceholderCell());
    // Each command word leaves the title and sets one control: #home the project, @Ann the
    // assignee, #! the flag, #++ priority 0 and #tom tomorrow as the due date. Only "Call Bob"
    // stays.
    typeTitle(*cell, QStringLiteral("Call Bob #home @Ann #! #++ #tom"));
    EXPECT_EQ(cell->titleView()->stringValue(), QStringLiteral("Call Bob"));
    // The field shows the name with its sign, while the task further down stores "Ann" without it.
    EXPECT_EQ(cell->assignedToNameView()->stringValue(), QStringLiteral("@Ann"));
    ASSERT_TRUE(cell->canInlineInsert());

    // The values are read into a fresh task and not the one the row was filled with, so whatever
    // it holds afterwards must have come from the row's controls. inlineEditTask returns whether
    // it changed anything.
    auto task = unsaved();
    ASSERT_TRUE(cell->inlineEditTask(*task));
    EXPECT_EQ(task->name(), QStringLiteral("Call Bob"));
    EXPECT_EQ(task->projectRef(), home->oid());
    // The assignee's category wins over the project's.
    EXPECT_EQ(task->categoryRef(), waitingForId);
    EXPECT_EQ(task->assignedToName(), QStringLiteral("Ann"));
    EXPECT_TRUE(task->flagged());
    EXPECT_EQ(task->priority(), 0);
    EXPECT_EQ(task->due(), EXDateFactory::tomorrow(EXCalendar::currentCalendar()));
    // Nothing more to copy the second time.
    EXPECT_FALSE(cell->inlineEditTask(*task));
}

TEST_F(TaskRowTest, AProjectCommandGivesANewTaskItsProjectsCategory)
{
    auto errands = BVObjectManager::newCategory();
    errands->setName(QStringLiteral("Errands"));
    ASSERT_TRUE(BVObjectManager::addCategory(*errands));
    // The category has to be stored first, because the project refers to it by the id it is given
    // here, and the project must be saved before the row looks it up.
    home->setCategoryRef(errands->oid());
    ASSERT_TRUE(BVObjectManager::saveProject(*home));

    auto cell = row(unsaved());
    // The beginning of a name is enough, in any case of letters: "#ho" finds "Home". No assignee
    // is typed, so nothing overrides the project's category.
    typeTitle(*cell, QStringLiteral("Paint the fence #ho"));
    auto task = unsaved();
    cell->inlineEditTask(*task);
    EXPECT_EQ(task->projectRef(), home->oid());
    EXPECT_EQ(task->categoryRef(), errands->oid());

    // In a stored task's row the project command leaves the category alone.
    auto stored = this->stored(QStringLiteral("Fence"));
    auto other = row(stored);
    typeTitle(*other, QStringLiteral("Fence #garden"));
    other->inlineEditTask(*stored);
    EXPECT_EQ(stored->projectRef(), garden->oid());
    EXPECT_EQ(stored->categoryRef(), toDosId);
}

TEST_F(TaskRowTest, TheAssigneeFieldStoresTheNameWithoutItsSign)
{
    // Holds what is typed into the field, the assignee the task had before, and what must be
    // stored. A lone "@" is the way to remove an assignee, and it also moves the task from Waiting
    // For to To Dos. An empty or blank field is no command, so Bob stays.
    struct Case {
        const char* typed;
        const char* before;
        const char* after; // null: no assignee
        bool movesToToDos;
    };
    const Case cases[] = {
        {"Ann", "", "Ann", false},   {"@Ann", "", "Ann", false}, {"  @Ann ", "Bob", "Ann", false},
        {"@", "Bob", nullptr, true}, {"", "Bob", "Bob", false},  {"   ", "Bob", "Bob", false},
    };
    for (const Case& c : cases) {
        auto task = stored(QStringLiteral("Call"));
        task->setAssignedToName(QString::fromUtf8(c.before));
        // Every task starts in Waiting For, so that the move to To Dos, or its absence, can be
        // seen in the category.
        task->setCategoryRef(waitingForId);
        auto cell = row(task);
        // The text is set without ending the edit, so inlineEditTask itself has to trim the blanks
        // and take off the sign: "  @Ann " is stored as "Ann".
        cell->assignedToNameView()->setStringValue(QString::fromUtf8(c.typed));
        cell->inlineEditTask(*task);
        if (c.after)
            EXPECT_EQ(task->assignedToName(), QString::fromUtf8(c.after)) << c.typed;
        else
            EXPECT_TRUE(task->assignedToName().isNull()) << c.typed;
        EXPECT_EQ(task->categoryRef(), c.movesToToDos ? toDosId : waitingForId) << c.typed;
    }
}

TEST_F(TaskRowTest, WithoutADueDateOnlyTheEmptyDueFieldShows)
{
    auto undated = row(stored(QStringLiteral("Someday maybe")));
    EXPECT_FALSE(undated->dueView()->isHidden());
    EXPECT_EQ(undated->dueView()->stringValue(), QString());
    EXPECT_TRUE(undated->repeatIndicatorView()->isHidden());
    EXPECT_TRUE(undated->reminderIndicatorView()->isHidden());
    // The date column is as wide as the longest date of the locale needs, at least 80 points.
    const double due = undated->dueColumnWidth();
    EXPECT_GE(due, 80);
    // The right edge is fixed at 800 - 18 - 12 - 20 - 80 - 20 = 650 whatever the locale. A column
    // of 80 points starts at 570, and a wider one grows to the left.
    EXPECT_EQ(undated->dueView()->frame(), QRectF(800 - 18 - 12 - 20 - 80 - 20 - due, 14, due, 18));

    // The due date alone brings out the repeat and reminder indicators. This task has neither a
    // repeat nor a reminder set, yet both controls show so that one can be chosen.
    auto dated = row(stored(QStringLiteral("Soon"), today));
    EXPECT_EQ(dated->dueView()->stringValue(), QStringLiteral("Today"));
    EXPECT_FALSE(dated->repeatIndicatorView()->isHidden());
    EXPECT_FALSE(dated->reminderIndicatorView()->isHidden());
}

TEST_F(TaskRowTest, TheArchiveRowShowsTheStatusChangeDateNotEditable)
{
    // The two dates differ on purpose: with the task due in five days, "Today" can only come from
    // the date of the status change.
    auto task = stored(QStringLiteral("Done"), today.addDays(5));
    task->setStatusChanged(today);
    auto cell = row(task, true);
    EXPECT_EQ(cell->dueView()->stringValue(), QStringLiteral("Today"));
    // The field must refuse editing, because what a person would change there is not the due date
    // that the field stands for in other rows.
    EXPECT_FALSE(cell->isActivatableField(cell->dueView()));
    EXPECT_TRUE(cell->repeatIndicatorView()->isHidden());
    EXPECT_TRUE(cell->reminderIndicatorView()->isHidden());
    // The shown date is never written back as the due date.
    EXPECT_FALSE(cell->inlineEditTask(*task));
    EXPECT_EQ(task->due(), today.addDays(5));
}

TEST_F(TaskRowTest, RowHeights)
{
    auto plain = row(stored(QStringLiteral("Short")));
    EXPECT_EQ(plain->frame().height(), 44);

    // With room to spare, the height rule leaves a fully equipped row 457 points less than its
    // content, plus what the due column needs beyond 80 points to show a date whole.
    auto assigned = stored(QStringLiteral("Call"));
    assigned->setAssignedToName(QStringLiteral("Ann"));
    auto equipped = row(assigned);
    EXPECT_GE(equipped->dueColumnWidth(), 80);
    // The extra width is rounded up to whole points. A due column of 91.3 points takes ceil(11.3)
    // = 12 more, which leaves 1000 - 457 - 12 = 531 for the title, and a column of exactly 80
    // leaves 543.
    EXPECT_EQ(equipped->titleWidthForContentWidth(1000),
              1000 - 457 - int64_t(std::ceil(equipped->dueColumnWidth() - 80)));

    auto wrapped = row(stored(QString(QStringLiteral("A long title that wraps ")).repeated(8)));
    EXPECT_GT(wrapped->frame().height(), 44);
    EXPECT_GT(wrapped->titleView()->frame().height(), 20);

    // Notes count in a general row only when every row shows them, and only when there are some.
    auto withNotes = stored(QString(QStringLiteral("Two lines ")).repeated(12));
    withNotes->setNotes(QStringLiteral("Bring the ladder"));
    // The same name with no notes: any difference in height between the two rows can then come
    // from the notes alone.
    auto noNotes = stored(withNotes->name());
    // Measured before the switch below is turned on, since it is static and changes the height of
    // every row laid out after it. The fixture's TearDown turns it off again for the next test.
    const double hidden = row(withNotes)->frame().height();
    BVMacTaskOverviewCell::setAlwaysShowNotes(true);
    auto shown = row(withNotes);
    EXPECT_GT(shown->frame().height(), hidden);
    EXPECT_FALSE(shown->descriptionView()->isHidden());
    EXPECT_EQ(shown->descriptionView()->frame().y(),
              shown->projectChoiceView()->frame().bottom() + 2);
    // With the switch on, a row without notes must stay at the height measured with it off, so no
    // blank space is kept for notes that do not exist.
    EXPECT_EQ(row(noNotes)->frame().height(), hidden);
}

TEST_F(TaskRowTest, NarrowRowsKeepTheTitleReadableAndTheDateWhole)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        // The locale decides how long the written date is, and so how wide the due column must be.
        // The object lives for one pass of the loop, so each locale is set up anew.
        ZoneAndLocale zone("Europe/Berlin", locale);
        // A long title, an assignee, a category and a date that is neither near nor short.
        auto task = stored(QStringLiteral("Reminder test for the quarterly tax return"),
                           today.addDays(-40));
        task->setAssignedToName(QStringLiteral("Annabelle"));
        for (double width : {330.0, 400.0, 480.0, 560.0, 640.0, 800.0, 1100.0}) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(int(width)));
            auto cell = row(task);
            // The row was already laid out at 800 points by the fixture. Laying it out again at
            // each width also checks that controls hidden or narrowed for one width are worked out
            // afresh for the next.
            layOut(*cell, width);
            const QRectF title = cell->titleView()->frame();
            EXPECT_GE(title.width(), BVMacTaskOverviewCell::MinimumTitleWidth);
            // The date is shown whole, or not at all.
            BVMacDateField* due = cell->dueView();
            // Measured with the field's own font and the text it really shows, plus 4 points for
            // its margins. A narrower frame would cut the date off.
            const double needed
                = QFontMetricsF(due->font()).horizontalAdvance(due->stringValue()) + 4;
            if (!due->isHidden()) {
                // Hiding the field is an accepted way out in a narrow row, but a cut date is not:
                // half a date can be read as a different one. When the field does show, the title
                // must also end before it starts.
                EXPECT_GE(due->frame().width(), needed) << qPrintable(due->stringValue());
                EXPECT_LE(title.right(), due->frame().left());
            }
            // No control at the right covers the title.
            for (platform::View* control :
                 {static_cast<platform::View*>(cell->assignedToNameView()),
                  static_cast<platform::View*>(cell->flagView()),
                  static_cast<platform::View*>(cell->repeatIndicatorView())}) {
                if (!control->isHidden()) {
                    // Hidden controls are skipped because their frames say nothing about what is
                    // on screen. The loop stops short of judging which control gives way first.
                    // The check that follows compares the width used for the row's height with the
                    // real one: had the text been measured wider than it is drawn, it could wrap
                    // onto a line the row has no height for.
                    EXPECT_LE(title.right(), control->frame().left());
                }
            }
            // The height rule measured the title at no more than the width it was given.
            EXPECT_LE(double(cell->titleWidthForContentWidth(
                          int64_t(cell->rectForContentView().width()))),
                      title.width());
        }
        // With room to spare nothing gives way.
        auto wide = row(task);
        // At 1100 points the assignee must be back at its full 100 points, so the narrowing seen
        // above is not simply how the row always looks.
        layOut(*wide, 1100);
        EXPECT_FALSE(wide->assignedToNameView()->isHidden());
        EXPECT_EQ(wide->assignedToNameView()->frame().width(), 100);
    }
}

TEST_F(TaskRowTest, ASelectedRowStandsOutFromTheRowsAroundIt)
{
    auto task = stored(QStringLiteral("Pay rent"));
    auto plain = row(task);
    auto selected = row(task);
    // Both rows show the same task at the same size, so selection is the only thing that can
    // change the colour of the spot.
    selected->setSelected(true);
    // A spot of bare background under the title.
    const QPoint spot(int(plain->frame().width()) / 2, int(plain->frame().height()) - 4);
    const QColor before = plain->grab().toImage().pixelColor(spot);
    const QColor after = selected->grab().toImage().pixelColor(spot);
    // The differences of the three channels are added up, so the sum runs from 0 to 765. The limit
    // of 60 is met, for example, by 20 in each channel, or by 60 in one.
    const int difference = std::abs(before.red() - after.red())
        + std::abs(before.green() - after.green()) + std::abs(before.blue() - after.blue());
    EXPECT_GE(difference, 60) << qPrintable(before.name()) << " " << qPrintable(after.name());
}

TEST_F(TaskRowTest, CustomRepeatWithoutADueDateStartsToday)
{
    auto task = stored(QStringLiteral("Water plants"));
    auto cell = row(task);
    ChangeRecorder table;
    cell->setDelegate(&table);
    // The row gets its editor from the factory the fixture installed, and the editor registers
    // itself as the last one made. It has to be read before another row is built, which could
    // replace it.
    FakeRepeatEditor* editor = FakeRepeatEditor::last;
    ASSERT_NE(editor, nullptr);

    // Choosing "custom" opens the editor for today and reports nothing yet.
    cell->repeatIndicatorView()->setChoiceIndex(8);
    cell->controlActionInvoked(cell->repeatIndicatorView());
    EXPECT_EQ(editor->shownFor, today);
    EXPECT_EQ(table.changes, 0);

    // Cancel puts the choice and the rule back without a report.
    editor->frequency = 1;
    editor->cancel();
    EXPECT_EQ(cell->repeatIndicatorView()->choiceIndex(), 0);
    EXPECT_EQ(editor->frequency, 0);
    EXPECT_EQ(table.changes, 0);
    // After a cancel there is nothing to write: the date the editor was opened for must not have
    // become the task's due date.
    EXPECT_FALSE(cell->inlineEditTask(*task));

    // OK dates the task today before the row reports.
    cell->repeatIndicatorView()->setChoiceIndex(8);
    cell->controlActionInvoked(cell->repeatIndicatorView());
    // The values are set on the editor and not on the row, so the checks below show that the row
    // reads the rule from the editor: frequency 1, interval 2, 4 occurrences.
    editor->frequency = 1;
    editor->interval = 2;
    editor->occurrences = 4;
    editor->choose();
    EXPECT_EQ(table.changes, 1);
    EXPECT_TRUE(cell->inlineEditTask(*task));
    // The task had no date before. A repeat needs one to count from, so accepting the rule gives
    // it the day the editor was shown for.
    EXPECT_EQ(task->due(), today);
    EXPECT_EQ(task->repeat(), 8);
    EXPECT_EQ(task->repeatFrequency(), 1);
    EXPECT_EQ(task->repeatInterval(), 2);
    EXPECT_EQ(task->repeatOccurrences(), 4);
}

TEST_F(TaskRowTest, AChoiceShowingNoItemLeavesItsFieldAlone)
{
    // A task of an archived project found by Search: the row's project list lacks it.
    garden->setStatus(2);
    ASSERT_TRUE(BVObjectManager::saveProject(*garden));
    // The project lists are cached, so the saved status reaches the row's choices only once the
    // caches are dropped. This has to come before the row is built.
    BVObjectManager::clearProjectCaches();
    auto task = addTask(QStringLiteral("Old"), 4, garden->oid());
    task->setCategoryRef(12345); // a category that is gone
    auto cell = row(task);
    // An index of -1 means that no item matches the task's value. The field is then unknown to the
    // row, not empty.
    EXPECT_EQ(cell->projectChoiceView()->choiceIndex(), -1);
    EXPECT_EQ(cell->categoryIndicatorView()->choiceIndex(), -1);
    typeTitle(*cell, QStringLiteral("Old and renamed"));
    // The edit of the name makes this return true, so the row really writes. Only then do the last
    // two checks mean something: writing the missing choices as they stand would take the task out
    // of its project and category.
    ASSERT_TRUE(cell->inlineEditTask(*task));
    EXPECT_EQ(task->name(), QStringLiteral("Old and renamed"));
    EXPECT_EQ(task->projectRef(), garden->oid());
    EXPECT_EQ(task->categoryRef(), 12345);
}

TEST_F(TaskRowTest, TheArchiveFindsAProjectCommandInItsOwnList)
{
    garden->setStatus(2);
    ASSERT_TRUE(BVObjectManager::saveProject(*garden));
    BVObjectManager::clearProjectCaches();
    auto task = addTask(QStringLiteral("Done"), 4, garden->oid());
    auto cell = row(task, true);
    // In contrast to the test above, the archive's row lists archived projects too, so Garden is
    // found and the choice has an index.
    ASSERT_GE(cell->projectChoiceView()->choiceIndex(), 0);
    // The command must be looked up in the list the archive's row shows. An index found in the
    // ordinary list, which lacks Garden, could point to a different project here.
    typeTitle(*cell, QStringLiteral("Done #home"));
    cell->inlineEditTask(*task);
    EXPECT_EQ(task->projectRef(), home->oid());
}

TEST_F(TaskRowTest, CtrlClickOnTheProjectGoesToItsRowInTheProjectsTool)
{
    ApplicationRecorder application;
    // The application keeps a plain pointer to this local object, so it has to be taken out again
    // before the test returns.
    BVApplicationDelegate::setInstance(&application);
    // Fetched before Garden is archived and the caches are dropped, so the expected index comes
    // from the same list that the first click used.
    const auto projects = BVObjectManager::projectChoiceSet();
    auto cell = row(stored(QStringLiteral("Sweep")));
    // The field's callback is called directly in place of a real Ctrl click, so only the row's
    // part of the navigation is tested.
    cell->textChoiceFieldDidSelectNavigation(cell->projectChoiceView());

    // An archived project has no row there: nothing switches.
    garden->setStatus(3);
    ASSERT_TRUE(BVObjectManager::saveProject(*garden));
    BVObjectManager::clearProjectCaches();
    auto archived = row(addTask(QStringLiteral("Old"), 5, garden->oid()), true);
    archived->textChoiceFieldDidSelectNavigation(archived->projectChoiceView());
    BVApplicationDelegate::setInstance(nullptr);

    // One entry in the list checks both halves at once: the first row switched to Home's index,
    // and the archived project added nothing.
    EXPECT_EQ(application.projectIndexes,
              QList<int64_t> {projects->indexForItemWithValue(QString::number(home->oid()))});
}

TEST_F(TaskRowTest, AReusedRowDropsAHalfTypedTitle)
{
    // A real window is needed, because the title gets a live editor only when it can become the
    // first responder.
    platform::Window window(QSizeF(800, 200));
    auto first = stored(QStringLiteral("First"));
    auto* cell = new BVMacGeneralTaskOverviewCell(BVIndexPath(0, 0), true, false);
    window.contentView()->addSubview(cell);
    cell->configureWithTask(first);
    layOut(*cell);
    ChangeRecorder table;
    cell->setDelegate(&table);
    cell->activateField(cell->titleView());
    ASSERT_TRUE(window.makeFirstResponder(cell->titleView()));
    ASSERT_NE(cell->titleView()->currentEditor(), nullptr);
    // The text is changed while the editor is open and the edit is never ended, which is the state
    // a row is in when the list scrolls it away under a person's typing.
    cell->titleView()->setStringValue(QStringLiteral("Half typ"));

    // Reuse has to close the editor without committing it. A commit here would report a change and
    // could put the first task's half-typed name into whichever task the row shows next.
    cell->prepareForReuse();
    EXPECT_EQ(cell->titleView()->currentEditor(), nullptr);
    EXPECT_EQ(table.changes, 0);
    auto second = stored(QStringLiteral("Second"));
    cell->configureWithTask(second);
    EXPECT_EQ(cell->titleView()->stringValue(), QStringLiteral("Second"));
    // Returns false because the row now holds exactly what the second task holds, with nothing
    // left over from the edit before.
    EXPECT_FALSE(cell->inlineEditTask(*second));
}

TEST_F(TaskRowTest, RowKindsHideTheirControls)
{
    auto task = stored(QStringLiteral("Note"), today);
    task->setNotes(QStringLiteral("Some notes"));
    auto general = row(task);
    EXPECT_FALSE(general->projectChoiceView()->isHidden());
    // The task has notes, but a general row keeps them hidden while the switch for all rows is
    // off. The project row below shows the same notes without that switch.
    EXPECT_TRUE(general->descriptionView()->isHidden());
    auto project = row<BVMacProjectTaskOverviewCell>(task);
    EXPECT_TRUE(project->projectChoiceView()->isHidden());
    EXPECT_FALSE(project->descriptionView()->isHidden());
    // The row is asked for with archived projects, and the scratch kind must refuse: it shows no
    // project at all.
    auto scratch = row<BVMacScratchTaskOverviewCell>(task, true);
    EXPECT_FALSE(scratch->showArchivedProjects());
    for (platform::View* view : std::initializer_list<platform::View*> {
             scratch->projectChoiceView(), scratch->categoryIndicatorView(), scratch->flagView(),
             scratch->dueView(), scratch->repeatIndicatorView(), scratch->reminderIndicatorView(),
             scratch->priorityView(), scratch->assignedToNameView()})
        EXPECT_TRUE(view->isHidden()) << view->metaObject()->className();
    EXPECT_FALSE(scratch->descriptionView()->isHidden());
    // The icon's centre is at (13 + 12, 10 + 12) = (25, 22).
    EXPECT_EQ(scratch->statusView()->frame(), QRectF(13, 10, 24, 24));
    // Reuse gives the kind its flags again.
    scratch->prepareForReuse();
    scratch->configureWithTask(task);
    layOut(*scratch);
    EXPECT_TRUE(scratch->dueView()->isHidden());
    EXPECT_FALSE(scratch->descriptionView()->isHidden());
}

TEST_F(TaskRowTest, RowsWithoutDateAndPriorityKeepThemAndTakeTitleCommandsOnEdit)
{
    // A note and the scratch row show neither, nor (the note without the sidebar strip) the
    // flag; an edit there must not clear them, and a typed command must still reach the task.
    struct Case {
        const char* typed;
        int64_t priority;
        bool dueTomorrow;
        bool flagged;
    };
    const Case cases[] = {{"Renamed", 3, false, false},
                          {"Renamed #++ #tom", 0, true, false},
                          {"Renamed #!", 3, false, true}};
    const QDateTime tomorrow = EXDateFactory::tomorrow(EXCalendar::currentCalendar());
    // Works on the base class, so both row kinds go through exactly the same checks, and the kind
    // is only named in the messages.
    const auto check = [&](BVMacTaskOverviewCell& cell, BVTask& task, const Case& c,
                           const char* kind) {
        typeTitle(cell, QString::fromUtf8(c.typed));
        // Returns true in every case because the name changes, even when no command is typed.
        EXPECT_TRUE(cell.inlineEditTask(task)) << kind << " " << c.typed;
        EXPECT_EQ(task.name(), QStringLiteral("Renamed")) << kind << " " << c.typed;
        EXPECT_EQ(task.priority(), c.priority) << kind << " " << c.typed;
        EXPECT_EQ(task.due(), c.dueTomorrow ? tomorrow : today) << kind << " " << c.typed;
        EXPECT_EQ(task.flagged(), c.flagged) << kind << " " << c.typed;
        // Nothing more to copy the second time.
        EXPECT_FALSE(cell.inlineEditTask(task)) << kind << " " << c.typed;
    };
    for (const Case& c : cases) {
        // New tasks for each case, since the check writes into the task and the next case expects
        // the starting values.
        auto note = stored(QStringLiteral("Note"), today);
        note->setPriority(3);
        check(*row<BVMacOrganizeTaskOverviewCell>(note), *note, c, "note");
        auto scratch = stored(QStringLiteral("Scratch"), today);
        scratch->setPriority(3);
        check(*row<BVMacScratchTaskOverviewCell>(scratch), *scratch, c, "scratch");
    }
}

TEST_F(TaskRowTest, CommandKeysAreLoggedAndPassOn)
{
    // The capture has to exist before the key is sent, or the line it looks for would already have
    // gone by.
    LogCapture log;
    auto cell = row(stored(QStringLiteral("Key")));
    // False means that the row did not use the key, so others can still act on it.
    EXPECT_FALSE(cell->interpretCommandKey(u'k'));
    EXPECT_TRUE(log.contains(QStringLiteral("COMMAND KEY: k")));
}

TEST_F(TaskRowTest, TheInsertRowIsMarkedWithADashedBoxAndRowsCarryTheirRule)
{
    auto cell = row(unsaved());
    // The colours are chosen by the test to be unlike the white ground, so a matching pixel can
    // only come from the rule or the marker.
    cell->setAccessoryLineColor(QColor(200, 0, 0));
    cell->setInsertSubjectBackgroundColor(QColor(250, 240, 200));
    QImage image(cell->frame().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The braces end the painter before the pixels are read. Unlike drawRect on its own,
        // QWidget::render also paints the child widgets.
        cell->render(&painter);
    }
    // The rule runs down the whole row at x 51.
    EXPECT_EQ(image.pixelColor(51, 1), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(51, 40), QColor(200, 0, 0));
    // Checks the pixel just to the right, so the rule is exactly as wide as its place at x 51
    // allows and does not spread towards the title.
    EXPECT_NE(image.pixelColor(52, 1), QColor(200, 0, 0));

    // The marker surrounds the title two points lower, its top edge dashed.
    const QRectF title
        = cell->titleView()->frame().translated(cell->contentView()->frame().topLeft());
    // The title's frame is in the content view's coordinates, so it was shifted by that view's
    // origin to match the picture of the whole row.
    const QColor border = cell->insertSubjectBorderColor();
    const int top = int(title.y() + 2);
    int inked = 0, gaps = 0;
    // The first and last 8 points are left out to keep the count on the straight part of the top
    // edge, away from the corners.
    for (int x = int(title.x()) + 8; x < int(title.right()) - 8; ++x) {
        const QColor c = image.pixelColor(x, top);
        // A pixel counts as ink when its three channel differences add up to less than 40. This
        // leaves some room for edges blended with the ground.
        if (qAbs(c.red() - border.red()) + qAbs(c.green() - border.green())
                + qAbs(c.blue() - border.blue())
            < 40)
            ++inked;
        else
            ++gaps;
    }
    EXPECT_GT(inked, 0);
    // A solid line has no gaps and fails at once. A dashed one passes when, for example, 300 inked
    // pixels come with more than 100 gaps. The check before it keeps a missing border from passing
    // as one long gap.
    EXPECT_GT(gaps, inked / 3) << "the border is drawn solid";
    // Inside, the marker's fill.
    EXPECT_EQ(image.pixelColor(int(title.center().x()), int(title.bottom()) - 1),
              cell->insertSubjectBackgroundColor());

    // A stored task's row has no marker.
    auto plain = row(stored(QStringLiteral("Stored")));
    // The stored row is given the same fill colour, so it stays unmarked because of its task and
    // not because it was never told a colour.
    plain->setInsertSubjectBackgroundColor(QColor(250, 240, 200));
    QImage other(plain->frame().size().toSize(), QImage::Format_ARGB32);
    other.fill(Qt::white);
    {
        QPainter painter(&other);
        plain->render(&painter);
    }
    EXPECT_NE(other.pixelColor(int(title.center().x()), int(title.bottom()) - 1),
              cell->insertSubjectBackgroundColor());
}

TEST_F(TaskRowTest, TheStatusButtonShowsTheTasksOwnStatus)
{
    // One image per status, at the row's left; an open task's blue tick beside it is its To Do
    // category's icon, not its status.
    const struct {
        int64_t status;
        const char* image;
    } cases[] = {{-1, "StatusControlScratch"}, {0, "StatusInboxSmall"},
                 {1, "StatusSomedaySmall"},    {2, "StatusActionableSmall"},
                 {3, "StatusInProgressSmall"}, {4, "StatusCompletedSmall"},
                 {5, "StatusCancelledSmall"},  {6, "StatusTrashSmall"}};
    auto task = stored(QStringLiteral("Status"));
    auto cell = row(task);
    for (const auto& c : cases) {
        task->setStatus(c.status);
        // The same row is filled again for each status, so each image also has to replace the one
        // before it.
        cell->configureWithTask(task);
        const auto expected = std::dynamic_pointer_cast<BVMacImage>(
            BVImageManager::instance()->imageWithIdentifier(QLatin1String(c.image)));
        ASSERT_TRUE(expected) << c.image;
        // The images are compared by their representations, which tells whether both come from the
        // same source without drawing either of them.
        EXPECT_EQ(cell->statusView()->image().representations(),
                  expected->macImage().representations())
            << c.image;
        EXPECT_NE(cell->statusView()->image().representations(),
                  cell->categoryIndicatorView()->image().representations())
            << c.image;
    }
}

namespace {

// What a row's rarely shown controls show, where, and in which stacking order.
struct RowControls {
    // The hidden flags, frames and stacking positions run in parallel, in the order of the array
    // in the constructor. The rest are the values the controls hold.
    std::vector<bool> hidden;
    std::vector<QRectF> frames;
    QStringList texts;
    int64_t repeat = 0;
    QDateTime reminder, reminderDay;
    QVariant project;
    std::vector<qsizetype> stacking;

    explicit RowControls(const BVMacTaskOverviewCell& cell)
    {
        // Calling the accessors is what builds controls that do not exist yet, so constructing
        // this object has an effect on the row. The array asks for all six before the loop reads
        // the first position, because a control built halfway through could shift the positions
        // already taken.
        const platform::View* controls[] = {
            cell.repeatIndicatorView(), cell.reminderIndicatorView(), cell.projectChoiceView(),
            cell.assignedToNameView(), cell.indicatorNotesView(), cell.descriptionView()};
        for (const platform::View* view : controls) {
            hidden.push_back(view->isHidden());
            frames.push_back(view->frame());
            // The place among the content view's children is the stacking order, so a control
            // built late must be inserted where it belongs and not simply added on top.
            stacking.push_back(cell.contentView()->subviews().indexOf(view));
        }
        texts << cell.projectChoiceView()->stringValue()
              << cell.assignedToNameView()->stringValue() << cell.descriptionView()->stringValue();
        repeat = cell.repeatIndicatorView()->choiceIndex();
        reminder = cell.reminderIndicatorView()->timeValue();
        reminderDay = cell.reminderIndicatorView()->datePart();
        project = cell.projectChoiceView()->choiceValue();
    }
    bool operator==(const RowControls&) const = default;
};

// The fields a row writes back into a task.
QStringList writtenFields(const BVTask& task)
{
    // Everything becomes text so that two tasks can be compared as one list, and a failure prints
    // the fields that differ.
    return {task.name(), task.due().toString(Qt::ISODate), QString::number(task.repeat()),
            task.reminder().toString(Qt::ISODate), QString::number(task.projectRef()),
            QString::number(task.categoryRef()), QString::number(task.priority()),
            QString::number(task.flagged()), task.assignedToName(), task.notes()};
}

} // namespace

TEST_F(TaskRowTest, ControlsBuiltWhenFirstNeededMatchThoseBuiltWithTheRow)
{
    // Rows build their rarely shown controls when first needed. Asked for after the row was
    // filled, or after it was laid out, each control must be as it would have been had it been
    // built with the row: shown or hidden, placed, holding its value, stacked in its place; and
    // the row must write the same fields into a task.
    auto full = stored(QStringLiteral("Call Ann about the roof"), today);
    // Every field that has a rarely shown control gets a value, so a control built late has
    // something to lose if the row fails to fill it.
    full->setNotes(QStringLiteral("Ask for the price"));
    full->setAssignedToName(QStringLiteral("Ann"));
    full->setRepeat(2);
    full->setReminder(today.addSecs(9 * 3600));
    full->setFlagged(true);
    auto withNotes = stored(QStringLiteral("Read the manual"));
    withNotes->setNotes(QStringLiteral("Chapter 3"));
    auto inGarden = addTask(QStringLiteral("Plant tulips"), 2, garden->oid());
    const struct {
        const char* name;
        std::shared_ptr<BVTask> task;
    } tasks[] = {{"a plain task", stored(QStringLiteral("Fix the bike"))},
                 {"a task with every field", full},
                 {"notes only", withNotes},
                 {"another project", inGarden},
                 {"the insert row", unsaved()}};
    // The three moments at which the controls are first asked for: before the row has a task,
    // between filling and layout, and after both.
    enum class Asked { WithTheRow, AfterFilling, AfterLayout };
    const auto make = [](int kind, bool archive) -> std::unique_ptr<BVMacTaskOverviewCell> {
        switch (kind) {
        case 0:
            // The return type is spelled out on the lambda because the branches return pointers to
            // three different classes.
            return std::make_unique<BVMacGeneralTaskOverviewCell>(BVIndexPath(0, 0), true, archive);
        case 1:
            return std::make_unique<BVMacProjectTaskOverviewCell>(BVIndexPath(0, 0), true, archive);
        default:
            return std::make_unique<BVMacOrganizeTaskOverviewCell>(BVIndexPath(0, 0), true, archive);
        }
    };
    for (const auto& t : tasks)
        for (int kind = 0; kind < 3; ++kind)
            for (bool archive : {false, true})
                for (bool alwaysNotes : {false, true}) {
                    SCOPED_TRACE(testing::Message() << t.name << ", kind " << kind
                                                    << (archive ? ", archive" : "")
                                                    << (alwaysNotes ? ", all notes" : ""));
                    // Set before the row is built, since the switch affects whether the notes show
                    // and how high the row becomes.
                    BVMacTaskOverviewCell::setAlwaysShowNotes(alwaysNotes);
                    std::optional<RowControls> reference;
                    std::optional<QStringList> referenceWritten;
                    for (Asked asked : {Asked::WithTheRow, Asked::AfterFilling, Asked::AfterLayout}) {
                        auto cell = make(kind, archive);
                        cell->setShowStatusChanged(archive);
                        // The temporary is thrown away at once. It is made only because reading
                        // the controls builds them, here before the task is known.
                        if (asked == Asked::WithTheRow)
                            RowControls {*cell};
                        cell->configureWithTask(t.task);
                        if (asked == Asked::AfterFilling)
                            RowControls {*cell};
                        layOut(*cell);
                        // For the last of the three moments this is the first request, after
                        // filling and layout, and it also takes the values to compare.
                        const RowControls now(*cell);
                        // A blank task with a priority set by hand receives the row's fields. A
                        // row kind that shows no priority must leave it alone, whenever its
                        // controls were built.
                        BVTask written;
                        written.setPriority(4);
                        cell->inlineEditTask(written);
                        // The first pass, with the controls built along with the row, sets the
                        // standard for this combination. The two later passes are compared with
                        // it.
                        if (!reference) {
                            reference = now;
                            referenceWritten = writtenFields(written);
                            continue;
                        }
                        EXPECT_TRUE(now == *reference) << "asked " << int(asked);
                        EXPECT_EQ(writtenFields(written), *referenceWritten) << int(asked);
                    }
                }
}

namespace {

// A list's row 800 points wide with its status icon, shown alone in a window of its size.
struct ShownRow {
    // The row is filled and laid out before the window shows, in the same steps as the fixture's
    // layOut, which is protected and cannot be called from here. The window matters because a
    // widget counts as visible only when everything above it is shown.
    explicit ShownRow(const std::shared_ptr<BVTask>& task) : window(QSizeF(800, 60))
    {
        cell = new BVMacGeneralTaskOverviewCell(BVIndexPath(0, 0), true, false);
        window.contentView()->addSubview(cell);
        cell->configureWithTask(task);
        cell->setFrame(QRectF(QPointF(0, 0), cell->sizeForCellWidth(800, 44, false)));
        cell->setNeedsApplyLayout();
        window.show();
    }
    QImage picture() const { return cell->grab().toImage(); }
    // Where a control is, in the row.
    QPointF centreOf(const platform::View* control) const
    {
        // A control's frame is relative to the content view, while clicks are given in the row's
        // coordinates, so the rectangle is converted first.
        return cell->contentView()->convertRectToView(control->frame(), cell).center();
    }
    void click(const QPointF& at) const { clickAt(cell, at); }
    platform::Window window;
    BVMacGeneralTaskOverviewCell* cell = nullptr;
};

} // namespace

// A list's row draws its status icon and its controls itself until a person turns to it: pixel
// for pixel what the shown widgets paint, whatever the task shows, and again once it is given
// another task.
TEST_F(TaskRowTest, ARowDrawsItsControlsAsTheyPaintThemselves)
{
    struct Case {
        const char* name;
        // Changes the stored task before any row is made from it. All cases start due today, and
        // those that need another date set it here.
        std::function<void(BVTask&)> fill;
        bool selected;
    };
    const QDateTime due = today;
    const Case cases[] = {
        {"plain", [](BVTask&) {}, false},
        {"done", [](BVTask& t) { t.setStatus(4); }, false},
        {"overdue and flagged",
         [&](BVTask& t) {
             t.setDue(due.addDays(-2));
             t.setFlagged(true);
         },
         false},
        {"due in three days", [&](BVTask& t) { t.setDue(due.addDays(3)); }, false},
        {"no date, urgent", [](BVTask& t) {
             t.setDue(QDateTime());
             t.setPriority(0);
         }, false},
        {"repeating, with a reminder",
         [&](BVTask& t) {
             t.setRepeat(1);
             t.setReminder(due.addSecs(9 * 3600));
         },
         false},
        {"notes and an assignee",
         [](BVTask& t) {
             t.setNotes(QStringLiteral("Bring the receipts"));
             t.setAssignedToName(QStringLiteral("Ann"));
         },
         false},
        {"long title",
         [](BVTask& t) {
             t.setName(QStringLiteral("A title far too long for one line of the list, so that it "
                                      "wraps onto a second line and makes the row taller than most"));
         },
         false},
        {"selected", [](BVTask& t) { t.setFlagged(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name), due);
        c.fill(*task);
        ShownRow drawn(task);
        ShownRow shown(task);
        // One row is made to show its widgets while the other is left to draw itself, and both
        // have the same task and size, so any difference in the pictures lies in the drawing.
        shown.cell->showControls();
        drawn.cell->setSelected(c.selected);
        shown.cell->setSelected(c.selected);
        // Selecting a row shows them; a selected row's look is compared with one selected
        // without showing them.
        EXPECT_EQ(drawn.cell->controlsShown(), c.selected);
        ShownRow still(task);
        // Naming the base class skips the task row's own setSelected, which would show the
        // controls. This gives a row that looks selected but still draws everything itself.
        still.cell->BVMacTableViewCell::setSelected(c.selected);
        ASSERT_FALSE(still.cell->controlsShown());
        // Nothing of it is a widget of its own while drawn.
        EXPECT_TRUE(still.cell->contentView()->isHidden());
        EXPECT_TRUE(still.cell->statusView()->isHidden());
        // The icon has to count as present although its widget is hidden, because the content view
        // must have the same frame in both rows, as checked below.
        EXPECT_TRUE(still.cell->hasVisibleAccessoryView());
        EXPECT_TRUE(shown.cell->titleView()->isVisible());
        EXPECT_TRUE(shown.cell->statusView()->isVisible());
        EXPECT_EQ(still.cell->contentView()->frame(), shown.cell->contentView()->frame());
        const QImage picture = still.picture();
        EXPECT_TRUE(picture == shown.picture());
        // Not the bare row: the status icon and the title are in it.
        ShownRow bare(stored(QString(), due));
        // An empty name and a status outside the range from -1 to 6 give a row without title and
        // icon. Were the two compared pictures equally empty, they would match each other but also
        // this one.
        bare.cell->setStatus(-2);
        bare.cell->BVMacTableViewCell::setSelected(c.selected);
        EXPECT_FALSE(picture == bare.picture());

        // Another task: drawn as the shown controls show it.
        const auto other = stored(QStringLiteral("Another task"), today.addDays(1));
        // The new status always differs from the old one: 2 becomes 3, and anything else becomes
        // 2. With the flag turned over and another date, a stale drawing cannot pass.
        other->setStatus(task->status() == 2 ? 3 : 2);
        other->setFlagged(!task->flagged());
        still.cell->configureWithTask(other);
        shown.cell->configureWithTask(other);
        // The new task may need another height, as after the title that wraps, so both rows are
        // laid out again before their pictures are compared.
        layOut(*still.cell);
        layOut(*shown.cell);
        EXPECT_TRUE(still.picture() == shown.picture());
        EXPECT_FALSE(still.picture() == picture);
    }
}

// A drawn row has no date field until a person turns to it; built then, the field is where the
// keyboard goes from the title, as in a row built with its controls.
TEST_F(TaskRowTest, TheKeyboardGoesFromTheTitleToTheDateOnceADrawnRowShowsItsControls)
{
    ShownRow drawn(stored(QStringLiteral("Drawn"), today));
    ASSERT_FALSE(drawn.cell->controlsShown());
    drawn.cell->showControls();
    const platform::View* due = drawn.cell->dueView();
    EXPECT_TRUE(due->isVisible());
    // A field built late must be linked into the keyboard order at that moment, or Tab from the
    // title would pass over it.
    EXPECT_EQ(drawn.cell->titleView()->nextKeyView(), due);
    // The field is also placed when it is built: y 14 in the row, the same as in a row that was
    // laid out with it.
    EXPECT_EQ(drawn.cell->contentView()->convertRectToView(due->frame(), drawn.cell).topLeft().y(),
              14);
}

// A press on a row whose controls do not show yet goes to the control under it, as it would had
// they shown; then they show.
TEST_F(TaskRowTest, APressOnADrawnRowGoesToTheControlUnderIt)
{
    struct Case {
        const char* name;
        // Gives the point to press, measured on the row whose controls are shown. The drawn row is
        // not asked, because asking it for a control could build that control before the press.
        std::function<QPointF(const ShownRow&)> at;
        QStringList log;
        int64_t flagIndex;
    };
    const QString row = QStringLiteral("select (0,0) mode 0");
    // The log is what the table must hear, in order. The icon first selects the row and then
    // reports the accessory, while the flag reports a change without selecting and moves from
    // index 0 to 1. The other places only select the row.
    const Case cases[] = {
        {"status icon", [](const ShownRow&) { return QPointF(25, 22); },
         {row, QStringLiteral("accessory (0,0)")}, 0},
        {"title", [](const ShownRow& r) { return r.centreOf(r.cell->titleView()); }, {row}, 0},
        {"row itself", [](const ShownRow&) { return QPointF(4, 40); }, {row}, 0},
        {"flag", [](const ShownRow& r) { return r.centreOf(r.cell->flagView()); },
         {QStringLiteral("changed ")}, 1},
        {"due date", [](const ShownRow& r) { return r.centreOf(r.cell->dueView()); }, {row}, 0},
        {"category", [](const ShownRow& r) { return r.centreOf(r.cell->categoryOverlayView()); },
         {row}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name), today);
        ShownRow drawn(task);
        ShownRow shown(task);
        shown.cell->showControls();
        expectAPressGoesWhereItWouldHadTheyShown(drawn.cell, shown.cell, c.at(shown), c.log,
                                                 c.flagIndex);
    }
}

// What shows a row's controls: the pointer over it, a press (above), selecting it, the
// keyboard, an edit of its title. Showing them changes nothing of the picture.
TEST_F(TaskRowTest, ARowShowsItsControlsWhenAPersonTurnsToIt)
{
    struct Case {
        const char* name;
        // The first function turns to the row and the second undoes what is visible of it, so that
        // the pictures before and after can be compared.
        std::function<void(ShownRow&)> turn;
        std::function<void(ShownRow&)> back;
    };
    const auto nothing = [](ShownRow&) {};
    const Case cases[] = {
        {"pointer",
         [](ShownRow& r) {
             const QPointF at(300, 20);
             // The event is sent straight to the row, so the test does not depend on where the
             // real pointer is.
             QEnterEvent enter(at, at, r.cell->mapToGlobal(at));
             QApplication::sendEvent(r.cell, &enter);
         },
         nothing},
        {"selected", [](ShownRow& r) { r.cell->setSelected(true); },
         [](ShownRow& r) { r.cell->setSelected(false); }},
        {"keyboard", [](ShownRow& r) { r.window.makeFirstResponder(r.cell); },
         [](ShownRow& r) { r.window.makeFirstResponder(nullptr); }},
        {"title edited", [](ShownRow& r) { r.cell->activateField(r.cell->titleView()); },
         [](ShownRow& r) {
             r.cell->deactivateField(r.cell->titleView());
             r.window.makeFirstResponder(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name), today.addDays(-2));
        task->setFlagged(true);
        ShownRow shown(task);
        // Taken while the row still draws itself. The check that follows also makes sure that
        // taking a picture does not bring out the controls.
        const QImage before = shown.picture();
        ASSERT_FALSE(shown.cell->controlsShown());
        c.turn(shown);
        EXPECT_TRUE(shown.cell->controlsShown());
        EXPECT_TRUE(shown.cell->titleView()->isVisible());
        EXPECT_TRUE(shown.cell->statusView()->isVisible());
        EXPECT_TRUE(shown.cell->flagView()->isVisible());
        EXPECT_TRUE(shown.cell->dueView()->isVisible());
        // Selection, keyboard focus and an open editor change the look by themselves. They have to
        // be gone before the comparison, which is about the controls alone.
        c.back(shown);
        EXPECT_TRUE(shown.picture() == before);
    }
}
