// Printing a tool's task list into a PDF: the print copy is laid out at the printable width,
// filled from the same controller as the screen, cut into pages between rows, with its title
// once and every task once; the poppler tools read the PDF back as a person would see it.
#include "LogCapture.h"
#include "TaskRowFixture.h"

#include "overview/BVInboxTasksOverviewController.h"
#include "platform/PrintInfo.h"
#include "platform/Printer.h"
#include "platform/Window.h"
#include "screens/BVMacMoreTasksOverviewDelegate.h"
#include "screens/BVMacTabularOverview.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The standard output of a poppler tool; null when it did not run.
QString run(const QString& program, const QStringList& arguments)
{
    // A tool that can't start, takes longer than 30 seconds or exits with an error code gives a
    // null string, so callers see no text rather than a partial answer.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the number from the "Pages:" line that pdfinfo prints. Without such a line, as when the
// tool did not run, the count is 0, which fails the page check of the caller.
int pageCount(const QString& pdf)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The same number as first and last page limits pdftotext to one page, and the closing "-" sends
// the text to standard output, where run() collects it. The -layout option keeps the words of a
// row side by side as printed.
QString pageText(const QString& pdf, int page)
{
    const QString number = QString::number(page);
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), number, QStringLiteral("-l"),
                number, pdf, QStringLiteral("-")});
}

// Points the shared printer at a PDF file before each test and takes the screen down in a fixed
// order afterwards. A test stores its tasks first, then calls showInbox(), then prints through
// view.
class OverviewPrint : public TaskRowTest {
protected:
    void SetUp() override
    {
        TaskRowTest::SetUp();
        pdf = QDir::home().filePath(QStringLiteral("inbox.pdf"));
        platform::Printer* printer = platform::PrintInfo::sharedPrinter();
        ASSERT_NE(printer, nullptr);
        printer->setOutputFileName(pdf);
        // Letter is 612 x 792 points, so margins of 72 leave 468 points of printable width; the
        // expected widths and the pixel band below rest on these numbers.
        printer->device()->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter),
                                                     QPageLayout::Portrait,
                                                     QMarginsF(72, 72, 72, 72),
                                                     QPageLayout::Point));
        // With the panel on, printing would wait for a person to answer it.
        platform::PrintInfo::setShowsPrintPanel(false);
    }
    void TearDown() override
    {
        // The window owns the view, so the controller is taken off while the view still exists;
        // after window.reset() the pointer dangles. It is null in a test that never called
        // showInbox().
        if (view)
            view->setController(nullptr);
        window.reset();
        controller.reset();
        platform::PrintInfo::reset();
        TaskRowTest::TearDown();
    }
    // The Inbox on screen, over the tasks stored so far.
    void showInbox()
    {
        window = std::make_unique<platform::Window>(QSizeF(800, 600));
        view = static_cast<BVMacTabularOverview*>(delegate.createOverviewForToolWithIdentifier(
            QStringLiteral("inbox"), QRectF(0, 0, 800, 600)));
        window->contentView()->addSubview(view);
        view->setDelegate(&delegate);
        // No tool window drives this controller, so the three lifecycle calls are made here by
        // hand, in the order load, will appear, did appear.
        controller = std::make_shared<BVInboxTasksOverviewController>();
        view->setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        controller->overviewDidAppear();
        window->show();
    }

    QString pdf;
    BVMacMoreTasksOverviewDelegate delegate;
    std::unique_ptr<platform::Window> window;
    // Not owned here: the window deletes it.
    BVMacTabularOverview* view = nullptr;
    std::shared_ptr<BVInboxTasksOverviewController> controller;
};

} // namespace

TEST_F(OverviewPrint, ThePrintCopyIsLaidOutAtThePrintableWidthAndFilledFromTheController)
{
    addTask(QStringLiteral("Milk"), 0, home->oid());
    addTask(QStringLiteral("Bread"), 0, home->oid());
    showInbox();

    // The caller owns the print copy, which is why the test can end its life with reset() further
    // down.
    std::unique_ptr<platform::View> printed(view->printableViewForOverview());
    ASSERT_NE(printed, nullptr);
    // (612 - 72 - 72) / 0.75.
    EXPECT_EQ(printed->frame(), QRectF(0, 0, 624, printed->frame().height()));
    BVMacTableView* table = view->printTableView();
    ASSERT_NE(table, nullptr);
    // Printing works on a table of its own, and the one on screen must keep the view as its data
    // source while the copy exists.
    EXPECT_NE(table, view->overviewTableView());
    EXPECT_TRUE(table->isPrinting());
    EXPECT_EQ(table->frame().width(), 624);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2) << "the print table asks the controller";
    EXPECT_GE(printed->frame().height(), table->frame().height());
    EXPECT_EQ(view->overviewTableView()->dataSource(),
              static_cast<BVMacTableViewDataSource*>(view));

    // Once the print copy is gone, its table is no longer answered.
    printed.reset();
    EXPECT_EQ(view->printTableView(), nullptr);
}

TEST_F(OverviewPrint, AHundredAndTwentyTasksPrintOnSeveralPagesEachWholeAndOnce)
{
    QStringList names;
    for (int i = 1; i <= 120; ++i) {
        // Padded to three digits so that no name is part of another: "Errand 1" would also be
        // found in "Errand 10", while "Errand 001" is found only in itself.
        names << QStringLiteral("Errand %1").arg(i, 3, 10, QLatin1Char('0'));
        addTask(names.last(), 0, home->oid());
    }
    showInbox();
    LogCapture log;
    view->printOverview(nullptr);

    EXPECT_TRUE(log.contains("PRINT: Scaling 1.000000, paper width 612.000000"))
        << qPrintable(log.lines().join('\n'));
    ASSERT_TRUE(QFile::exists(pdf));
    // Kept beside the test for a person to look at.
    const QString kept = QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("inbox-print.pdf");
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(kept);
    QFile::copy(pdf, kept);
    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 3) << "pdfinfo reads the file";
    QString all;
    // Holds the page a name was found on, or -1 once a second page has it too. A name found
    // nowhere reads as 0 through value(), so the check for more than 0 catches both a lost and a
    // split or repeated row.
    QMap<QString, int> pageOf;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(pdf, page);
        all += text;
        for (const QString& name : names)
            if (text.contains(name))
                pageOf[name] = pageOf.contains(name) ? -1 : page;
    }
    // The title belongs to the first page only; a title repeated on each page would be counted
    // once per page.
    EXPECT_EQ(all.count(QStringLiteral("Inbox")), 1) << qPrintable(all.left(400));
    for (const QString& name : names) {
        EXPECT_EQ(all.count(name), 1) << qPrintable(name);
        EXPECT_GT(pageOf.value(name), 0) << qPrintable(name) << " is on one page only";
    }
    // Every page carries rows.
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(std::find(pageOf.begin(), pageOf.end(), page) != pageOf.end()) << page;

    // The title bar prints its text, not its grey background: the band at the top of the
    // first page stays nearly all white.
    const QString png = QDir::home().filePath(QStringLiteral("page"));
    // At 72 dots per inch one pixel is one point, so the margins end at pixel 72. With -singlefile
    // the tool adds only ".png" to the name, without a page number.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
         QStringLiteral("-singlefile"), pdf, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    int grey = 0;
    int all_ = 0;
    // Starts one pixel inside the margins: 27 rows by 466 columns on a page 612 wide, 12582 pixels
    // in all. The title's letters may darken fewer than 3145 of them; a filled bar would go far
    // beyond that.
    for (int y = 73; y < 100; ++y)
        for (int x = 73; x < page.width() - 73; ++x, ++all_)
            if (qGray(page.pixel(x, y)) < 235)
                ++grey;
    EXPECT_LT(grey, all_ / 4) << grey << " of " << all_ << " pixels are not white";
}

TEST_F(OverviewPrint, TheBaseOverviewPrintsNothing)
{
    std::unique_ptr<BVMacOverview> plain(
        BVMacOverview::create<BVMacOverview>(QRectF(0, 0, 400, 300)));
    EXPECT_EQ(plain->printableViewForOverview(), nullptr);
    LogCapture log;
    // The printer set in SetUp still points at the PDF path, so the missing file shows that
    // nothing was sent to it; the one log line shows that the call was noticed.
    plain->printOverview(nullptr);
    EXPECT_EQ(log.lines().filter(QStringLiteral("PRINT: ")).size(), 1);
    EXPECT_FALSE(QFile::exists(pdf));
}
