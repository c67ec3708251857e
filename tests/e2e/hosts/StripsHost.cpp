// Host program of the strips journey: a real window with a title bar (three scopes and a filter
// menu) above a search bar. It prints what their delegates hear ("heard ..."), and the probe
// lines the test drives it by.
#include "e2e/HostProbe.h"
#include "platform/Window.h"
#include "screens/BVMacSearchBar.h"
#include "screens/BVMacTitleBar.h"
#include "values/EXChoiceList.h"

#include <QApplication>
#include <QLineEdit>

namespace {

// One object stands behind both bars, so what the title bar and the search bar tell it comes out
// as a single stream in the order of the calls. It keeps no state: each override turns its
// arguments into one line.
class Reporter : public BVMacTitleBarDelegate, public BVMacSearchBarDelegate {
public:
    void didSelectScope(BVMacTitleBar*, int64_t index) override
    {
        HostProbe::heard(QStringLiteral("scope %1").arg(index));
    }
    void titleBarDidSelectStatusIcon(BVMacTitleBar*) override
    {
        HostProbe::heard(QStringLiteral("status"));
    }
    void
    didSelectFilterItemAtIndexPath(BVMacTitleBar*, const std::optional<BVIndexPath>& path) override
    {
        // An empty optional is printed as "none"; otherwise the path is read, so section 0, row 2
        // gives "filter 0,2".
        HostProbe::heard(path ? QStringLiteral("filter %1,%2").arg(path->section()).arg(path->row())
                              : QStringLiteral("filter none"));
    }
    void didSearchForString(BVMacSearchBar*, const QString& text) override
    {
        // The quotes keep an empty text or one with outer spaces readable: an empty search prints
        // search "".
        HostProbe::heard(QStringLiteral("search \"%1\"").arg(text));
    }
    void searchBarDidClearSearch(BVMacSearchBar*) override
    {
        HostProbe::heard(QStringLiteral("clear"));
    }
    void didSelectCategoryAtIndex(BVMacSearchBar*, int64_t index) override
    {
        HostProbe::heard(QStringLiteral("category %1").arg(index));
    }
    void searchBarDidPressDoneButton(BVMacSearchBar*) override
    {
        HostProbe::heard(QStringLiteral("done"));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    HostProbe::pinFont();
    HostProbe probe;
    // Declared before the window, so it is destroyed after it; the bars are handed its bare
    // address as their delegate.
    Reporter reporter;

    // The height is the sum of the two bars, 64 + 40 = 104, and the search bar starts at 64, where
    // the title bar ends.
    platform::Window window(QSizeF(700, 104));
    window.setWindowTitle(QStringLiteral("Brivanta strips"));
    window.setBackgroundColor(Qt::white);

    auto* titleBar = new BVMacTitleBar(QRectF(0, 0, 700, 64));
    titleBar->setTitle(QStringLiteral("Groceries"));
    titleBar->setScopeValues(
        {QStringLiteral("All"), QStringLiteral("Open"), QStringLiteral("Done")});
    auto filters = std::make_shared<EXChoiceList>();
    filters->addItemWithTitle(QStringLiteral("All tasks"), 0);
    filters->addItemWithTitle(QStringLiteral("Due soon"), 1);
    filters->addItemWithTitle(QStringLiteral("Flagged"), 2);
    titleBar->filterButton()->setChoiceList(filters);
    titleBar->setDelegate(&reporter);
    // Asked for once the title, the scopes and the filter choices are set, so that the layout has
    // all of them to work from.
    titleBar->setNeedsApplyLayout();
    window.contentView()->addSubview(titleBar);

    auto* searchBar = new BVMacSearchBar(QRectF(0, 64, 700, 40));
    searchBar->setCategories({QStringLiteral("Titles"), QStringLiteral("Notes")});
    // The name goes on the inner QLineEdit, not on the search field that wraps it.
    searchBar->searchField()->lineEdit()->setObjectName(QStringLiteral("search"));
    searchBar->setDelegate(&reporter);
    window.contentView()->addSubview(searchBar);

    // The centres are taken after a paint, when the bars have their places in the window. "ready"
    // goes last, so whoever waits for it already has the three points.
    probe.afterNextPaint(&window, [&] {
        // Scopes count from zero, so 2 is "Done", the last of the three.
        HostProbe::reportCentre(QStringLiteral("scope 2"),
                                titleBar->scopeToggleToolbar()->buttonAtIndex(2));
        HostProbe::reportCentre(QStringLiteral("filter"), titleBar->filterButton());
        HostProbe::reportCentre(QStringLiteral("search"), searchBar->searchField());
        HostProbe::report(QStringLiteral("ready"));
    });
    window.show();
    return app.exec();
}
