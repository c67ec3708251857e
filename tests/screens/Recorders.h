// Delegates that write down what the strips tell them, one line per call, for the tests to
// compare with the expected sequence.
#pragma once

#include "screens/BVMacContextToolbar.h"
#include "screens/BVMacSearchBar.h"
#include "screens/BVMacTitleBar.h"

#include <QStringList>

class RecordingDelegate : public BVMacContextToolbarDelegate,
                          public BVMacTitleBarDelegate,
                          public BVMacSearchBarDelegate {
public:
    void didSelectItemWithIndex(BVMacContextToolbar* toolbar, int64_t index) override
    {
        calls << QStringLiteral("item %1 %2").arg(toolbar->toolbarIdentifier()).arg(index);
    }
    void didSelectScope(BVMacTitleBar*, int64_t index) override
    {
        calls << QStringLiteral("scope %1").arg(index);
    }
    void titleBarDidSelectStatusIcon(BVMacTitleBar*) override { calls << "status"; }
    void didSelectFilterItemAtIndexPath(BVMacTitleBar*,
                                        const std::optional<BVIndexPath>& path) override
    {
        calls << (path ? QStringLiteral("filter %1,%2").arg(path->section()).arg(path->row())
                       : QStringLiteral("filter none"));
    }
    void didSearchForString(BVMacSearchBar*, const QString& text) override
    {
        calls << QStringLiteral("search \"%1\"").arg(text);
    }
    void searchBarDidClearSearch(BVMacSearchBar*) override { calls << "clear"; }
    void didSelectCategoryAtIndex(BVMacSearchBar*, int64_t index) override
    {
        calls << QStringLiteral("category %1").arg(index);
    }
    void searchBarDidPressDoneButton(BVMacSearchBar*) override { calls << "done"; }

    QStringList calls;
};

// A 16 x 16 (or any size) image of one colour.
inline QImage solidImage(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// True when some pixel of the area is clearly dark (text ink).
inline bool hasInk(const QImage& image, const QRect& area, int threshold = 110)
{
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixelColor(x, y).lightness() < threshold)
                return true;
    return false;
}
