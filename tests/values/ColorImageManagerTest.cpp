/*
 * Exercises the colour and image registries, which map identifiers to shared objects and are
 * reached through one installed instance each. The base classes register nothing when asked to add
 * or load, so small subclasses here create the objects and count the calls. Installing a colour
 * manager makes it define its table at once, whereas installing an image manager loads nothing.
 * The instance is shared by the whole process, and the first checks of two tests need it to be
 * unset.
 */
#include "values/BVColorManager.h"
#include "values/BVImageManager.h"

#include <gtest/gtest.h>

namespace {

// Stand-ins for the toolkit's registries: they make values the base cannot.
class RgbaColor : public BVColor {
public:
    RgbaColor(const QString& identifier, int r, int g, int b, int a)
        : BVColor(identifier), rgba{r, g, b, a}
    {
    }
    int rgba[4];
};

class TableColorManager : public BVColorManager {
public:
    // Makes a new colour on every call and never alters an existing one, so a second call for an
    // identifier replaces the entry.
    void addColorWithIdentifier(const QString& identifier, int r, int g, int b, int a) override
    {
        registerColor(identifier, std::make_shared<RgbaColor>(identifier, r, g, b, a));
    }
    // Registers through the shared instance, as the application's table does.
    void defineGlobalColors() override
    {
        // Counted before the shared instance is used. That instance must already be set when this
        // runs, so installing has to store the manager first and define the colours afterwards.
        ++definitions;
        BVColorManager::instance()->addColorWithIdentifier("TintDefault", 0, 128, 255, 255);
    }
    int definitions = 0;
};

class CountingImageManager : public BVImageManager {
public:
    void loadImageWithName(const QString& name, const QString& identifier) override
    {
        // Counts the request even if no image comes of it. The name "missing" plays an image that
        // cannot be found and leaves its identifier unregistered.
        ++loads;
        if (name != "missing")
            registerImage(identifier, std::make_shared<BVImage>(identifier));
    }
    int loads = 0;
};

// Gives null for a null colour or one of another type. The pointer leads into the colour itself,
// so it must not be used after the last owner lets go.
const int* rgbaOf(const std::shared_ptr<BVColor>& color)
{
    auto rgba = std::dynamic_pointer_cast<RgbaColor>(color);
    return rgba ? rgba->rgba : nullptr;
}

} // namespace

TEST(ColorManager, InstallingDefinesTheTableOnceAndNullClearsIt)
{
    EXPECT_EQ(BVColorManager::instance(), nullptr);
    auto manager = std::make_shared<TableColorManager>();
    BVColorManager::setInstance(manager);
    EXPECT_EQ(BVColorManager::instance(), manager.get());
    EXPECT_EQ(manager->definitions, 1);
    // Points into the colour the manager holds. Installing the manager again below registers a new
    // one, so the value has to be read before that.
    const int* tint = rgbaOf(manager->colorWithIdentifier("TintDefault"));
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint[1], 128);
    EXPECT_EQ(manager->colorWithIdentifier("TintDefault")->identifier(), "TintDefault");

    // Each installation defines the table again; clearing calls nothing.
    BVColorManager::setInstance(manager);
    EXPECT_EQ(manager->definitions, 2);
    BVColorManager::setInstance(nullptr);
    EXPECT_EQ(BVColorManager::instance(), nullptr);
    EXPECT_EQ(manager->definitions, 2);
}

TEST(ColorManager, LookUpsReplacementAndTheInertBase)
{
    // Never installed: adding and looking up work on the object itself and do not need the shared
    // instance.
    TableColorManager manager;
    EXPECT_EQ(manager.colorWithIdentifier("Nothing"), nullptr);
    EXPECT_EQ(manager.colorWithIdentifier(QString()), nullptr);
    manager.addColorWithIdentifier("ProjectsHeaderBorderLight", 84, 82, 83, 255);
    auto first = manager.colorWithIdentifier("ProjectsHeaderBorderLight");
    manager.addColorWithIdentifier("ProjectsHeaderBorderLight", 110, 108, 109, 255);
    auto second = manager.colorWithIdentifier("ProjectsHeaderBorderLight");
    EXPECT_NE(first, second);
    // The new entry has red 110 and the old colour keeps 84. The old one lives on because the test
    // still holds a share in it.
    EXPECT_EQ(rgbaOf(second)[0], 110);
    EXPECT_EQ(rgbaOf(first)[0], 84); // a colour already handed out stays as it was

    // The base registry makes no colours: registrations through it are lost.
    auto base = std::make_shared<BVColorManager>();
    BVColorManager::setInstance(base);
    base->addColorWithIdentifier("TintDefault", 0, 128, 255, 255);
    EXPECT_EQ(base->colorWithIdentifier("TintDefault"), nullptr);

    EXPECT_TRUE(BVColor().identifier().isNull());
}

TEST(ImageManager, InstallingLoadsNothingAndUnknownIdentifiersGiveNull)
{
    EXPECT_EQ(BVImageManager::instance(), nullptr);
    auto manager = std::make_shared<CountingImageManager>();
    BVImageManager::setInstance(manager);
    EXPECT_EQ(BVImageManager::instance(), manager.get());
    // Images are loaded by explicit calls, so after installing even a known marker gives null
    // until it has been asked for.
    EXPECT_EQ(manager->loads, 0);
    EXPECT_EQ(manager->imageWithIdentifier("MarkerDue"), nullptr);

    manager->loadImageWithName("indicator_due", "MarkerDue");
    manager->loadImageWithName("missing", "MarkerNext");
    auto due = manager->imageWithIdentifier("MarkerDue");
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->identifier(), "MarkerDue");
    EXPECT_EQ(manager->imageWithIdentifier("MarkerNext"), nullptr);
    // Loading under a used identifier puts a new image in its place. The comparison is safe from a
    // reused address because the test still holds the old one.
    manager->loadImageWithName("indicator_due2", "MarkerDue");
    EXPECT_NE(manager->imageWithIdentifier("MarkerDue"), due);

    BVImageManager::setInstance(nullptr);
    EXPECT_EQ(BVImageManager::instance(), nullptr);
    // The base registry loads nothing.
    BVImageManager base;
    base.loadImageWithName("indicator_due", "MarkerDue");
    EXPECT_EQ(base.imageWithIdentifier("MarkerDue"), nullptr);
}

TEST(ImageManager, MapEntriesOutsideTheMapAreEmpty)
{
    auto image = std::make_shared<BVImage>("Priority4");
    // The second entry is null on purpose: a null answer can mean an empty entry or an index
    // outside the map, and the caller cannot tell which.
    const BVImageMap map{image, nullptr};
    EXPECT_EQ(BVImageMapEntry(map, 0), image);
    EXPECT_EQ(BVImageMapEntry(map, 1), nullptr);
    EXPECT_EQ(BVImageMapEntry(map, 2), nullptr);
    EXPECT_EQ(BVImageMapEntry(map, -1), nullptr);
}
