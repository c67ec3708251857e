// Each tool's look: which row kind and colours its delegate gives, and the geometry of the
// navigation rows, the task-list header and the checklist row.
#include "TaskRowFixture.h"

#include "screens/BVMacArchivedTasksOverviewDelegate.h"
#include "screens/BVMacChecklistCell.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacNavigationCell.h"
#include "screens/BVMacNavigationHeaderView.h"
#include "screens/BVMacScratchTasksOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"
#include "screens/BVMacTasksByProjectOverviewDelegate.h"
#include "screens/BVMacTasksOverviewHeaderView.h"
#include "toolkit/BVMacBadgeLabel.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacTextChoiceField.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The view drawn alone, one device pixel per point.
QImage render(platform::View& view)
{
    QImage image(view.frame().size().toSize(), QImage::Format_ARGB32);
    // QImage leaves a new image's pixels uninitialised, so the fill is what lets alpha 0 mean that
    // drawRect painted nothing there. The header test relies on this at x 64 and in row 23.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.drawRect(painter, view.bounds());
    return image;
}

} // namespace

using TaskListLookTest = TaskRowTest;

TEST_F(TaskListLookTest, EachDelegateGivesItsRowKindAndColours)
{
    // One line per tool. The class name is compared as text with the row's meta-object, so a
    // subclass or a sibling row kind fails where a cast to the common base would pass.
    struct Case {
        std::shared_ptr<BVMacTasksOverviewDelegate> delegate;
        const char* cellClass;
        bool archivedProjects;
        const char* background;
        const char* separator;
    };
    const Case cases[] = {
        {std::make_shared<BVMacTasksOverviewDelegate>(), "BVMacGeneralTaskOverviewCell", false,
         "TasksCellBackground", "TasksRowSeparator"},
        {std::make_shared<BVMacMoreTasksOverviewDelegate>(), "BVMacGeneralTaskOverviewCell", false,
         "TasksCellBackground", "TasksRowSeparator"},
        {std::make_shared<BVMacTasksByProjectOverviewDelegate>(), "BVMacProjectTaskOverviewCell",
         false, "TasksCellBackground", "TasksRowSeparator"},
        {std::make_shared<BVMacScratchTasksOverviewDelegate>(), "BVMacScratchTaskOverviewCell",
         false, "TasksScratchCellBackground", "TasksScratchRowSeparator"},
        {std::make_shared<BVMacArchivedTasksOverviewDelegate>(), "BVMacGeneralTaskOverviewCell",
         true, "TasksCellBackground", "TasksRowSeparator"},
    };
    for (const Case& c : cases) {
        BVMacOverviewDelegate& d = *c.delegate;
        // The ordinary row and the insert row must be of the same kind, so both go through the
        // same checks. The delegate returns plain pointers and each pass takes ownership of its
        // row.
        for (auto made : {d.overviewCellForIndexPath(BVIndexPath(0, 1)),
                          d.overviewInsertCellForIndexPath(BVIndexPath(0, 2))}) {
            std::unique_ptr<BVMacTableViewCell> cell(made);
            auto* row = qobject_cast<BVMacTaskOverviewCell*>(cell.get());
            ASSERT_NE(row, nullptr) << c.cellClass;
            EXPECT_STREQ(row->metaObject()->className(), c.cellClass);
            EXPECT_TRUE(row->statusAccessoryShown()) << c.cellClass;
            EXPECT_EQ(row->showArchivedProjects(), c.archivedProjects) << c.cellClass;
            // The list of projects has to agree with the archive flag: a row that shows archived
            // projects offers all of them, and the other kinds offer the ordinary list. A mismatch
            // would leave an archived task's project without an item to show.
            EXPECT_EQ(row->projectChoiceView()->choiceSet(),
                      c.archivedProjects ? BVObjectManager::allProjectsChoiceSet()
                                         : BVObjectManager::projectChoiceSet());
        }
        EXPECT_EQ(d.overviewBackgroundColor()->identifier(), QLatin1String(c.background));
        EXPECT_EQ(d.overviewRowSeparatorColor()->identifier(), QLatin1String(c.separator));
        EXPECT_EQ(d.navigationBackgroundColor()->identifier(),
                  QStringLiteral("ProjectsCellBackground"));
        EXPECT_EQ(d.navigationRowSeparatorColor()->identifier(),
                  QStringLiteral("ProjectsRowSeparator"));
        std::unique_ptr<BVMacTableViewCell> navigation(
            d.navigationCellForIndexPath(BVIndexPath(0, 3)));
        EXPECT_NE(qobject_cast<BVMacNavigationCell*>(navigation.get()), nullptr);
        EXPECT_EQ(navigation->indexPath(), BVIndexPath(0, 3));
        std::unique_ptr<BVMacSectionHeaderView> header(d.navigationViewForHeaderInSection(0));
        EXPECT_NE(dynamic_cast<BVMacNavigationHeaderView*>(header.get()), nullptr);
        // The reset deletes the navigation header before the same pointer takes over the
        // overview's header, so both are freed although only one variable holds them.
        header.reset(d.overviewViewForHeaderInSection(0));
        EXPECT_NE(dynamic_cast<BVMacTasksOverviewHeaderView*>(header.get()), nullptr);
        std::unique_ptr<BVMacOverview> view(
            d.createOverviewForToolWithIdentifier(QStringLiteral("inbox"), QRectF(0, 0, 600, 400)));
        EXPECT_NE(qobject_cast<BVMacTabularOverview*>(view.get()), nullptr);
        EXPECT_EQ(view->frame(), QRectF(0, 0, 600, 400));
        EXPECT_EQ(d.overviewBackgroundColorForSection(0), nullptr);
    }
}

TEST_F(TaskListLookTest, NavigationRowGeometry)
{
    // A null description is never handed to the cell, while an empty one is. Both must leave the
    // title at y 19, and only a description with text lifts it to 13 to make room for the second
    // line.
    struct Case {
        const char* description; // null: never set
        const char* badge;
        double badgeWidth;
        double titleY;
    };
    // The badge has a least width: one and two digits both take 28 points, four digits take 48,
    // and an empty badge takes none.
    const Case cases[] = {
        {nullptr, "", 0, 19},
        {"", "3", 28, 19},
        {"2 due, 5 next", "12", 28, 13},
        {"2 due, 5 next", "1234", 48, 13},
    };
    for (const Case& c : cases) {
        BVMacNavigationCell cell(BVIndexPath(0, 0));
        cell.setTitle(QStringLiteral("Garden"));
        if (c.description)
            cell.setDescription(QString::fromUtf8(c.description));
        cell.setBadgeText(QString::fromUtf8(c.badge));
        layOut(cell, 300);
        const double badge = cell.badgeLabelView()->preferredBadgeWidth();
        EXPECT_EQ(badge, c.badgeWidth) << c.badge;
        EXPECT_EQ(cell.frame().height(), 44);
        // The title gives way to the badge and the two meet exactly. With "1234" the title is 300
        // - 48 - 48 = 204 wide and ends at 244, where the badge starts at 300 - 48 - 8 = 244.
        // Without a badge it ends at 292.
        EXPECT_EQ(cell.titleView()->frame(), QRectF(40, c.titleY, 300 - 48 - badge, 20)) << c.badge;
        // The description is not shortened for the badge: it is 252 wide in every case, also
        // beside the 48 point badge.
        EXPECT_EQ(cell.descriptionView()->frame(), QRectF(40, 31, 300 - 48, 14));
        EXPECT_EQ(cell.badgeLabelView()->frame(), QRectF(300 - badge - 8, 22, badge, 16));
        EXPECT_EQ(cell.categoryIndicatorView()->frame(), QRectF(6, 14, 32, 32));
    }
}

TEST_F(TaskListLookTest, TaskHeaderShowsItsTitleAt64AndItsRuleFrom65)
{
    BVMacTasksOverviewHeaderView header(QRectF(0, 0, 400, 25));
    header.setTitle(QStringLiteral("Due Today"));
    // The title is 304 points wide and ends at 368, which leaves 32 points free at the right. Both
    // captions are hidden until asked for.
    EXPECT_EQ(header.labelView()->frame(), QRectF(64, 4, 400 - 32 - 64, 19));
    EXPECT_TRUE(header.dueLabelView()->isHidden());
    EXPECT_TRUE(header.priorityLabelView()->isHidden());
    const QImage image = render(header);
    const QColor rule = BVMacColorNamed(QStringLiteral("TasksAccessoryLine"));
    // The rule lies in the last of the 25 pixel rows. Checking x 64 and 65 pins its start to the
    // pixel, x 399 shows that it reaches the right edge, and the clear pixel in row 23 shows that
    // it is one pixel thick.
    EXPECT_EQ(image.pixelColor(64, 24).alpha(), 0);
    EXPECT_EQ(image.pixelColor(65, 24), rule);
    EXPECT_EQ(image.pixelColor(399, 24), rule);
    EXPECT_EQ(image.pixelColor(200, 23).alpha(), 0);

    // With both captions the title makes room for the priority and due columns.
    header.setShowPriorityHeader(true);
    header.setShowDueHeader(true);
    header.setFrameSize(QSizeF(500, 25));
    // Worked from the right edge of 500: the priority caption starts at 388, the due caption at
    // 288 and ends at 368, 20 points before it. The title is then 224 wide and ends at 288, where
    // the due caption begins.
    EXPECT_EQ(header.priorityLabelView()->frame(), QRectF(500 - 32 - 80, 4, 80, 19));
    EXPECT_EQ(header.dueLabelView()->frame(), QRectF(500 - 32 - 80 - 100, 4, 80, 19));
    EXPECT_EQ(header.labelView()->frame().width(), 500 - 32 - 80 - 100 - 64);
    EXPECT_EQ(header.dueLabelView()->stringValue(), QStringLiteral("DUE BY"));
}

TEST_F(TaskListLookTest, NavigationHeaderPlacesItsTitle)
{
    BVMacNavigationHeaderView header(QRectF(0, 0, 200, 25));
    // The title ends at 12 + 182 = 194, 6 points short of the header's right edge.
    EXPECT_EQ(header.labelView()->frame(), QRectF(12, 5, 182, 17));
    EXPECT_EQ(header.backgroundColor(),
              BVMacColorNamed(QStringLiteral("ProjectsHeaderBackgroundLight")));
}

TEST_F(TaskListLookTest, ChecklistRowShowsANullTitleEmpty)
{
    BVMacChecklistCell cell(BVIndexPath(0, 0));
    cell.setTitle(QStringLiteral("Packing"));
    cell.setDescription(QStringLiteral("12 items"));
    // The earlier title makes this meaningful: a cell that ignored a null string would still show
    // "Packing". Qt compares null and empty strings as equal, so the check below accepts either.
    cell.setTitle(QString());
    EXPECT_EQ(cell.titleView()->stringValue(), QString());
    layOut(cell, 300);
    EXPECT_EQ(cell.iconView()->frame(), QRectF(8, 5, 32, 32));
    EXPECT_EQ(cell.titleView()->frame(), QRectF(40, 7, 234, 20));
    EXPECT_EQ(cell.descriptionView()->frame(), QRectF(40, 22, 220, 14));
}
