// Task rows over a small database: the built-in objects, projects "Home" and "Garden" (Garden
// archived once a test asks), the application's colours and images, and rows made 800 points
// wide the way the table makes them.
#pragma once

#include "ObjectManagerFixture.h"
#include "RecordingCellDelegate.h"

#include "platform/ClickCounter.h"
#include "screens/BVMacGeneralTaskOverviewCell.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacImageManager.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacTextField.h"
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>

#include <memory>

// The custom repeat editor as the row sees it: it remembers where it was shown and answers by
// hand.
class FakeRepeatEditor : public BVCustomRepeatPopover {
public:
    static inline FakeRepeatEditor* last = nullptr;
    FakeRepeatEditor() { last = this; }
    ~FakeRepeatEditor() override
    {
        if (last == this)
            last = nullptr;
    }
    int64_t repeatFrequency() const override { return frequency; }
    void setRepeatFrequency(int64_t value) override { frequency = value; }
    int64_t repeatInterval() const override { return interval; }
    void setRepeatInterval(int64_t value) override { interval = value; }
    int64_t repeatOccurrences() const override { return occurrences; }
    void setRepeatOccurrences(int64_t value) override { occurrences = value; }
    void showCustomRepeatPopoverRelativeToRect(QRectF, QObject*, const QDateTime& date) override
    {
        shownFor = date;
    }
    void choose() { delegate()->customRepeatControllerDidChooseRepeat(*this); }
    void cancel() { delegate()->customRepeatControllerDidCancelRepeat(*this); }

    int64_t frequency = 0, interval = 0, occurrences = 0;
    QDateTime shownFor;
};

class TaskRowTest : public ObjectManagerTest {
protected:
    void SetUp() override
    {
        ObjectManagerTest::SetUp();
        BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>());
        BVImageManager::setInstance(std::make_shared<BVMacImageManager>());
        BVCustomRepeatPopover::setFactory([] { return std::make_unique<FakeRepeatEditor>(); });
        home = addProject(QStringLiteral("Home"));
        garden = addProject(QStringLiteral("Garden"));
        today = EXDateFactory::today(EXCalendar::currentCalendar());
    }
    void TearDown() override
    {
        BVMacTaskOverviewCell::setAlwaysShowNotes(false);
        BVCustomRepeatPopover::setFactory({});
        BVImageManager::setInstance(nullptr);
        BVColorManager::setInstance(nullptr);
        ObjectManagerTest::TearDown();
    }

    // A stored task of the Home project.
    std::shared_ptr<BVTask> stored(const QString& name, const QDateTime& due = QDateTime())
    {
        return addTask(name, 2, home->oid(), due);
    }
    // The insert row's unsaved task.
    static std::shared_ptr<BVTask> unsaved()
    {
        auto task = BVObjectManager::newTask();
        task->setName(QString(QLatin1String("")));
        return task;
    }
    // A row of the kind, filled with the task and laid out 800 points wide at its height.
    template<class Cell = BVMacGeneralTaskOverviewCell>
    std::unique_ptr<Cell> row(const std::shared_ptr<BVTask>& task, bool archive = false)
    {
        auto cell = std::make_unique<Cell>(BVIndexPath(0, 0), true, archive);
        cell->setShowStatusChanged(archive);
        cell->configureWithTask(task);
        layOut(*cell);
        return cell;
    }
    static void layOut(BVMacTableViewCell& cell, double width = 800)
    {
        cell.setFrame(QRectF(QPointF(0, 0), cell.sizeForCellWidth(width, 44, false)));
        cell.setNeedsApplyLayout();
    }
    // Ends a typed title the way Return does: the row's controls take the commands.
    static void typeTitle(BVMacTaskOverviewCell& cell, const QString& text)
    {
        cell.titleView()->setStringValue(text);
        cell.didEditTextInField(cell.titleView());
    }

    std::shared_ptr<BVProject> home, garden;
    QDateTime today;
};

// A left press and release at `at` (in `row`) sent to the widget there, as a pointer that comes
// to it without moving over the row first (a list or board scrolled under it).
inline void clickAt(QWidget* row, const QPointF& at)
{
    // A click of its own, not the second of a double click.
    platform::ClickCounter::reset();
    QWidget* target = row->childAt(at.toPoint());
    target = target ? target : row;
    const QPointF local = target->mapFrom(row, at);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A click at `at` on a row whose controls are drawn and on the same row with them shown: both
// tell their table the same, `log`, the flag ends at `flagIndex` in both, and the drawn row's
// controls show.
inline void expectAPressGoesWhereItWouldHadTheyShown(BVMacTaskOverviewCell* drawn,
                                                     BVMacTaskOverviewCell* shown,
                                                     const QPointF& at, const QStringList& log,
                                                     int64_t flagIndex)
{
    RecordingCellDelegate drawnTable;
    RecordingCellDelegate shownTable;
    drawn->setDelegate(&drawnTable);
    shown->setDelegate(&shownTable);
    ASSERT_FALSE(drawn->controlsShown());
    clickAt(drawn, at);
    clickAt(shown, at);
    EXPECT_EQ(shownTable.log, log);
    EXPECT_EQ(drawnTable.log, shownTable.log);
    EXPECT_EQ(drawn->flagView()->toggleIndex(), flagIndex);
    EXPECT_EQ(shown->flagView()->toggleIndex(), flagIndex);
    EXPECT_TRUE(drawn->controlsShown());
    EXPECT_TRUE(drawn->titleView()->isVisible());
    drawn->setDelegate(nullptr);
    shown->setDelegate(nullptr);
}
