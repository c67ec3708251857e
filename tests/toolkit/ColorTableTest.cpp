// The interface's colour table as installed in the shared registry, and how its text and icons
// read against their backgrounds in the light and the dark palette.
#include "toolkit/BVMacBrivantaColorManager.h"
#include "toolkit/BVMacColor.h"

#include <QPainter>
#include <QPalette>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Installs the light table in the shared registry for the length of a scope and empties the
// registry at its end, also when a failed assertion leaves the test early.
struct Installed {
    Installed()
    {
        BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>(
            BVMacBrivantaColorManager::Palette::Light));
    }
    ~Installed() { BVColorManager::setInstance(nullptr); }
};

// Needs a registry to be installed. It answers null for an unknown identifier, and also for a
// colour that is not a BVMacColor, so callers check the result before using it.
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
    // The rows include translucent colours, so alpha is checked as well: 178 must come back as 178
    // / 255, about 0.698.
    const Case cases[] = {
        {"TintDefault", 0, 102, 204, 255},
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
        // QColor keeps 16 bits per channel, and 65535 is 257 times 255, so a value such as 102 /
        // 255 = 0.4 is held exactly. The tolerance only has to absorb floating-point rounding.
        EXPECT_NEAR(mac.redF(), c.red / 255.0, 1e-6);
        EXPECT_NEAR(mac.greenF(), c.green / 255.0, 1e-6);
        EXPECT_NEAR(mac.blueF(), c.blue / 255.0, 1e-6);
        EXPECT_NEAR(mac.alphaF(), c.alpha / 255.0, 1e-6);
        EXPECT_EQ(mac, QColor(c.red, c.green, c.blue, c.alpha));
        // The free function has to resolve the identifier to the same colour as the registry
        // lookup above.
        EXPECT_EQ(BVMacColorNamed(QLatin1String(c.identifier)), mac);
    }
}

TEST(ColorTable, FiftyEightIdentifiersEachRegisteredApart)
{
    // Counts what the table registers through a registry that records every registration.
    struct Recording : BVMacBrivantaColorManager {
        // A base class constructor cannot reach this override, so the names recorded show that the
        // table is filled after construction, by the time setInstance() returns.
        void addColorWithIdentifier(const QString& identifier, int r, int g, int b,
                                    int a) override
        {
            order.append(identifier);
            // Passing the call on keeps the registry working, so that the lookups further down
            // find real colours.
            BVMacBrivantaColorManager::addColorWithIdentifier(identifier, r, g, b, a);
        }
        QStringList order;
    };
    auto recording = std::make_shared<Recording>();
    BVColorManager::setInstance(recording);
    EXPECT_EQ(recording->order.size(), 58);
    // The set drops repeats, so the same size as the list means that no identifier was registered
    // twice.
    EXPECT_EQ(QSet<QString>(recording->order.begin(), recording->order.end()).size(), 58);
    EXPECT_EQ(recording->order.first(), QStringLiteral("TintDefault"));
    EXPECT_EQ(recording->order.last(), QStringLiteral("CalendarSectionTodayBackground"));
    // Two identifiers of one value are two entries: changing one leaves the other.
    recording->addColorWithIdentifier(QStringLiteral("ProjectsCellBadgeBackground"), 1, 2, 3, 4);
    // Only the other badge entry was overwritten; this one must still hold the value from the
    // table.
    EXPECT_EQ(BVMacColorNamed(QStringLiteral("ProjectsCellBadgeSelectedBackground")),
              QColor(214, 40, 30));
    EXPECT_EQ(BVMacColorNamed(QStringLiteral("ProjectsCellBadgeBackground")),
              QColor(1, 2, 3, 4));
    BVColorManager::setInstance(nullptr);
    // With no registry installed the lookup answers an invalid colour, which callers can test with
    // isValid().
    EXPECT_FALSE(BVMacColorNamed(QStringLiteral("TintDefault")).isValid());
}

TEST(ColorTable, AnonymousColorIsRegisteredNowhere)
{
    Installed installed;
    auto color = BVMacColor::colorWithMacColor(QColor(1, 2, 3));
    // The null identifier marks the colour as unnamed, and asking the registry for a null name
    // must not find it either.
    EXPECT_TRUE(color->identifier().isNull());
    EXPECT_EQ(color->macColor(), QColor(1, 2, 3));
    EXPECT_FALSE(BVColorManager::instance()->colorWithIdentifier(QString()));
    EXPECT_FALSE(colorNamed("NoSuchColour"));
}

namespace {

// WCAG's relative luminance of an opaque colour.
double luminance(const QColor& c)
{
    // Turns an sRGB channel from 0 to 1 into linear light: a straight line for the darkest values
    // and a power curve above them. 0 stays 0 and 1 stays 1.
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has luminance 1 and black 0; green counts most.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of `ink` (its alpha laid over the background) on the opaque `paper`.
double contrast(const QColor& ink, const QColor& paper)
{
    // Translucent ink has to be blended first, since the eye sees the mix. Black at alpha 204
    // (0.8) on white becomes a grey of 0.2 per channel, with luminance about 0.033 and a contrast
    // of about 12.6 instead of 21.
    const double a = ink.alphaF();
    const QColor laid = QColor::fromRgbF(float(ink.redF() * a + paper.redF() * (1 - a)),
                                         float(ink.greenF() * a + paper.greenF() * (1 - a)),
                                         float(ink.blueF() * a + paper.blueF() * (1 - a)));
    const double l1 = luminance(laid), l2 = luminance(paper);
    // Taking the lighter colour as the numerator makes the ratio the same for dark on light and
    // light on dark. It runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// The minimum ratio WCAG's level AA asks of text at normal size.
constexpr double kText = 4.5;

// Text on the background it is drawn on.
struct Pair {
    const char* ink;
    const char* paper;
};
// The rows hold identifiers and not colours, so one list serves both palettes. An ink drawn on
// several backgrounds needs a row for each, and a pair left out of the list is not checked.
const Pair kTextPairs[] = {
    {"TitleBarText", "TasksCellBackground"},
    {"TasksScratchCellTitle", "TasksScratchCellBackground"},
    {"ProjectsHeaderTitle", "ProjectsHeaderBackgroundLight"},
    {"ProjectsHeaderTitle", "ProjectsHeaderBackgroundDark"},
    {"ProjectsCellTitle", "ProjectsCellBackground"},
    {"ProjectsCellDescription", "ProjectsCellBackground"},
    {"ProjectsCellSelectedTitle", "ProjectsCellSelectedBackground"},
    {"ProjectsCellSelectedDescription", "ProjectsCellSelectedBackground"},
    {"ProjectsCellBadgeTitle", "ProjectsCellBadgeBackground"},
    {"ProjectsCellBadgeTitle", "ProjectsCellBadgeSelectedBackground"},
    {"TasksHeaderTitle", "TasksHeaderBackgroundLight"},
    {"TasksHeaderTitle", "TasksHeaderBackgroundDark"},
    {"TasksCellTitle", "TasksCellBackground"},
    {"TasksCellTitle", "TasksCellBackgroundAlternate"},
    {"TasksCellTitle", "TasksCellSelectedBackgroundEditable"},
    {"TasksCellDescription", "TasksCellBackground"},
    {"TasksCellDescription", "TasksCellBackgroundAlternate"},
    {"TasksCellDue", "TasksCellBackground"},
    {"TasksCellDue", "TasksCellBackgroundAlternate"},
    {"TasksCellDue", "TasksCellSelectedBackgroundEditable"},
    {"TasksCellSelectedTitle", "TasksCellSelectedBackgroundLight"},
    {"TasksCellSelectedTitle", "TasksCellSelectedBackgroundDark"},
    {"TasksCellSelectedDescription", "TasksCellSelectedBackgroundLight"},
    {"TasksCellSelectedDue", "TasksCellSelectedBackgroundLight"},
    {"SourceListSectionHeaderTitle", "SourceListBackground"},
    {"SourceListCellTitle", "SourceListBackground"},
    {"SourceListCellSelectedTitle", "SourceListCellSelectedBackground"},
    {"SourceListCellBadgeTitle", "SourceListCellBadgeBackground"},
    {"SourceListCellBadgeSelectedTitle", "SourceListCellBadgeSelectedBackground"},
    // The scope and filter titles, and the title of an active scope on the tint.
    {"TintDefault", "TasksCellBackground"},
    {"TintInverted", "TintDefault"},
};

const BVMacBrivantaColorManager::Palette kPalettes[] = {BVMacBrivantaColorManager::Palette::Light,
                                                        BVMacBrivantaColorManager::Palette::Dark};

// Used in the trace messages, so that a failure tells which palette it came from.
const char* nameOf(BVMacBrivantaColorManager::Palette palette)
{
    return palette == BVMacBrivantaColorManager::Palette::Dark ? "dark" : "light";
}

} // namespace

TEST(ColorTable, TextReadsAgainstItsBackgroundInBothPalettes)
{
    for (const auto palette : kPalettes) {
        // The palette has to be installed before the lookups in the inner loop, because the same
        // identifiers resolve to different colours under each one.
        BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>(palette));
        for (const Pair& pair : kTextPairs) {
            SCOPED_TRACE(QStringLiteral("%1: %2 on %3")
                             .arg(QLatin1String(nameOf(palette)), QLatin1String(pair.ink),
                                  QLatin1String(pair.paper))
                             .toStdString());
            const QColor ink = BVMacColorNamed(QLatin1String(pair.ink));
            const QColor paper = BVMacColorNamed(QLatin1String(pair.paper));
            // An invalid QColor reads as opaque black, so a misspelt ink could pass on a light
            // background if this were not checked first.
            ASSERT_TRUE(ink.isValid() && paper.isValid());
            EXPECT_GE(contrast(ink, paper), kText);
        }
    }
    BVColorManager::setInstance(nullptr);
}

// The task row's icons (status, priority, flag) are seen at 3:1 against the row backgrounds of
// both palettes: the icon's strongest colour, rendered, counts.
TEST(ColorTable, RowIconsStandOutFromTheRowsInBothPalettes)
{
    const char* icons[] = {"icon-flag-outline", "icon-flag", "status-inbox-s",
                           "status-someday-s", "status-actionable-s", "status-inprogress-s",
                           "status-completed-s", "status-cancelled-s", "indicator-notes",
                           "priority1-small", "priority2-small", "priority3-small",
                           "priority4-small"};
    // The same image files are measured under both palettes, so each icon needs a colour that
    // stands out from light rows and from dark ones.
    for (const auto palette : kPalettes) {
        BVColorManager::setInstance(std::make_shared<BVMacBrivantaColorManager>(palette));
        for (const char* row : {"TasksCellBackground", "TasksCellBackgroundAlternate"}) {
            const QColor paper = BVMacColorNamed(QLatin1String(row));
            for (const char* icon : icons) {
                SCOPED_TRACE(QStringLiteral("%1: %2 on %3")
                                 .arg(QLatin1String(nameOf(palette)), QLatin1String(icon),
                                      QLatin1String(row))
                                 .toStdString());
                QSvgRenderer svg(QStringLiteral(":/brivanta/images/%1.svg").arg(QLatin1String(icon)));
                // Also catches an icon that is missing from the application's resources, which
                // would otherwise just draw nothing.
                ASSERT_TRUE(svg.isValid());
                // Large, so that strokes have pixels of their full colour.
                QImage image(128, 128, QImage::Format_ARGB32);
                // A new QImage has undefined content; without the fill, stray opaque pixels could
                // count as icon colour.
                image.fill(Qt::transparent);
                QPainter painter(&image);
                svg.render(&painter);
                // Painting has to be finished before the pixels are read.
                painter.end();
                // 1 is the lowest ratio there is, so an icon without a single opaque pixel ends
                // below the limit and fails.
                double strongest = 1;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QColor pixel = image.pixelColor(x, y);
                        // Smoothed edges and translucent parts are left out, because contrast()
                        // expects its paper opaque but would blend such ink into a weaker colour
                        // than the icon's own.
                        if (pixel.alpha() == 255)
                            strongest = std::max(strongest, contrast(pixel, paper));
                    }
                EXPECT_GE(strongest, 3.0);
            }
        }
    }
    BVColorManager::setInstance(nullptr);
}

TEST(ColorTable, ThePaletteIsDarkWhenTheWindowIsDarkerThanItsText)
{
    struct Case {
        QColor window, text;
        BVMacBrivantaColorManager::Palette palette;
    } cases[] = {
        {QColor(239, 239, 239), Qt::black, BVMacBrivantaColorManager::Palette::Light},
        {QColor(32, 33, 36), QColor(230, 230, 230), BVMacBrivantaColorManager::Palette::Dark},
        // A mid-grey window: its text decides.
        {QColor(128, 128, 128), QColor(250, 250, 250), BVMacBrivantaColorManager::Palette::Dark},
        {QColor(128, 128, 128), QColor(10, 10, 10), BVMacBrivantaColorManager::Palette::Light},
    };
    // The two mid-grey cases share one window colour and expect opposite answers, so a fixed
    // brightness limit on the window alone could not pass them.
    for (const Case& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        palette.setColor(QPalette::WindowText, c.text);
        // The window colour's name is added to a failure message to tell the cases apart.
        EXPECT_EQ(BVMacBrivantaColorManager::paletteFor(palette), c.palette) << qPrintable(c.window.name());
    }
    // Each identifier has its dark counterpart, and the dark table is not the light one.
    BVColorManager::setInstance(
        std::make_shared<BVMacBrivantaColorManager>(BVMacBrivantaColorManager::Palette::Dark));
    // Lightness runs from 0 to 1, so backgrounds must lie in the darkest quarter and the title in
    // the lightest. The light table's title is black, lightness 0, and would fail here if it were
    // still in use.
    EXPECT_LT(BVMacColorNamed(QStringLiteral("TasksCellBackground")).lightnessF(), 0.25);
    EXPECT_GT(BVMacColorNamed(QStringLiteral("TasksCellTitle")).lightnessF(), 0.75);
    EXPECT_LT(BVMacColorNamed(QStringLiteral("SourceListBackground")).lightnessF(), 0.25);
    // The registry is shared by the whole process, so it is emptied here to keep the dark table
    // out of later tests.
    BVColorManager::setInstance(nullptr);
}
