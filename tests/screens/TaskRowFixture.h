// Task rows over a small database: the built-in objects, projects "Home" and "Garden" (Garden
// archived once a test asks), the application's colours and images, and rows made 800 points
// wide the way the table makes them.
#pragma once

#include "ObjectManagerFixture.h"

#include "screens/BVMacGeneralTaskOverviewCell.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacImageManager.h"
#include "toolkit/BVMacTextField.h"
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QDateTime>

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
