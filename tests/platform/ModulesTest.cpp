// The modules the program opens when first needed (printing, SVG drawings): found beside an
// installed program or else in the build tree; without one, the program cannot print or draw its
// images, and says so by printing nothing and drawing null images.
#include "platform/Image.h"
#include "platform/Modules.h"
#include "platform/PrintInfo.h"
#include "platform/PrintOperation.h"
#include "platform/Printer.h"
#include "platform/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace {

// Whether a library whose file name contains `name` is mapped into this process.
bool mapped(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}

class Square : public platform::View {
public:
    Square()
        : platform::View(QRectF(0, 0, 200, 120))
    {
    }
    void drawRect(QPainter& painter, const QRectF&) override
    {
        painter.fillRect(QRectF(0, 0, 200, 120), Qt::darkBlue);
    }
};

// Prints a small view with the panel off; the answer `done` gave, none if it never came.
std::optional<bool> printSquare()
{
    platform::PrintInfo::setShowsPrintPanel(false);
    std::optional<bool> printed;
    platform::PrintOperation::printView(std::make_unique<Square>(), nullptr,
                                        [&](bool ok) { printed = ok; });
    return printed;
}

} // namespace

TEST(Modules, QtsPrintSupportIsLoadedOnTheFirstPrintAndItsSvgLibraryWithTheFirstImage)
{
    EXPECT_FALSE(mapped("libQt6PrintSupport"));
    EXPECT_FALSE(mapped("libQt6Svg"));
    // Asking for the paper opens the printing module: its answers are the printer's own.
    EXPECT_GT(platform::PrintInfo::paperWidth(), 0);
    EXPECT_TRUE(mapped("libQt6PrintSupport"));
    EXPECT_FALSE(mapped("libQt6Svg"));
    // Images rendered ahead on the pool thread open the SVG module there.
    platform::Image::preload({QStringLiteral("star")});
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(mapped("libQt6Svg"));
    EXPECT_FALSE(platform::Image::named(QStringLiteral("star")).isNull());
}

TEST(Modules, TheSharedPrinterKeepsTheMarginsAndPrintsIntoItsPdf)
{
    platform::Printer* printer = platform::PrintInfo::sharedPrinter();
    ASSERT_NE(printer, nullptr);
    const QMarginsF margins = printer->device()->pageLayout().margins(QPageLayout::Point);
    EXPECT_EQ(margins, QMarginsF(72, 90, 72, 90));
    EXPECT_EQ(platform::PrintInfo::leftMargin(), 72);
    EXPECT_EQ(platform::PrintInfo::rightMargin(), 72);
    EXPECT_EQ(printer->device()->pageLayout().mode(), QPageLayout::StandardMode);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("square.pdf"));
    printer->setOutputFileName(pdf);
    EXPECT_EQ(printSquare(), std::optional<bool>(true));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
}

namespace {

struct ModulePlace {
    enum Installed { None, Copy, Broken };
    const char* name;
    Installed installed;  // in the installed layout beside the program: the modules, or files
                          // of their names that are no libraries
    bool built;           // the build tree's modules are there
};

void PrintTo(const ModulePlace& place, std::ostream* out)
{
    *out << place.name;
}

class ModulePlaces : public testing::TestWithParam<ModulePlace> {};

} // namespace

// One process opens each module once: gtest_discover_tests runs each case in a process of its own.
TEST_P(ModulePlaces, AreFoundBesideAnInstalledProgramOrInTheBuildTreeForOneNotInstalledAndElseNothingPrintsOrDraws)
{
    const ModulePlace& place = GetParam();
    const QString built = QStringLiteral(BRIVANTA_MODULES_BUILT);
    QTemporaryDir prefix;
    const QString program = prefix.filePath(QStringLiteral("usr/bin"));
    ASSERT_TRUE(QDir().mkpath(program));
    const QString installed =
        QDir::cleanPath(QDir(program).filePath(QStringLiteral(BRIVANTA_MODULES_FROM_PROGRAM)));
    const QStringList names {QStringLiteral("printing"), QStringLiteral("svg")};
    for (const QString& name : names) {
        const QString file = QStringLiteral("libbrivanta_%1.so").arg(name);
        ASSERT_TRUE(QFileInfo::exists(QDir(built).filePath(file))) << qPrintable(file);
        if (place.installed != ModulePlace::None) {
            ASSERT_TRUE(QDir().mkpath(installed));
        }
        if (place.installed == ModulePlace::Copy) {
            ASSERT_TRUE(QFile::copy(QDir(built).filePath(file), QDir(installed).filePath(file)));
        }
        QFile broken(QDir(installed).filePath(file));
        if (place.installed == ModulePlace::Broken) {
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a library") > 0);
        }
    }
    platform::Modules::setSearch(program, place.built ? built : prefix.filePath("missing"));

    const QString pdf = prefix.filePath(QStringLiteral("square.pdf"));
    if (platform::Printer* printer = platform::PrintInfo::sharedPrinter())
        printer->setOutputFileName(pdf);
    const std::optional<bool> printed = printSquare();
    const bool drawn = !platform::Image::named(QStringLiteral("star")).isNull();

    const bool copied = place.installed == ModulePlace::Copy;
    // An installed program never falls back to the build tree, even when its own copy is broken.
    const bool found = copied || (place.built && place.installed == ModulePlace::None);
    const QString folder = copied ? installed : place.built ? built : QString();
    for (const QString& name : names) {
        const QString expected =
            found ? QDir(folder).filePath(QStringLiteral("libbrivanta_%1.so").arg(name))
                  : QString();
        EXPECT_EQ(QFileInfo(platform::Modules::fileOf(name)).canonicalFilePath(),
                  QFileInfo(expected).canonicalFilePath())
            << qPrintable(name);
    }
    EXPECT_EQ(printed, std::optional<bool>(found));
    EXPECT_EQ(drawn, found);
    QFile file(pdf);
    EXPECT_EQ(file.open(QIODevice::ReadOnly) && file.read(5).startsWith("%PDF-"), found);
    if (!found) {
        // The print copy is still laid out: on A4 with the default margins.
        EXPECT_EQ(qRound(platform::PrintInfo::paperWidth()), 595);
        EXPECT_EQ(platform::PrintInfo::leftMargin(), 72);
        EXPECT_EQ(platform::PrintInfo::rightMargin(), 72);
        EXPECT_EQ(platform::PrintInfo::sharedPrinter(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ModulePlaces,
                         testing::Values(
                             ModulePlace {"InstalledAndBuilt", ModulePlace::Copy, true},
                             ModulePlace {"InstalledOnly", ModulePlace::Copy, false},
                             ModulePlace {"BuiltOnly", ModulePlace::None, true},
                             ModulePlace {"BrokenInstalledAndBuilt", ModulePlace::Broken, true},
                             ModulePlace {"BrokenInstalledOnly", ModulePlace::Broken, false},
                             ModulePlace {"Neither", ModulePlace::None, false}),
                         [](const testing::TestParamInfo<ModulePlace>& info) {
                             return std::string(info.param.name);
                         });
