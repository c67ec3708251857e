// The Organize board and the Calendar grid: column and week geometry, hit testing, what they
// paint, the sticky notes' colours and sidebar, the captions and the Calendar title bar.
#include "RecordingCellDelegate.h"
#include "RecordingOverviewController.h"
#include "TaskRowFixture.h"

#include "overview/BVCalendarOverviewController.h"
#include "overview/BVCalendarTasksOverviewModel.h"
#include "screens/BVMacCalendarOverviewDelegate.h"
#include "screens/BVMacCalendarOverviewHeaderView.h"
#include "screens/BVMacCalendarTitleBar.h"
#include "screens/BVMacCalendarView.h"
#include "screens/BVMacOrganizeOverview.h"
#include "screens/BVMacOrganizeOverviewDelegate.h"
#include "screens/BVMacOrganizeTaskOverviewCell.h"
#include "screens/BVMacOrganizeTitleBar.h"
#include "screens/BVMacOrganizeView.h"
#include "screens/BVMacTabularOverview.h"
#include "toolkit/BVMacColor.h"
#include "toolkit/BVMacCustomButton.h"
#include "detail/BVMacImageChoiceView.h"
#include "toolkit/BVMacImageToggleView.h"
#include "toolkit/BVMacImageView.h"
#include "toolkit/BVMacScalableImage.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTableViewDataSource.h"
#include "toolkit/BVMacTableViewDelegate.h"
#include "toolkit/BVMacTableViewAccessible.h"
#include "platform/Accessibility.h"
#include "platform/ClickCounter.h"
#include "platform/ImageIdentity.h"
#include "platform/Window.h"

#include "ZoneAndLocale.h"

#include <QAccessible>
#include <functional>
#include <algorithm>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage render(platform::View& view)
{
    QImage image(view.frame().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.drawRect(painter, view.bounds());
    return image;
}

// Sections of plain rows of a given height, titled "S<n>".
class Rows : public BVMacTableViewDataSource, public BVMacTableViewDelegate {
public:
    explicit Rows(std::vector<std::vector<double>> heights) : heights(std::move(heights)) {}
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path,
                                              BVMacTableViewCell* reusable) override
    {
        auto* cell = reusable ? reusable : new Row(path);
        static_cast<Row*>(cell)->height = heights[size_t(path.section())][size_t(path.row())];
        return cell;
    }
    int64_t numberOfSectionsInTableView(BVMacTableView*) override
    {
        return int64_t(heights.size());
    }
    QString titleForHeaderInSection(BVMacTableView*, int64_t section) override
    {
        return QStringLiteral("S%1").arg(section);
    }
    int64_t numberOfRowsInSection(BVMacTableView*, int64_t section) override
    {
        return int64_t(heights[size_t(section)].size());
    }
    QString accessibleTextForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path) override
    {
        return QStringLiteral("Row %1.%2").arg(path.section()).arg(path.row());
    }
    std::shared_ptr<BVColor> backgroundColorForSection(BVMacTableView*, int64_t section) override
    {
        return section == coloured ? std::make_shared<BVMacColor>(QStringLiteral("today"),
                                                                   QColor(10, 200, 10))
                                   : nullptr;
    }
    uint32_t implementedDelegateOperations() const override
    {
        return BVMacTableViewDelegate::BackgroundColorForSection;
    }

    struct Row : BVMacTableViewCell {
        explicit Row(const BVIndexPath& path) : BVMacTableViewCell(path) {}
        double rowHeightForContentWidth(double) override { return height; }
        double height = 60;
    };
    std::vector<std::vector<double>> heights;
    int64_t coloured = -1;
};

// A table laid out inside a host view of the size, as a window shows it (the host owns it).
template<typename Table>
Table& show(platform::View& host, Rows& rows, double width, double height = 400)
{
    host.setFrame(QRectF(0, 0, width, height));
    auto* table = new Table(QRectF(0, 0, width, height));
    host.addSubview(table);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->reloadData();
    table->applyLayout();
    return *table;
}

} // namespace

using BoardTest = TaskRowTest;

TEST_F(BoardTest, ColumnsAreAFifthOfTheWidthAndTheTallestColumnSetsTheHeight)
{
    Rows rows({{60, 60, 60}, {}, {60}, {60, 60}, {}});
    BVMacOrganizeTitleBar bar;
    platform::View host;
    auto& board = show<BVMacOrganizeView>(host, rows, 1000);
    // As the Organize screen makes it: no section headers.
    board.setSectionHeaderHeight(0);
    board.setOrganizeTitleBar(&bar);
    board.reloadData();
    board.applyLayout();
    EXPECT_EQ(board.cellWidthForTotalWidth(1000), 200);
    EXPECT_EQ(board.cellWidthForTotalWidth(1003), 201);
    // Every column starts at the top, side by side.
    EXPECT_EQ(board.rectForRowAtIndexPath({2, 0}).topLeft(), QPointF(400, 0));
    EXPECT_EQ(board.rectForRowAtIndexPath({3, 1}).topLeft(), QPointF(600, 61));
    EXPECT_EQ(board.preferredSize().height(), 3 * 61);
    EXPECT_EQ(bar.sectionWidth(), 200);
    EXPECT_EQ(bar.sectionTitles(), QStringList({"S0", "S1", "S2", "S3", "S4"}));

    const struct {
        double x;
        int64_t section;
    } points[] = {{-40, 0}, {0, 0}, {199, 0}, {200, 1}, {999, 4}, {1400, 4}};
    for (const auto& p : points) {
        EXPECT_EQ(board.sectionForInsertionAtPoint({p.x, 500}), p.section) << p.x;
        EXPECT_EQ(board.sectionForDragAtPoint({p.x, 10}), p.section) << p.x;
    }
    EXPECT_EQ(board.defaultIndicatorOffsetForDragInSection(3), QPointF(600, 0));
}

TEST_F(BoardTest, ABoardWithoutWidthAnswersTheFirstColumn)
{
    Rows rows({{60}, {60}, {60}, {60}, {60}});
    platform::View host;
    auto& board = show<BVMacOrganizeView>(host, rows, 40);
    board.setLeft(30);
    board.setRight(30);
    board.applyLayout();
    EXPECT_EQ(board.cellWidthForTotalWidth(40), 0);
    for (double x : {-10.0, 0.0, 35.0, 1e9})
        EXPECT_EQ(board.sectionForInsertionAtPoint({x, 5}), 0) << x;
    board.setFrame(QRectF());
    EXPECT_EQ(board.sectionForDragAtPoint({100, 5}), 0);
}

TEST_F(BoardTest, EmptyColumnsShowTheirStripesAndRules)
{
    Rows rows({{}, {}, {}, {}, {}});
    platform::View host;
    auto& board = show<BVMacOrganizeView>(host, rows, 1003, 200);
    board.setBackgroundColor(Qt::white);
    const QImage image = render(board);
    const QColor alternate = BVMacColorNamed(QStringLiteral("TasksCellBackgroundAlternate"));
    const QColor rule = BVMacColorNamed(QStringLiteral("TasksRowSeparator"));
    EXPECT_EQ(image.pixelColor(100, 30), alternate);
    EXPECT_EQ(image.pixelColor(300, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(500, 30), alternate);
    EXPECT_EQ(image.pixelColor(700, 30), QColor(Qt::white));
    // The last column runs from 804 to the right edge, 199 wide.
    EXPECT_EQ(image.pixelColor(803, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(804, 30), alternate);
    EXPECT_EQ(image.pixelColor(1002, 30), alternate);
    for (int y : {61, 122, 183})
        EXPECT_EQ(image.pixelColor(300, y), rule) << y;
    EXPECT_NE(image.pixelColor(300, 62), rule);
}

TEST_F(BoardTest, APartOfATallBoardIsPaintedAsTheWholeBoardPaintsItAndNothingElse)
{
    // As tall as a long Inbox column: a repaint of one part must not walk every rule.
    Rows rows({{}, {}, {}, {}, {}});
    platform::View host;
    auto& board = show<BVMacOrganizeView>(host, rows, 1003, 6100);
    board.setBackgroundColor(Qt::white);
    const QImage whole = render(board);
    const struct {
        const char* name;
        QRectF dirty;
    } cases[] = {
        {"the top rows", QRectF(0, 0, 1003, 10)},
        {"one rule's line", QRectF(0, 61, 1003, 1)},
        {"ending where a rule starts", QRectF(0, 50, 1003, 11)},
        {"starting under a rule", QRectF(0, 62, 1003, 30)},
        {"fractional edges", QRectF(10.5, 121.5, 300.25, 62.25)},
        {"the middle of the board", QRectF(200, 3050, 400, 122)},
        {"the last pixels", QRectF(0, 6090, 1003, 10)},
    };
    for (const auto& c : cases) {
        QImage part(whole.size(), QImage::Format_ARGB32);
        part.fill(Qt::transparent);
        {
            QPainter painter(&part);
            board.drawRect(painter, c.dirty);
        }
        const QRect inside = c.dirty.toAlignedRect().intersected(whole.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); x += 7)
                ASSERT_EQ(part.pixelColor(x, y), whole.pixelColor(x, y))
                    << c.name << " at " << x << "," << y;
        // Far from the part nothing is painted.
        const int far = inside.top() > 3000 ? 100 : 5000;
        EXPECT_EQ(part.pixelColor(100, far), QColor(Qt::transparent)) << c.name;
    }
}

TEST_F(BoardTest, NotesLoadedBeforeTheScreenShowsAreBuiltOnlyWhereTheyShowUnderTheBar)
{
    // The screen is made at its frame and its notes loaded before it is put in the window: the
    // board must already sit under its bar, or it builds notes for the bar's height too.
    QStringList calls;
    auto controller = std::make_shared<RecordingOverviewController>(calls, false);
    controller->overviewRows = {300, 300, 300, 300, 300};
    RecordingOverviewDelegate delegate(calls);
    std::unique_ptr<BVMacOrganizeOverview> view(
        BVMacOverview::create<BVMacOrganizeOverview>(QRectF(0, 0, 800, 600)));
    view->setDelegate(&delegate);
    view->setController(controller);
    const QRectF board = view->overviewScrollView()->frame();
    EXPECT_EQ(board.top(), 92);
    EXPECT_EQ(board.bottom(), 600);
    BVMacTableView* table = view->overviewTableView();
    table->reloadData();
    const QList<BVMacTableViewCell*> built = table->visibleCells();
    ASSERT_FALSE(built.isEmpty());
    for (BVMacTableViewCell* cell : built)
        EXPECT_LT(cell->frame().top(), board.height())
            << cell->indexPath().section() << "," << cell->indexPath().row();
}

TEST_F(BoardTest, ALongColumnIsAsTallAsItsNotesBeforeTheyAreBuilt)
{
    // Only the notes in view are built; those further down are built as the board scrolls,
    // and the board (and its scroll bar) must not grow or shrink as they are.
    QStringList calls;
    auto controller = std::make_shared<RecordingOverviewController>(calls, false);
    controller->overviewRows = {300, 20, 0, 5, 0};
    RecordingOverviewDelegate delegate(calls);
    delegate.makeCell = [](const BVIndexPath& p) {
        return new BVMacOrganizeTaskOverviewCell(p, true);
    };
    std::unique_ptr<BVMacOrganizeOverview> view(
        BVMacOverview::create<BVMacOrganizeOverview>(QRectF(0, 0, 800, 600)));
    view->setDelegate(&delegate);
    view->setController(controller);
    BVMacTableView* table = view->overviewTableView();
    table->reloadData();
    ASSERT_LT(table->visibleCells().size(), 60);
    // Under the column's header.
    const double top = table->rectForRowAtIndexPath({0, 0}).top();
    const double height = top + 300 * 61;
    EXPECT_EQ(table->preferredSize().height(), height);
    EXPECT_EQ(table->frame().height(), height);
    for (const double y : {6000.0, 12000.0, height - 500}) {
        SCOPED_TRACE(y);
        view->overviewScrollView()->scrollToPoint(QPointF(0, y));
        table->tileRows();
        EXPECT_EQ(table->frame().height(), height);
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 299}).bottom(), height - 1);
    }
}

TEST_F(BoardTest, CaptionsChangeOnlyWithFiveColumns)
{
    Rows five({{}, {}, {}, {}, {}});
    Rows three({{}, {}, {}});
    BVMacOrganizeTitleBar bar;
    bar.setFrame(QRectF(0, 0, 1000, 92));
    platform::View host;
    auto& board = show<BVMacOrganizeView>(host, five, 1000);
    board.setOrganizeTitleBar(&bar);
    board.applyLayout();
    EXPECT_EQ(bar.sectionTitleViews()[4]->stringValue(), "S4");
    EXPECT_EQ(bar.sectionTitleViews()[1]->frame(), QRectF(200, 68, 200, 48));
    five.heights = {{}, {}, {}};
    board.reloadData();
    board.applyLayout();
    EXPECT_EQ(bar.sectionTitles().size(), 5);
    EXPECT_EQ(bar.sectionTitleViews()[4]->stringValue(), "S4");
    // The bar is white with the line under the captions.
    const QImage image = render(bar);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 91), BVMacColorNamed(QStringLiteral("TasksAccessoryLine")));
}

// The notes' drawings are rendered ahead by name: a note drawing anything else, or a name left in
// the list that no note draws, would have the main thread render it at a board's first visit.
TEST_F(BoardTest, TheNotesRenderedAheadAreTheOnesTheBoardsDraw)
{
    const QStringList names = BVMacOrganizeTaskOverviewCell::noteImageNames();
    QStringList drawn;
    for (const bool alternate : {false, true}) {
        std::vector<std::shared_ptr<BVMacScalableImage>> images
            = {BVMacOrganizeTaskOverviewCell::selectedBackgroundImage(alternate)};
        for (int64_t priority = -1; priority <= 5; ++priority)
            images.push_back(BVMacOrganizeTaskOverviewCell::noteImage(priority, alternate));
        for (const auto& image : images) {
            const QString& name = image->identifier();
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(names.contains(name));
            // The very bitmaps named() hands out, so one rendered ahead is the one drawn.
            EXPECT_TRUE(platform::isSameImage(image->macImage(), platform::Image::named(name)));
            if (!drawn.contains(name))
                drawn.append(name);
        }
    }
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(platform::Image::hasNamed(name));
        EXPECT_EQ(names.count(name), 1);
        EXPECT_TRUE(drawn.contains(name)) << "no note draws it";
    }
}

TEST_F(BoardTest, TheMonthButtonImagesReadAheadAreTheOnesTheCalendarBarShows)
{
    const QStringList names = BVMacCalendarTitleBar::imageNames();
    BVMacCalendarTitleBar bar;
    QStringList shown;
    for (BVMacCustomButton* button : {bar.previousButton(), bar.todayButton(), bar.nextButton()}) {
        for (const platform::Image* image :
             {&button->customImage(), &button->customSelectedImage(), &button->image()}) {
            if (image->isNull())
                continue;
            const auto name = std::find_if(names.begin(), names.end(), [&](const QString& n) {
                return platform::isSameImage(*image, platform::Image::named(n));
            });
            ASSERT_NE(name, names.end()) << "an image of the bar is not read ahead";
            shown.append(*name);
        }
    }
    for (const QString& name : names)
        EXPECT_TRUE(shown.contains(name)) << name.toStdString() << ": read ahead, never shown";
}

TEST_F(BoardTest, NotesAreColouredByPriorityAndShowTheSelection)
{
    BVMacOrganizeOverviewDelegate organize;
    BVMacCalendarOverviewDelegate calendar;
    for (int64_t priority : {0, 4, 2, 7}) {
        auto task = stored(QStringLiteral("p%1").arg(priority));
        task->setPriority(priority);
        std::unique_ptr<BVMacTableViewCell> made(organize.overviewCellForIndexPath({0, 0}));
        auto* note = qobject_cast<BVMacOrganizeTaskOverviewCell*>(made.get());
        ASSERT_NE(note, nullptr);
        note->configureWithTask(task);
        // Above 4 there is no colour: shown as trivial.
        const int64_t index = priority > 4 ? 4 : priority;
        EXPECT_EQ(note->backgroundImage(),
                  BVMacOrganizeTaskOverviewCell::alternateBackgroundImages()[size_t(index)]);
        note->setSelected(true);
        EXPECT_EQ(note->backgroundImage(), BVMacOrganizeTaskOverviewCell::selectedBackgroundImage(true));
        note->setSelected(false);
        EXPECT_EQ(note->backgroundImage(),
                  BVMacOrganizeTaskOverviewCell::alternateBackgroundImages()[size_t(index)]);
    }
    // The artwork: red for critical, blue for trivial, near the note's middle.
    const auto colourOf = [](const std::shared_ptr<BVMacScalableImage>& image) {
        QImage pixels(200, 60, QImage::Format_ARGB32);
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        image->drawInRect(painter, QRectF(0, 0, 200, 60), QPainter::CompositionMode_SourceOver, 1);
        return pixels.pixelColor(100, 30);
    };
    const QColor red = colourOf(BVMacOrganizeTaskOverviewCell::backgroundImages()[0]);
    const QColor blue = colourOf(BVMacOrganizeTaskOverviewCell::backgroundImages()[4]);
    EXPECT_GT(red.red(), red.blue() + 40);
    EXPECT_GT(blue.blue(), blue.red() + 20);

    // Organize notes: alternate images, flag and category at the right edge; Calendar notes:
    // the plain images without them.
    auto task = stored(QStringLiteral("note"));
    for (bool sidebar : {true, false}) {
        std::unique_ptr<BVMacTableViewCell> made(
            (sidebar ? static_cast<BVMacOverviewDelegate&>(organize) : calendar)
                .overviewCellForIndexPath({0, 0}));
        auto* note = qobject_cast<BVMacOrganizeTaskOverviewCell*>(made.get());
        ASSERT_NE(note, nullptr);
        note->configureWithTask(task);
        note->setFrame(QRectF(0, 0, 200, note->rowHeightForContentWidth(200)));
        note->layoutContentView(QRectF(0, 0, 200, 60));
        EXPECT_EQ(note->frame().height(), 60);
        EXPECT_EQ(note->sidebarEnabled(), sidebar);
        EXPECT_EQ(note->backgroundImage(),
                  (sidebar ? BVMacOrganizeTaskOverviewCell::alternateBackgroundImages()
                           : BVMacOrganizeTaskOverviewCell::backgroundImages())[2]);
        EXPECT_EQ(note->flagView()->isHidden(), !sidebar);
        EXPECT_EQ(note->categoryIndicatorView()->isHidden(), !sidebar);
        if (sidebar) {
            EXPECT_EQ(note->flagView()->frame(), QRectF(174, 32, 18, 18));
            EXPECT_EQ(note->categoryIndicatorView()->frame(), QRectF(175, 12, 16, 16));
        }
        EXPECT_EQ(note->titleView()->frame(), QRectF(10, 10, sidebar ? 161 : 180, 20));
        EXPECT_EQ(note->rectForAccessoryViewWithCellWidth(200), QRectF(10, 21, 16, 16));
    }
}

// A note 200 points wide (Organize's, or the Calendar's), shown alone in a window of its size.
struct ShownNote {
    ShownNote(BVMacOverviewDelegate& organize, const std::shared_ptr<BVTask>& task)
        : window(QSizeF(200, 60))
    {
        note = qobject_cast<BVMacOrganizeTaskOverviewCell*>(
            organize.overviewCellForIndexPath({0, 0}));
        window.contentView()->addSubview(note);
        note->configureWithTask(task);
        note->setFrame(QRectF(0, 0, 200, 60));
        note->setNeedsApplyLayout();
        window.show();
    }
    QImage picture() const { return note->grab().toImage(); }
    // A left press and release at `at` (in the note), as a pointer that comes to it without
    // moving over the note first.
    void click(const QPointF& at) const { clickAt(note, at); }
    platform::Window window;
    BVMacOrganizeTaskOverviewCell* note = nullptr;
};

// The note draws its category icon, overdue image and flag itself until they are asked for:
// the picture is the one the built controls make, whatever they show.
TEST_F(BoardTest, AnOrganizeNoteDrawsItsStripAsItsControlsDo)
{
    struct Case {
        const char* name;
        bool flagged;
        bool overdue;
        int category; // 0 none, 1 to-dos, 2 waiting for
        bool selected;
    };
    const Case cases[] = {
        {"plain", false, false, 1, false},
        {"flagged", true, false, 1, false},
        {"overdue", false, true, 1, false},
        {"overdue, flagged, waiting", true, true, 2, false},
        {"no category", true, true, 0, false},
        {"selected", true, true, 2, true},
    };
    BVMacOrganizeOverviewDelegate organize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name),
                           c.overdue ? today.addDays(-2) : today.addDays(3));
        task->setFlagged(c.flagged);
        task->setCategoryRef(c.category == 0 ? 0 : c.category == 1 ? toDosId : waitingForId);
        ShownNote drawn(organize, task);
        ShownNote built(organize, task);
        const qsizetype drawnControls = drawn.note->contentView()->subviews().size();
        built.note->categoryIndicatorView();
        built.note->categoryOverlayView();
        built.note->flagView();
        EXPECT_EQ(built.note->contentView()->subviews().size(), drawnControls + 3);
        drawn.note->setSelected(c.selected);
        built.note->setSelected(c.selected);
        const QImage picture = drawn.picture();
        EXPECT_TRUE(picture == built.picture());
        // Not the empty strip: the flag, at least, is there.
        EXPECT_FALSE(built.note->flagView()->image().isNull());
        EXPECT_EQ(built.note->categoryOverlayView()->image().isNull(), !c.overdue);
        // Changes shown while drawn are drawn.
        drawn.note->setFlagged(!c.flagged);
        built.note->setFlagged(!c.flagged);
        EXPECT_TRUE(drawn.picture() == built.picture());
        EXPECT_FALSE(drawn.picture() == picture);
    }
}

// A click on the drawn flag flags the task as a click on the flag does, also when the pointer
// never came over the note before (the board scrolled under it); elsewhere it does not.
TEST_F(BoardTest, AClickOnANotesDrawnFlagTogglesIt)
{
    struct Case {
        const char* name;
        QPointF at;
        bool entered;
        int64_t flagIndex;
    };
    const Case cases[] = {
        {"drawn flag", {200 - 6 - 23 + 3 + 9, 41}, false, 1},
        {"flag after the pointer came", {200 - 6 - 23 + 3 + 9, 41}, true, 1},
        {"title", {40, 18}, false, 0},
        {"overdue image", {200 - 6 - 23 + 12, 12}, false, 0},
    };
    BVMacOrganizeOverviewDelegate organize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name), today.addDays(-2));
        ShownNote shown(organize, task);
        if (c.entered) {
            QEnterEvent enter(c.at, c.at, shown.note->mapToGlobal(c.at));
            QApplication::sendEvent(shown.note, &enter);
            // Built where they were drawn, at once.
            EXPECT_EQ(shown.note->childAt(c.at.toPoint()),
                      static_cast<QWidget*>(shown.note->flagView()));
        }
        shown.click(c.at);
        EXPECT_EQ(shown.note->flagView()->toggleIndex(), c.flagIndex);
        const QPointF content = shown.note->contentView()->frame().topLeft();
        EXPECT_EQ(shown.note->flagView()->frame().translated(content), QRectF(174, 32, 18, 18));
        EXPECT_EQ(shown.note->categoryOverlayView()->frame().translated(content),
                  QRectF(172, 6, 22, 25));
        EXPECT_FALSE(shown.note->flagView()->isHidden());
    }
}

// A note draws its status icon, title, project line and strip itself until its controls show:
// pixel for pixel what the shown controls paint, Organize's and the Calendar's, whatever the
// task shows, and again after the note is given another task.
TEST_F(BoardTest, ANoteDrawsItsControlsAsTheyPaintThemselves)
{
    struct Case {
        const char* name;
        bool sidebar;
        int64_t status;
        int64_t priority;
        bool overdue;
        bool flagged;
        bool selected;
        const char* title;
    };
    const Case cases[] = {
        {"organize plain", true, 2, 2, false, false, false, "Water the plants"},
        {"organize overdue, flagged, done", true, 4, 0, true, true, false, "Pay the rent"},
        {"organize selected", true, 3, 4, false, true, true, "Call Ann"},
        {"organize long title", true, 2, 1, false, false, false,
         "A title far too long for any note of the board, cut at its end"},
        {"organize empty title", true, 2, 2, false, false, false, ""},
        {"calendar plain", false, 2, 3, false, false, false, "Water the plants"},
        {"calendar overdue, selected", false, 1, 0, true, true, true, "Pay the rent"},
        {"calendar long title", false, 3, 2, false, false, false,
         "A title far too long for any note of the month, cut at its end"},
    };
    BVMacOrganizeOverviewDelegate organize;
    BVMacCalendarOverviewDelegate calendar;
    const auto configured = [&](const Case& c, const QString& title) {
        auto task = stored(title, c.overdue ? today.addDays(-2) : today.addDays(3));
        task->setStatus(c.status);
        task->setPriority(c.priority);
        task->setFlagged(c.flagged);
        task->setCategoryRef(waitingForId);
        return task;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto task = configured(c, QString::fromUtf8(c.title));
        BVMacOverviewDelegate& kind = c.sidebar ? static_cast<BVMacOverviewDelegate&>(organize)
                                                : calendar;
        ShownNote drawn(kind, task);
        ShownNote shown(kind, task);
        shown.note->showControls();
        drawn.note->setSelected(c.selected);
        shown.note->setSelected(c.selected);
        ASSERT_FALSE(drawn.note->controlsShown());
        // Nothing of it is a widget of its own while drawn.
        EXPECT_TRUE(drawn.note->contentView()->isHidden());
        EXPECT_TRUE(drawn.note->statusView()->isHidden());
        EXPECT_TRUE(drawn.note->hasVisibleAccessoryView());
        EXPECT_TRUE(shown.note->titleView()->isVisible());
        EXPECT_TRUE(shown.note->statusView()->isVisible());
        EXPECT_EQ(drawn.note->contentView()->frame(), shown.note->contentView()->frame());
        const QImage picture = drawn.picture();
        EXPECT_TRUE(picture == shown.picture());
        // Not the bare note: the status icon and the title are in it.
        ShownNote bare(kind, configured(c, QString()));
        bare.note->setStatus(-2);
        bare.note->setSelected(c.selected);
        EXPECT_FALSE(picture == bare.picture());

        // Another task: drawn as the shown controls show it.
        const auto other = stored(QStringLiteral("Another task"), today.addDays(1));
        other->setStatus(c.status == 2 ? 3 : 2);
        drawn.note->configureWithTask(other);
        shown.note->configureWithTask(other);
        EXPECT_TRUE(drawn.picture() == shown.picture());
        EXPECT_FALSE(drawn.picture() == picture);
    }
}

// A press on a note whose controls do not show yet goes to the control under it, as it would
// had they shown (the pointer may come without moving over the note: a board scrolled under
// it); then they show.
TEST_F(BoardTest, APressOnADrawnNoteGoesToTheControlUnderIt)
{
    struct Case {
        const char* name;
        QPointF at;
        QStringList log;
        int64_t flagIndex;
    };
    const QString row = QStringLiteral("select (0,0) mode 0");
    const Case cases[] = {
        {"status icon", {18, 29}, {QStringLiteral("select (0,0) mode 0"),
                                   QStringLiteral("accessory (0,0)")}, 0},
        {"title", {60, 18}, {row}, 0},
        {"note itself", {4, 4}, {row}, 0},
        {"flag", {200 - 6 - 23 + 3 + 9, 41}, {QStringLiteral("changed ")}, 1},
        {"overdue image", {200 - 6 - 23 + 12, 12}, {row}, 0},
    };
    BVMacOrganizeOverviewDelegate organize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name), today.addDays(-2));
        ShownNote drawn(organize, task);
        ShownNote shown(organize, task);
        shown.note->showControls();
        expectAPressGoesWhereItWouldHadTheyShown(drawn.note, shown.note, c.at, c.log,
                                                 c.flagIndex);
    }
}

// What shows a note's controls: the pointer over it, a press, the keyboard, an edit of its
// title. Showing them changes nothing of the picture.
TEST_F(BoardTest, ANoteShowsItsControlsWhenAPersonTurnsToIt)
{
    struct Case {
        const char* name;
        std::function<void(ShownNote&)> turn;
    };
    const Case cases[] = {
        {"pointer", [](ShownNote& n) {
             const QPointF at(4, 4);
             QEnterEvent enter(at, at, n.note->mapToGlobal(at));
             QApplication::sendEvent(n.note, &enter);
         }},
        {"keyboard", [](ShownNote& n) { n.window.makeFirstResponder(n.note); }},
        {"title edited", [](ShownNote& n) { n.note->activateField(n.note->titleView()); }},
    };
    BVMacOrganizeOverviewDelegate organize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = stored(QString::fromLatin1(c.name), today.addDays(-2));
        ShownNote shown(organize, task);
        const QImage before = shown.picture();
        ASSERT_FALSE(shown.note->controlsShown());
        c.turn(shown);
        EXPECT_TRUE(shown.note->controlsShown());
        EXPECT_TRUE(shown.note->titleView()->isVisible());
        EXPECT_TRUE(shown.note->statusView()->isVisible());
        EXPECT_TRUE(shown.note->flagView()->isVisible());
        // Away from the keyboard and the edit, it looks as before.
        shown.note->deactivateField(shown.note->titleView());
        shown.window.makeFirstResponder(nullptr);
        EXPECT_TRUE(shown.picture() == before);
    }
}

TEST_F(BoardTest, AWeekIsAtLeastEightyHighAndATallNoteRaisesIt)
{
    std::vector<std::vector<double>> days(35);
    days[9] = {60, 60};    // second week: two notes, 30 + 2 x 61 = 152
    days[20] = {40};       // third week: short
    Rows rows(days);
    BVMacCalendarTitleBar bar;
    platform::View host;
    auto& grid = show<BVMacCalendarView>(host, rows, 700, 600);
    grid.setSectionHeaderHeight(30);
    grid.setCalendarTitleBar(&bar);
    grid.reloadData();
    grid.applyLayout();
    ASSERT_EQ(grid.weekSectionHeights().size(), 5u);
    EXPECT_EQ(grid.weekSectionHeights()[0], 80);
    EXPECT_EQ(grid.weekSectionHeights()[1], 30 + 2 * 61);
    EXPECT_EQ(grid.weekSectionHeights()[2], 80);
    EXPECT_EQ(bar.sectionWidth(), 100);
    // Day 9 is the third column of the second week.
    EXPECT_EQ(grid.rectForRowAtIndexPath({9, 0}).topLeft(), QPointF(200, 80 + 30));
    // Hit testing: left of the grid is column 0; below the last week the table's insertion
    // section.
    grid.setDefaultInsertionSection(17);
    EXPECT_EQ(grid.sectionForInsertionAtPoint({-20, 100}), 7);
    EXPECT_EQ(grid.sectionForInsertionAtPoint({650, 10}), 6);
    EXPECT_EQ(grid.sectionForDragAtPoint({250, 240}), 16);
    EXPECT_EQ(grid.sectionForInsertionAtPoint({250, 5000}), 17);
    EXPECT_EQ(grid.defaultIndicatorOffsetForDragInSection(8), QPointF(100, 80));
}

TEST_F(BoardTest, WeekendsFollowTheFirstWeekdayAndTodayHasItsColour)
{
    const struct {
        const char* locale;
        int weekendA, weekendB;
    } cases[] = {{"de_DE", 5, 6}, {"en_US", 0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ZoneAndLocale zone("Europe/Berlin", c.locale);
        Rows rows(std::vector<std::vector<double>>(14));
        rows.coloured = 9;
        platform::View host;
        auto& grid = show<BVMacCalendarView>(host, rows, 700, 200);
        grid.setBackgroundColor(Qt::white);
        const QImage image = render(grid);
        const QColor weekend = BVMacColorNamed(QStringLiteral("TasksCellBackgroundAlternate"));
        for (int column = 0; column < 7; ++column) {
            const bool isWeekend = column == c.weekendA || column == c.weekendB;
            EXPECT_EQ(image.pixelColor(column * 100 + 50, 40),
                      isWeekend ? weekend : QColor(Qt::white))
                << column;
        }
        // Today's day in the second week, column 2.
        EXPECT_EQ(image.pixelColor(250, 120), QColor(10, 200, 10));
        // Grid lines: the right border of column 1 (a weekday in both) and, under the first
        // week, the weekend's colour below a weekend day.
        EXPECT_EQ(image.pixelColor(199, 40), BVMacCalendarView::weekdayGridColor());
        EXPECT_EQ(image.pixelColor(50 + 100 * c.weekendB, 80),
                  BVMacCalendarView::weekendGridColor());
        EXPECT_EQ(image.pixelColor(250, 80), BVMacCalendarView::weekdayGridColor());
    }
}

TEST_F(BoardTest, TheCalendarTitleBarLaysOutFromTheRightAndNamesTheWeekdays)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        ZoneAndLocale zone("Europe/Berlin", locale);
        BVMacCalendarTitleBar bar;
        bar.setHeight(92);
        bar.setRight(14);
        bar.setFrame(QRectF(0, 0, 1000, 92));
        bar.setSectionWidth(140);
        // Monday 2 March 2026, 08:00.
        bar.setStartDate(QDateTime(QDate(2026, 3, 2), QTime(7, 0), Qt::UTC));
        bar.applyLayout();
        const double y = std::round((bar.titleHeight() - 26) / 2);
        EXPECT_EQ(bar.filterButton()->frame(), QRectF(1000 - 14 - 80, y, 80, 26));
        EXPECT_EQ(bar.nextButton()->frame(), QRectF(1000 - 14 - 135, y, 31, 26));
        EXPECT_EQ(bar.todayButton()->frame(), QRectF(1000 - 14 - 215, y, 80, 26));
        EXPECT_EQ(bar.previousButton()->frame(), QRectF(1000 - 14 - 246, y, 31, 26));
        EXPECT_EQ(bar.titleView()->frame().width(), 1000 - 14 - 268);
        EXPECT_EQ(bar.todayButton()->title(), "Today");
        const QString expected = QString::fromUtf8(
            QByteArray(locale) == "de_DE" ? "MONTAG|DIENSTAG|MITTWOCH|DONNERSTAG|FREITAG|SAMSTAG|SONNTAG"
                                          : "MONDAY|TUESDAY|WEDNESDAY|THURSDAY|FRIDAY|SATURDAY|SUNDAY");
        QStringList shown;
        for (auto* label : bar.sectionTitleViews())
            shown << label->stringValue();
        EXPECT_EQ(shown.join('|'), expected);
        EXPECT_EQ(bar.sectionTitleViews()[3]->frame(), QRectF(420, 68, 140, 48));
    }
}

TEST_F(BoardTest, OnlyTodaysDayHasTheTodayColourAndAWhiteHeader)
{
    BVMacCalendarOverviewDelegate delegate;
    auto controller = std::make_shared<BVCalendarOverviewController>();
    std::unique_ptr<BVMacOverview> view(delegate.createOverviewForToolWithIdentifier(
        QStringLiteral("FOCUS/Calendar"), QRectF(0, 0, 900, 700)));
    view->setDelegate(&delegate);
    view->setController(controller);
    controller->overviewDidLoad();
    controller->overviewWillAppear();
    const int64_t today = controller->sectionForToday();
    ASSERT_GE(today, 0);
    const int64_t other = today == 0 ? 1 : 0;
    std::unique_ptr<BVMacSectionHeaderView> header(delegate.overviewViewForHeaderInSection(today));
    ASSERT_NE(dynamic_cast<BVMacCalendarOverviewHeaderView*>(header.get()), nullptr);
    EXPECT_EQ(header->backgroundColor(),
              BVMacColorNamed(QStringLiteral("CalendarSectionTodayBackground")));
    EXPECT_EQ(header->textColor(), QColor(Qt::white));
    header.reset(delegate.overviewViewForHeaderInSection(other));
    EXPECT_FALSE(header->backgroundColor().isValid());
    EXPECT_EQ(header->textColor(), QColor(185, 192, 202));
    EXPECT_EQ(delegate.overviewBackgroundColorForSection(today)->identifier(),
              "CalendarSectionTodayBackground");
    EXPECT_EQ(delegate.overviewBackgroundColorForSection(other), nullptr);
    EXPECT_EQ(delegate.overviewBackgroundColor()->identifier(), "CalendarBackground");
    // The controller gave the title bar the grid's first day and the table today's section.
    auto* bar = dynamic_cast<BVMacCalendarTitleBar*>(view->overviewTitleBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->startDate(), controller->calendarTasksModel()->startDate());
    EXPECT_EQ(bar->height(), 92);
    auto* tabular = qobject_cast<BVMacTabularOverview*>(view.get());
    ASSERT_NE(tabular, nullptr);
    EXPECT_EQ(tabular->overviewTableView()->defaultInsertionSection(), today);
    EXPECT_NE(dynamic_cast<BVMacCalendarView*>(tabular->overviewTableView()), nullptr);
}

// A screen reader reads the board's columns as lists and the grid's days as the cells of a table
// of weeks; each holds its own rows (task rows), not one flat list of every note.
TEST_F(BoardTest, ColumnsAndDaysReadAsGroupsHoldingTheirRows)
{
    std::vector<std::vector<double>> days(35);
    days[9] = {60, 60};
    days[34] = {60};
    const struct Case {
        const char* kind;
        std::vector<std::vector<double>> sections;
        QAccessible::Role tableRole;
        QAccessible::Role groupRole;
        int64_t groupWithRows;
        int columns;
    } cases[] = {
        {"board", {{60}, {}, {60, 60}, {}, {60}}, QAccessible::Grouping, QAccessible::List, 2, 0},
        {"grid", days, QAccessible::Table, QAccessible::Cell, 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Rows rows(c.sections);
        platform::View host;
        BVMacTableView& table = c.columns ? static_cast<BVMacTableView&>(
                                                show<BVMacCalendarView>(host, rows, 700, 600))
                                          : show<BVMacOrganizeView>(host, rows, 1000);
        BVMacTableViewAccessible::readSectionsAsGroups(
            &table,
            c.columns ? BVMacTableViewAccessible::Sections::Cells
                      : BVMacTableViewAccessible::Sections::Lists,
            c.columns, [](int64_t section) { return QStringLiteral("Group %1").arg(section); });
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&table);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->role(), c.tableRole);
        ASSERT_EQ(top->childCount(), int(c.sections.size()));

        QAccessibleInterface* group = top->child(int(c.groupWithRows));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), c.groupRole);
        EXPECT_EQ(group->text(QAccessible::Name),
                  QStringLiteral("Group %1").arg(c.groupWithRows));
        EXPECT_EQ(group->parent(), top);
        EXPECT_EQ(top->indexOfChild(group), int(c.groupWithRows));
        EXPECT_EQ(top->child(int(c.groupWithRows)), group);
        EXPECT_EQ(top->child(1)->childCount(), 0);
        ASSERT_EQ(group->childCount(), 2);
        for (int r = 0; r < 2; ++r) {
            QAccessibleInterface* row = group->child(r);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->role(), QAccessible::ListItem);
            EXPECT_EQ(row->text(QAccessible::Name),
                      QStringLiteral("Row %1.%2").arg(c.groupWithRows).arg(r));
            EXPECT_EQ(row->parent(), group);
            EXPECT_EQ(group->indexOfChild(row), r);
            // A row of a group is not a cell of the table around it.
            EXPECT_EQ(row->tableCellInterface(), nullptr);
        }
        EXPECT_EQ(group->child(2), nullptr);

        if (c.columns) {
            // Weeks are the table's rows, weekdays its columns; the day is the cell there.
            QAccessibleTableInterface* grid = top->tableInterface();
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->columnCount(), 7);
            EXPECT_EQ(grid->rowCount(), 5);
            EXPECT_EQ(grid->cellAt(1, 2), group);
            EXPECT_EQ(grid->cellAt(4, 6), top->child(34));
            EXPECT_EQ(grid->cellAt(5, 0), nullptr);
            EXPECT_EQ(grid->cellAt(0, 7), nullptr);
            ASSERT_NE(group->tableCellInterface(), nullptr);
            EXPECT_EQ(group->tableCellInterface()->rowIndex(), 1);
            EXPECT_EQ(group->tableCellInterface()->columnIndex(), 2);
        } else {
            EXPECT_EQ(top->tableInterface(), nullptr);
            EXPECT_EQ(group->tableCellInterface(), nullptr);
        }

        // A search that hides a row hides it from its group too.
        table.filterRowsWithIndexPaths(QSet<BVIndexPath> {BVIndexPath(c.groupWithRows, 1)});
        ASSERT_EQ(group->childCount(), 1);
        EXPECT_EQ(group->child(0)->text(QAccessible::Name),
                  QStringLiteral("Row %1.1").arg(c.groupWithRows));
        table.filterRowsWithIndexPaths(std::nullopt);

        // Selecting a row names the row itself in the announcement.
        QList<QAccessibleInterface*> announced;
        platform::Accessibility::setEventObserverForTesting([&](QAccessibleEvent* event) {
            if (event->type() == QAccessible::Selection)
                announced << event->accessibleInterface();
        });
        BVMacTableViewCell* cell = table.builtCellForRowAtIndexPath({c.groupWithRows, 1});
        ASSERT_NE(cell, nullptr);
        table.selectCell(cell, true);
        platform::Accessibility::setEventObserverForTesting({});
        EXPECT_EQ(announced, QList<QAccessibleInterface*> {group->child(1)});
        EXPECT_TRUE(group->child(1)->state().selected);
    }
}
