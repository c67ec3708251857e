// The interface's colour table as installed in the shared registry.
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacColor.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct Installed {
    Installed() { BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>()); }
    ~Installed() { BVColorManager::setInstance(nullptr); }
};

std::shared_ptr<BVMacColor> colorNamed(const char* identifier)
{
    return std::dynamic_pointer_cast<BVMacColor>(
        BVColorManager::instance()->colorWithIdentifier(QLatin1String(identifier)));
}

} // namespace

TEST(ColorTable, ComponentsAreTheTableOver255)
{
    Installed installed;
    struct Case {
        const char* identifier;
        int red, green, blue, alpha;
    };
    const Case cases[] = {
        {"TintDefault", 0, 128, 255, 255},
        {"ProjectsCellDescription", 0, 28, 60, 178},
        {"ProjectsHeaderBorderLight", 84, 82, 83, 255},
        {"TasksCellTitle", 0, 0, 0, 204},
        {"CalendarSectionTodayBackground", 165, 200, 235, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto color = colorNamed(c.identifier);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->identifier(), QLatin1String(c.identifier));
        const QColor mac = color->macColor();
        EXPECT_NEAR(mac.redF(), c.red / 255.0, 1e-6);
        EXPECT_NEAR(mac.greenF(), c.green / 255.0, 1e-6);
        EXPECT_NEAR(mac.blueF(), c.blue / 255.0, 1e-6);
        EXPECT_NEAR(mac.alphaF(), c.alpha / 255.0, 1e-6);
        EXPECT_EQ(mac, QColor(c.red, c.green, c.blue, c.alpha));
        EXPECT_EQ(BVMacColorNamed(QLatin1String(c.identifier)), mac);
    }
}

TEST(ColorTable, FiftyEightIdentifiersEachRegisteredApart)
{
    // Counts what the table registers through a registry that records every registration.
    struct Recording : BVMacBrivantaColorManager {
        void addColorWithIdentifier(const QString& identifier, int r, int g, int b,
                                    int a) override
        {
            order.append(identifier);
            BVMacBrivantaColorManager::addColorWithIdentifier(identifier, r, g, b, a);
        }
        QStringList order;
    };
    auto recording = std::make_shared<Recording>();
    BVColorManager::setInstance(recording);
    EXPECT_EQ(recording->order.size(), 58);
    EXPECT_EQ(QSet<QString>(recording->order.begin(), recording->order.end()).size(), 58);
    EXPECT_EQ(recording->order.first(), QStringLiteral("TintDefault"));
    EXPECT_EQ(recording->order.last(), QStringLiteral("CalendarSectionTodayBackground"));
    // Two identifiers of one value are two entries: changing one leaves the other.
    recording->addColorWithIdentifier(QStringLiteral("ProjectsCellBadgeBackground"), 1, 2, 3, 4);
    EXPECT_EQ(BVMacColorNamed(QStringLiteral("ProjectsCellBadgeSelectedBackground")),
              QColor(255, 68, 51));
    EXPECT_EQ(BVMacColorNamed(QStringLiteral("ProjectsCellBadgeBackground")),
              QColor(1, 2, 3, 4));
    BVColorManager::setInstance(nullptr);
    EXPECT_FALSE(BVMacColorNamed(QStringLiteral("TintDefault")).isValid());
}

TEST(ColorTable, AnonymousColorIsRegisteredNowhere)
{
    Installed installed;
    auto color = BVMacColor::colorWithMacColor(QColor(1, 2, 3));
    EXPECT_TRUE(color->identifier().isNull());
    EXPECT_EQ(color->macColor(), QColor(1, 2, 3));
    EXPECT_FALSE(BVColorManager::instance()->colorWithIdentifier(QString()));
    EXPECT_FALSE(colorNamed("NoSuchColour"));
}
