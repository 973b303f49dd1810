#include "shell/WindowSurface.h"

#include "foundation/MemoryPages.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPaintDevice>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

void CSurfacePrefault::Start(QWidget& window)
{
    // A window with an owner is left alone: making its native window here would make every
    // widget of its owner native as well.
    if (!window.isWindow() || window.parentWidget())
        return;
    window.winId();
    QWindow* handle = window.windowHandle();
    QBackingStore* store = window.backingStore();
    if (!handle || !store || handle->isExposed())
        return;
    // The first paint asks for the same size and keeps the surface made here.
    store->resize(window.size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    auto* prefault = new CSurfacePrefault;
    prefault->setParent(handle);
    handle->installEventFilter(prefault);
    const uchar* bits = image->constBits();
    const size_t length = static_cast<size_t>(image->sizeInBytes());
    prefault->m_thread = std::thread([bits, length] { PrefaultPages(bits, length); });
}

void CSurfacePrefault::Wait(QWidget& window)
{
    if (QWindow* handle = window.windowHandle()) {
        if (auto* prefault = handle->findChild<CSurfacePrefault*>(QString(), Qt::FindDirectChildrenOnly))
            prefault->Finish();
    }
}

CSurfacePrefault::~CSurfacePrefault()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CSurfacePrefault::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::UpdateRequest:
    // A new size makes the surface afresh and paints at once: a window maximised by the window
    // manager before its first exposure.
    case QEvent::Resize: Finish(); break;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            Finish();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void CSurfacePrefault::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
    if (parent()) {
        parent()->removeEventFilter(this);
        deleteLater();
    }
}
