// A window's drawing surface made before it first shows, its pages mapped in before the first
// paint, and kept by that paint.

#include "QtTestSupport.h"

#include "shell/WindowSurface.h"

#include <QBackingStore>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

// Whether every page under the image's pixels is resident.
bool AllPagesResident(const QImage& image)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(image.constBits()) & ~(page - 1);
    const auto end =
        reinterpret_cast<uintptr_t>(image.constBits()) + static_cast<uintptr_t>(image.sizeInBytes());
    std::vector<unsigned char> flags((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, flags.data()) != 0)
        return false;
    for (unsigned char flag : flags)
        if ((flag & 1) == 0)
            return false;
    return true;
}

const QImage* Surface(QWidget& window)
{
    QPaintDevice* device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

class CPaintedWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

}  // namespace

TEST(WindowSurfaceTest, TheSurfaceIsMadeAtTheWindowsSizeMappedInAndKeptByTheFirstPaint)
{
    TestApplication();
    CPaintedWindow window;
    window.resize(900, 700);
    // Another object of the native window's is not taken for the surface's thread.
    window.winId();
    auto* neighbour = new QObject(window.windowHandle());
    CSurfacePrefault::Start(window);
    const QImage* made = Surface(window);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size(), QSize(900, 700) * window.devicePixelRatio());
    const uchar* bits = made->constBits();
    CSurfacePrefault::Wait(window);
    EXPECT_TRUE(AllPagesResident(*made));
    EXPECT_EQ(neighbour->parent(), window.windowHandle());

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(RunEventsUntil([&] { return window.paints > 0; }));
    const QImage* painted = Surface(window);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(painted->constBits(), bits);
    EXPECT_EQ(painted->pixelColor(450, 350), QColor(Qt::darkCyan));
}

TEST(WindowSurfaceTest, AWindowThatIsShownOrHasAnOwnerIsLeftAlone)
{
    TestApplication();
    QWidget owner;
    owner.resize(400, 300);
    auto* dialog = new QDialog(&owner);
    dialog->resize(200, 100);
    CSurfacePrefault::Start(*dialog);
    // Making the dialog's native window here would have made every widget of its owner native.
    EXPECT_EQ(dialog->windowHandle(), nullptr);
    EXPECT_FALSE(owner.testAttribute(Qt::WA_NativeWindow));

    CPaintedWindow shown;
    shown.resize(300, 200);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    CSurfacePrefault::Start(shown);
    EXPECT_EQ(shown.windowHandle()->findChild<CSurfacePrefault*>(), nullptr);
}
