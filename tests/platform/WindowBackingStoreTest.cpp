// A window prepared for its first picture has its backing store sized and its memory in place
// when it is first exposed, before Qt paints into it; the picture is the one it would have been.
#include "platform/Window.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// How many of the pages whole inside the image are in memory, of how many.
std::pair<size_t, size_t> residentPages(const QImage& image)
{
    const auto bits = reinterpret_cast<uintptr_t>(image.constBits());
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (bits + page - 1) & ~(page - 1);
    const uintptr_t end = (bits + uintptr_t(image.sizeInBytes())) & ~(page - 1);
    if (end <= from)
        return {0, 0};
    std::vector<unsigned char> flags((end - from) / page);
    if (mincore(reinterpret_cast<void*>(from), end - from, flags.data()) != 0)
        return {0, flags.size()};
    size_t resident = 0;
    for (unsigned char flag : flags)
        resident += flag & 1;
    return {resident, flags.size()};
}

// Looks at the backing store as Qt is about to handle the window's first exposure.
class ExposureWatch : public QObject {
public:
    explicit ExposureWatch(QWidget* window)
        : window_(window)
    {
    }
    bool exposed = false;
    QSize storeSize;
    std::pair<size_t, size_t> pages;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !exposed && window_->backingStore()) {
            exposed = true;
            storeSize = window_->backingStore()->size();
            if (QPaintDevice* device = window_->backingStore()->paintDevice();
                device && device->devType() == QInternal::Image)
                pages = residentPages(*static_cast<QImage*>(device));
        }
        return false;
    }

private:
    QWidget* window_;
};

QImage firstPicture(bool prepared, ExposureWatch** watchOut, platform::Window& window)
{
    window.setBackgroundColor(QColor(20, 120, 200));
    window.resize(960, 600);
    window.show();
    auto* watch = new ExposureWatch(&window);
    watch->setParent(&window);
    // Installed first, so it looks after the preparation (filters run newest first).
    window.windowHandle()->installEventFilter(watch);
    if (prepared)
        window.prepareBackingStore();
    QElapsedTimer waited;
    waited.start();
    while (!watch->exposed && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    *watchOut = watch;
    QPaintDevice* device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device)->copy()
                                                            : QImage();
}

} // namespace

TEST(WindowBackingStore, IsSizedAndMappedAtTheFirstExposureAndDrawsTheSamePicture)
{
    platform::Window plain;
    ExposureWatch* plainWatch = nullptr;
    const QImage plainPicture = firstPicture(false, &plainWatch, plain);
    ASSERT_TRUE(plainWatch->exposed);

    platform::Window window;
    ExposureWatch* watch = nullptr;
    const QImage picture = firstPicture(true, &watch, window);
    ASSERT_TRUE(watch->exposed);
    EXPECT_EQ(watch->storeSize, window.size());
    ASSERT_GT(watch->pages.second, 500u); // 960 by 600 at 4 bytes a pixel
    EXPECT_EQ(watch->pages.first, watch->pages.second);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture, plainPicture);
}
