// A table printed as a print copy in a stacked print view: the pages end only between rows, a
// section's header stays with its first row, every row is measured and drawn, and the PDF is
// saved beside the test for a person to look at.
#include "TableFixture.h"
#include "platform/PrintOperation.h"
#include "toolkit/BVMacContainerView.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A line under the list that notes whether it was drawn for the screen.
class Footer : public BVMacLayoutableView {
public:
    QSizeF preferredSize() const override { return QSizeF(300, 30); }
    int32_t flexible() const override { return Fixed; }
    void drawRect(QPainter&, const QRectF&) override
    {
        drawnToScreen.append(platform::PrintOperation::isDrawingToScreen());
    }
    QList<bool> drawnToScreen;
};

} // namespace

TEST(TablePrint, AThreeSectionListBreaksPagesOnlyBetweenRows)
{
    RecordingSource source;
    source.rows = {12, 9, 14};
    source.titles = {"Today", "Tomorrow", "Later"};
    // Rows of a few heights, so that page ends fall unevenly.
    int64_t next = 0;
    source.heightForWidth = [&next](double) { return 30 + 14 * (next++ % 3); };
    auto container = std::make_unique<BVMacContainerView>(QRectF(0, 0, 300, 100));
    container->setLayoutMode(BVMacContainerView::VerticalLayout);
    auto* table = new BVMacTableView(QRectF(0, 0, 300, 100));
    table->setPrinting(true);
    table->setRowSeparatorColor(Qt::lightGray);
    table->setDataSource(&source);
    table->setDelegate(&source);
    container->addSubview(table);
    auto* footer = new Footer;
    container->addSubview(footer);
    table->reloadData();
    // The list measures its rows at the page's width, and then knows its height.
    for (int round = 0; round < 3; ++round)
        container->setFrameSize(QSizeF(300, table->preferredSize().height() + 30));
    ASSERT_EQ(table->visibleCells().size(), 12 + 9 + 14) << "a print copy builds every row";

    const QString pdf =
        QDir(QStringLiteral(BRIVANTA_TEST_OUTPUT_DIR)).filePath("table-print.pdf");
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(300, 400), QPageSize::Point),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    platform::PrintOperation operation(container.get(), &printer);
    ASSERT_TRUE(operation.runOperation());

    const QList<QRectF> pages = operation.pageRects();
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(pages.first().top(), 0);
    EXPECT_EQ(pages.last().bottom(), container->frame().height());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        EXPECT_LE(pages[i].height(), 400);
        if (i > 0) {
            EXPECT_EQ(pages[i].top(), pages[i - 1].bottom()) << "page " << i;
        }
    }
    // No row is cut, and no header ends a page without its first row.
    for (qsizetype i = 0; i + 1 < pages.size(); ++i) {
        const double end = pages[i].bottom();
        for (BVMacTableViewCell* cell : table->visibleCells()) {
            const QRectF row = table->convertRectToView(cell->frame(), container.get());
            EXPECT_TRUE(row.bottom() <= end || row.top() >= end)
                << "page " << i << " ends at " << end << " inside row "
                << qPrintable(RecordingSource::at(cell->indexPath()));
        }
        for (int64_t s = 0; s < table->numberOfSections(); ++s) {
            const QRectF header = table->headerViewForSection(s)->frame();
            const QRectF first = table->rectForRowAtIndexPath(BVIndexPath(s, 0));
            EXPECT_TRUE(header.top() >= end || first.bottom() <= end)
                << "page " << i << " ends under the header of section " << s;
        }
    }
    EXPECT_FALSE(footer->drawnToScreen.isEmpty());
    EXPECT_FALSE(footer->drawnToScreen.contains(true));
    EXPECT_TRUE(platform::PrintOperation::isDrawingToScreen());

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // One page object per recorded page.
    qsizetype pageObjects = 0;
    auto match = QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))
                     .globalMatch(QString::fromLatin1(bytes));
    while (match.hasNext()) {
        match.next();
        ++pageObjects;
    }
    EXPECT_EQ(pageObjects, pages.size());
}
