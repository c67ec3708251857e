// Host program of the table journey: a table of three titled sections of labelled rows in a
// scroll view of a real window, taking several rows at once. It prints the selection whenever it
// changes ("heard selected (s,r) ..."), the scroll position ("heard scrolled Y"), the point of
// every fully shown row ("at row S,R X Y", printed before the scroll position that shows it) and
// the keyboard's holder ("heard focus ...").
#include "e2e/HostProbe.h"
#include "platform/Font.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTableViewCell.h"
#include "toolkit/BVMacTextField.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace {

QString pathText(const BVIndexPath& path)
{
    return QStringLiteral("(%1,%2)").arg(path.section()).arg(path.row());
}

// A row with a single label, which takes part in no editing; the table's own selection and focus
// are what it serves to show.
class LabelCell : public BVMacTableViewCell {
public:
    explicit LabelCell(const BVIndexPath& path)
        : BVMacTableViewCell(path)
    {
        label = createLabelView();
        label->setFont(platform::Font::systemFont(13));
        contentView()->addSubview(label);
    }
    void layoutContentView(const QRectF& rect) override
    {
        // Held at zero so that a row narrower than the two margins does not give a negative width;
        // a row 360 wide gives 344.
        label->setFrame(QRectF(8, 10, std::max(0.0, rect.width() - 16), 22));
    }

    BVMacTextField* label;
};

// Data source and delegate in one, over fixed data. The lookups by at() need a section from 0 to
// 2, which numberOfSectionsInTableView announces.
class Lists : public QObject, public BVMacTableViewDataSource, public BVMacTableViewDelegate {
public:
    BVMacTableViewCell* cellForRowAtIndexPath(BVMacTableView*, const BVIndexPath& path,
                                              BVMacTableViewCell* reusable) override
    {
        auto* cell = dynamic_cast<LabelCell*>(reusable);
        if (!cell)
            cell = new LabelCell(path);
        // Written for new and reused cells alike, since a reused one still shows its former row.
        // Rows are counted from one in the text: section 1, row 0 reads "Tomorrow task 1".
        cell->label->setStringValue(QStringLiteral("%1 task %2")
                                        .arg(titles.at(path.section()))
                                        .arg(path.row() + 1));
        return cell;
    }
    int64_t numberOfSectionsInTableView(BVMacTableView*) override { return titles.size(); }
    QString titleForHeaderInSection(BVMacTableView*, int64_t section) override
    {
        return titles.at(section);
    }
    int64_t numberOfRowsInSection(BVMacTableView*, int64_t section) override
    {
        return rows.at(section);
    }

    const QStringList titles {QStringLiteral("Today"), QStringLiteral("Tomorrow"),
                              QStringLiteral("Later")};
    // One count for each title, matched by index. The number of sections comes from titles, so a
    // title added without a count would make at() fail here.
    const QList<int64_t> rows {4, 4, 12};
};

// Sorted so that one selection gives one text however the table keeps it; the watch compares these
// texts to find a change. With nothing selected the text is empty.
QString selectionText(BVMacTableView* table)
{
    QList<BVIndexPath> paths = table->allIndexPathsForSelectedRows().values();
    std::sort(paths.begin(), paths.end());
    QStringList parts;
    for (const BVIndexPath& path : paths)
        parts << pathText(path);
    return parts.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;

    platform::Window window(QSizeF(360, 400));
    window.setWindowTitle(QStringLiteral("Brivanta table"));
    auto* scrollView = new platform::ScrollView(QRectF(0, 0, 360, 400));
    scrollView->setHasVerticalScroller(true);
    scrollView->setAutoresizingMask(platform::View::AutoresizeFlexibleWidth
                                    | platform::View::AutoresizeFlexibleHeight);
    window.contentView()->addSubview(scrollView);
    auto* table = new BVMacTableView(QRectF(0, 0, 360, 400));
    scrollView->setDocumentView(table);
    Lists lists;
    table->setDataSource(&lists);
    table->setDelegate(&lists);
    table->setAllowsMultipleSelections(true);
    table->reloadData();

    // Prints what changed since the last look: rows' points and the scroll position, the
    // selection, the keyboard's holder.
    QTimer watch;
    // Differs from the position 0 of an unscrolled table, so the first look counts as a scroll and
    // prints the points of the rows shown at the start.
    double scrolled = -1;
    QString selection;
    QString focus;
    // Holds the watch back until the window has painted. The timer may tick earlier, when rows
    // might not yet have their places.
    bool shown = false;
    // The state is looked at, not listened to, so a change that is undone between two ticks is not
    // printed. Within one tick the scroll lines come first, then the selection, then the focus.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!shown)
            return;
        const double y = scrollView->contentView()->boundsOrigin().y();
        if (y != scrolled) {
            scrolled = y;
            for (BVMacTableViewCell* cell : table->visibleCells())
                if (cell->visibleRect().height() == cell->frame().height())
                    HostProbe::reportCentre(
                        QStringLiteral("row %1,%2")
                            .arg(cell->indexPath().section())
                            .arg(cell->indexPath().row()),
                        cell);
            HostProbe::heard(QStringLiteral("scrolled %1").arg(y));
        }
        const QString now = selectionText(table);
        if (now != selection)
            HostProbe::heard(QStringLiteral("selected ") + (selection = now));
        platform::View* responder = window.firstResponder();
        // The cast is null for a null responder and for any view that is not a row itself. What is
        // left is the table or, for anything else, "none".
        auto* cell = qobject_cast<BVMacTableViewCell*>(responder);
        const QString holder = cell ? pathText(cell->indexPath())
                                    : responder == table ? QStringLiteral("table")
                                                         : QStringLiteral("none");
        if (holder != focus)
            HostProbe::heard(QStringLiteral("focus ") + (focus = holder));
    });
    // Started before the window shows, which is harmless because of the flag above.
    watch.start(10);

    probe.afterNextPaint(&window, [&] {
        // Set in the same callback that prints "ready", so the watch's first lines follow it.
        shown = true;
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    return app.exec();
}
