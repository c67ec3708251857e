/*
 * Builds the three strips inside one background view, renders the view to an image and saves that
 * as strips.png in the test output directory. It then samples the same image, so the checks apply
 * to exactly the picture a person sees. They look for a blue tint on the active scope and filter
 * and for dark pixels in the title.
 */
#include "Recorders.h"

#include "toolkit/BVMacBackgroundView.h"
#include "toolkit/BVMacBrivantaColorManager.h"
#include "values/BVColorManager.h"

#include <QDir>

#include <gtest/gtest.h>

// The strips of a tool's screen stacked as the overview shows them, saved for a person to look
// at: the title bar with its status icon, scopes and filter, a navigation toolbar and the search
// bar.
TEST(Strips, ComposedScreenRendersAndIsSaved)
{
    BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>());
    BVMacBackgroundView screen(QRectF(0, 0, 720, 150));
    screen.setBackgroundColor(Qt::white);

    // The strips meet without gaps: the title bar covers 0 to 64, the toolbar 64 to 108 and the
    // search bar 108 to 148, which leaves two rows of the white screen below.
    auto* title = new BVMacTitleBar(QRectF(0, 0, 720, 64));
    title->setBackgroundColor(QColor(236, 239, 242));
    title->setBackgroundAlternativeColor(QColor(250, 251, 252));
    title->setBorderColor(QColor(205, 210, 216));
    title->setLeft(14);
    title->setRight(14);
    title->setIconSpacing(8);
    title->setTitle("Today");
    title->setStatusIcon(solidImage(24, 24, QColor(52, 184, 89)));
    title->setScopeValues({"Due", "Next", "All"});
    title->filterButton()->setChoiceList([] {
        auto list = std::make_shared<EXChoiceList>();
        list->addItemWithTitle("All projects", 0);
        list->addItemWithTitle("Garden", 1);
        return list;
    }());
    // Row 1 of section 0 is "Garden", the second entry. The tint check on the filter further down
    // relies on this choice.
    title->filterButton()->setChoiceIndexPath(BVIndexPath(0, 1));
    screen.addSubview(title);
    title->setNeedsApplyLayout();

    auto* toolbar = new BVMacContextToolbar(QRectF(0, 64, 720, 44));
    toolbar->setBackgroundColor(QColor(232, 235, 238));
    toolbar->setBackgroundAlternateColor(QColor(246, 247, 248));
    const char* actions[] = {"New", "Delete"};
    for (int i = 0; i < 2; ++i) {
        auto item = std::make_shared<BVMacContextToolbarItem>(i, actions[i]);
        item->setTitle(actions[i]);
        item->setWidth(56);
        toolbar->addItem(item);
    }
    screen.addSubview(toolbar);
    toolbar->setNeedsApplyLayout();

    auto* search = new BVMacSearchBar(QRectF(0, 108, 720, 40));
    search->searchField()->setStringValue("milk");
    search->setBorderColor(QColor(205, 210, 216));
    screen.addSubview(search);

    // grab() renders the view and its children without a window being shown.
    const QImage image = screen.grab().toImage();
    const QString path = QDir(BRIVANTA_TEST_OUTPUT_DIR).filePath("strips.png");
    ASSERT_TRUE(image.save(path));
    // The active scope is tinted, the active filter too; the title has ink.
    const QRectF scope = title->scopeToggleToolbar()->frame();
    // The title bar sits at the screen's origin, so frames of its parts serve directly as image
    // positions. Grey has equal red and blue, so a lead of more than 60 for blue means a tint.
    const QColor active = image.pixelColor(int(scope.x()) + 5, int(scope.center().y()));
    EXPECT_GT(active.blue(), active.red() + 60);
    const QRectF filter = title->filterButton()->frame();
    const QColor filterFace = image.pixelColor(int(filter.x()) + 10, int(filter.center().y()) + 6);
    EXPECT_GT(filterFace.blue(), filterFace.red() + 60);
    EXPECT_TRUE(hasInk(image, title->titleView()->frame().toRect()));
}
