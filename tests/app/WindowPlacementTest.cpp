// Where windows open: stored frames in the Mac meaning, centring when nothing is stored, and
// frames brought back when their title bar lies on no screen.
#include "app/BVWindowPlacement.h"

#include <gtest/gtest.h>

using namespace BVWindowPlacement;

TEST(WindowPlacement, StoredFramesMirrorAboutThePrimaryScreen)
{
    const QRect primary(0, 0, 1920, 1080);
    // A window 600 high whose bottom edge is 100 above the screen's bottom.
    EXPECT_EQ(fromStored(QRect(50, 100, 960, 600), primary), QRect(50, 380, 960, 600));
    for (const QRect& screen : {primary, QRect(-1280, 200, 1280, 1024)}) {
        const QRect frame(70, 30, 800, 500);
        EXPECT_EQ(fromStored(toStored(frame, screen), screen), frame);
        EXPECT_EQ(toStored(fromStored(frame, screen), screen), frame);
    }
}

TEST(WindowPlacement, FramesOpenWhereAPersonCanReachThem)
{
    // Two screens side by side; the primary's available area leaves out a 32-point top panel.
    const QList<QRect> areas {QRect(0, 32, 1920, 1048), QRect(1920, 0, 1280, 1024)};
    const QSize standard(960, 600);
    const struct {
        const char* name;
        QRect frame;
        QList<QRect> areas;
        QRect expected;
    } cases[] = {
        {"nothing stored", QRect(), areas, QRect(480, 256, 960, 600)},
        {"zero height counts as nothing", QRect(10, 10, 500, 0), areas, QRect(480, 256, 960, 600)},
        {"visible", QRect(100, 100, 900, 700), areas, QRect(100, 100, 900, 700)},
        {"on the second screen", QRect(2000, 50, 900, 700), areas, QRect(2000, 50, 900, 700)},
        {"mostly off right, grip still on screen", QRect(3150, 50, 900, 700), areas,
         QRect(3150, 50, 900, 700)},
        {"off right", QRect(3300, 50, 900, 700), areas, QRect(510, 206, 900, 700)},
        {"title bar above the screens", QRect(100, -40, 900, 700), areas,
         QRect(510, 206, 900, 700)},
        {"title bar under the top panel", QRect(100, 0, 900, 700), areas,
         QRect(510, 206, 900, 700)},
        {"larger than the screen, title bar off", QRect(-100, -100, 2500, 1400), areas,
         QRect(0, 32, 1920, 1048)},
        {"on a vanished screen",
         QRect(2000, 50, 900, 700),
         {areas.first()},
         QRect(510, 206, 900, 700)},
        {"no screen at all", QRect(), {}, QRect(-480, -300, 960, 600)},
    };
    for (const auto& test : cases)
        EXPECT_EQ(placedFrame(test.frame, standard, test.areas, 0), test.expected) << test.name;
}
