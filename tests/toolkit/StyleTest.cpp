// Styles, style collections and image maps with images loaded on first use.
#include "LogCapture.h"

#include "toolkit/EXImageMap.h"
#include "toolkit/EXStyle.h"
#include "toolkit/EXStyleCollection.h"

#include <gtest/gtest.h>

namespace {

// The tests count this text in the captured log, so it has to follow the wording of the map's
// warning, with the names of both the image and the map.
const QString kWarning = QStringLiteral("WARNING: Could not load image 'no-such-icon' in image map "
                                        "'Markers'");

// Installs an empty style collection as the default for the length of a scope. The destructor sets
// the default back to null, because it is shared by the whole process: a later test would
// otherwise still find the styles and maps added here.
struct DefaultCollection {
    DefaultCollection()
        : collection(std::make_shared<EXStyleCollection>())
    {
        EXStyleCollection::setDefaultCollection(collection);
    }
    ~DefaultCollection() { EXStyleCollection::setDefaultCollection(nullptr); }
    std::shared_ptr<EXStyleCollection> collection;
};

} // namespace

TEST(Style, NamedStylesThroughTheDefaultCollection)
{
    // Lookups by name go through the default collection and give null while there is none, so
    // these two checks have to come before one is installed.
    EXPECT_FALSE(EXStyle::styleNamed(QStringLiteral("Title")));
    EXPECT_FALSE(EXImageMap::imageMapNamed(QStringLiteral("Markers")));
    DefaultCollection installed;
    auto title = std::make_shared<EXStyle>(QStringLiteral("Title"));
    EXPECT_FALSE(title->color());
    EXPECT_FALSE(title->font());
    title->setColor(UIColor::colorWithRed(1, 0, 0, 0.5));
    title->setFont(UIFont());
    installed.collection->addStyle(title);
    installed.collection->addStyle(std::make_shared<EXStyle>()); // no name: ignored
    EXPECT_EQ(EXStyle::styleNamed(QStringLiteral("Title")), title);
    const QColor red = EXStyle::styleNamed(QStringLiteral("Title"))->color()->NSColor();
    EXPECT_EQ(red.red(), 255);
    // 0.5 * 255 is 127.5, which is rounded up to 128; the same holds for the grey at the end of
    // the test.
    EXPECT_EQ(red.alpha(), 128);
    EXPECT_FALSE(EXStyle::styleNamed(QString()));
    // A second style of the same name takes the place of the first.
    auto replacement = std::make_shared<EXStyle>(QStringLiteral("Title"));
    installed.collection->addStyle(replacement);
    EXPECT_EQ(EXStyle::styleNamed(QStringLiteral("Title")), replacement);

    auto map = std::make_shared<EXImageMap>(QStringLiteral("Markers"));
    installed.collection->addImageMap(map);
    installed.collection->addImageMap(std::make_shared<EXImageMap>());
    EXPECT_EQ(EXImageMap::imageMapNamed(QStringLiteral("Markers")), map);

    EXPECT_EQ(UIColor().NSColor(), QColor(Qt::black));
    EXPECT_EQ(UIColor::whiteColor().NSColor(), QColor(Qt::white));
    EXPECT_EQ(UIColor::colorWithWhite(0.5, 1).NSColor().red(), 128);
}

TEST(ImageMap, LoadsOnFirstUseAndWarnsOnEveryAttemptForAMissingImage)
{
    LogCapture log;
    EXImageMap map(QStringLiteral("Markers"));
    // Adding records the name and does not load the image, so even the missing one leaves the log
    // empty until it is asked for.
    map.addImageNamed(QStringLiteral("indicator_due"));
    map.addImageNamed(QStringLiteral("no-such-icon"));
    ASSERT_EQ(map.imageCount(), 2);
    // The indexes just outside the valid 0 and 1 give null values and no warning.
    for (int64_t index : {int64_t(-1), int64_t(2)}) {
        EXPECT_TRUE(map.imageAtIndex(index).isNull());
        EXPECT_TRUE(map.nameForImageAtIndex(index).isNull());
    }
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(map.imageAtIndex(0).size(), QSizeF(16, 16));
    // A failed load is not remembered: each request tries again and warns again.
    EXPECT_TRUE(map.imageAtIndex(1).isNull());
    EXPECT_TRUE(map.imageAtIndex(1).isNull());
    EXPECT_EQ(log.count(kWarning), 2);
    // Asking for the whole list tries the missing image a third time. It keeps its place as a null
    // image, so the indexes of images and names still agree.
    EXPECT_EQ(map.images().size(), 2);
    EXPECT_EQ(log.count(kWarning), 3);
    EXPECT_TRUE(map.images().at(1).isNull());
}

TEST(ImageMap, NameListsAndImageListsStayOfOneLength)
{
    LogCapture log;
    EXImageMap map(QStringLiteral("Statuses"));
    map.setImagesNames({QStringLiteral("status-inbox"), QStringLiteral("status-trash-s"),
                        QStringLiteral("star")});
    EXPECT_EQ(map.imageCount(), 3);
    // This refers to a list held by the map, so it is read here only, before the names are
    // replaced below.
    const QList<platform::Image>& images = map.images();
    ASSERT_EQ(images.size(), 3);
    for (const platform::Image& image : images)
        EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(log.lines().isEmpty());

    EXImageMap other(QStringLiteral("Other"));
    other.addImagesFromMap(map);
    // The map grows while it is also the source. Its three names must be added once, which gives
    // 6, and index 5 is then the copy of index 2.
    other.addImagesFromMap(other); // itself: its names twice
    EXPECT_EQ(other.imageNames().size(), 6);
    EXPECT_EQ(other.nameForImageAtIndex(5), QStringLiteral("star"));
    EXPECT_EQ(other.images().size(), 6);

    // No names: an empty map that can grow again.
    map.setImagesNames({});
    EXPECT_EQ(map.imageCount(), 0);
    EXPECT_TRUE(map.images().isEmpty());
    map.addImageNamed(QStringLiteral("star"));
    EXPECT_EQ(map.imageCount(), 1);
    EXPECT_FALSE(map.imageAtIndex(0).isNull());
    // Setting names replaces the list instead of extending it: "star" goes and two images remain.
    map.setImageNames({QStringLiteral("tv"), QStringLiteral("car")});
    EXPECT_EQ(map.images().size(), 2);
}
