#include "app/WindowUtility.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace quillon {

int16_t IsFormLoaded(const QWidget* window)
{
    // A window counts as open once it has been shown (it then has a native window).
    int16_t index = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->testAttribute(Qt::WA_WState_Created))
            continue;
        ++index;
        if (w == window)
            return index;
    }
    return 0;
}

namespace {
QPointer<QWidget>& LockedWindow()
{
    static QPointer<QWidget> locked;
    return locked;
}
}  // namespace

void LockWindowRedraw(QWidget* window)
{
    UnlockWindowRedraw();
    if (window) {
        window->setUpdatesEnabled(false);
        LockedWindow() = window;
    }
}

void UnlockWindowRedraw()
{
    if (QWidget* w = LockedWindow()) {
        w->setUpdatesEnabled(true);
        w->update();
    }
    LockedWindow() = nullptr;
}

QSize FrameExtra(const QWidget* window)
{
    return window->frameGeometry().size() - window->size();
}

namespace {

TwipsRect ToTwips(const QRect& r)
{
    return {PixelsToTwips(r.x()), PixelsToTwips(r.y()), PixelsToTwips(r.width()),
            PixelsToTwips(r.height())};
}

bool FrameKnown(const QWidget* window)
{
    return window->isVisible() && window->frameGeometry() != window->geometry();
}

// One placing by the rule of PlaceWindow, with what is known of the frame now. Without
// `resize` the window takes a new size only where it is larger than the area.
void FitAndPlace(QWidget* window, TwipsRect wanted, bool resize)
{
    const QSize extra = FrameExtra(window);
    const QSize outer = window->frameGeometry().size();
    // Fitted as large as the window will be: no smaller than its minimum size.
    const QSize least = window->minimumSize() + extra;
    wanted.width = std::max(wanted.width, PixelsToTwips(least.width()));
    wanted.height = std::max(wanted.height, PixelsToTwips(least.height()));
    if (const std::optional<TwipsRect> area = AvailableArea(window, wanted))
        wanted = FitIntoArea(wanted, *area);
    // move() places the frame; Qt sizes the inside.
    if (resize || wanted.width < PixelsToTwips(outer.width())
        || wanted.height < PixelsToTwips(outer.height()))
        window->resize(QSize(static_cast<int>(std::ceil(wanted.width / TwipsPerPixel)),
                             static_cast<int>(std::ceil(wanted.height / TwipsPerPixel)))
                       - extra);
    window->move(TwipsToPixels(wanted.left), TwipsToPixels(wanted.top));
}

const char* const FramePlacerName = "framePlacer";

// Runs `place` now and, unless the window's frame is known, once more when it is: else the
// outer size would be taken for the inside and the frame's place for the inside's (a stored
// place would grow the window and creep at every start, a fitted one would stick out by the
// frame). However late a busy manager frames the window it is placed again (checked often at
// first, then seldom); a window with no manager (or none that frames it) keeps the first
// placing.
void PlaceNowAndOnceFramed(QWidget* window, const std::function<void()>& place)
{
    delete window->findChild<QTimer*>(QLatin1String(FramePlacerName), Qt::FindDirectChildrenOnly);
    place();
    if (FrameKnown(window))
        return;
    constexpr int FastIntervalMs = 20;
    constexpr int FastTicks = 150;  // three seconds
    constexpr int SlowIntervalMs = 250;
    constexpr int MaxTicks = FastTicks + 240;  // another minute
    auto* timer = new QTimer(window);
    timer->setObjectName(QLatin1String(FramePlacerName));
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [=] {
        const bool known = FrameKnown(window);
        if (known || ++*ticks >= MaxTicks) {
            timer->stop();
            timer->setObjectName(QString());
            timer->deleteLater();
        } else if (*ticks == FastTicks) {
            timer->setInterval(SlowIntervalMs);
        }
        if (known)
            place();
    });
    timer->start(FastIntervalMs);
}

}  // namespace

std::optional<TwipsRect> AvailableArea(const QWidget* window, const TwipsRect& place)
{
    const QScreen* screen = QGuiApplication::screenAt(QPoint(
        TwipsToPixels(place.left + place.width / 2), TwipsToPixels(place.top + place.height / 2)));
    if (!screen)
        screen = window->screen();
    if (!screen)
        return std::nullopt;
    return ToTwips(screen->availableGeometry());
}

void PlaceWindow(QWidget* window, double left, double top, std::optional<WindowSize> outerSize)
{
    if (!window)
        return;
    PlaceNowAndOnceFramed(window, [window, left, top, outerSize] {
        const QSize outer = window->frameGeometry().size();
        FitAndPlace(window,
                    {left, top, outerSize ? outerSize->width : PixelsToTwips(outer.width()),
                     outerSize ? outerSize->height : PixelsToTwips(outer.height())},
                    outerSize.has_value());
    });
}

void CenterForm(QWidget* window)
{
    if (!window || !window->screen())
        return;
    // A window with a layout takes its final size when the layout first works: before the
    // placing, so that the size placed is the size shown.
    if (QLayout* layout = window->layout())
        layout->activate();
    PlaceNowAndOnceFramed(window, [window] {
        const QScreen* screen = window->screen();
        if (!screen)
            return;
        const QRect whole = screen->geometry();
        const QSize outer = window->frameGeometry().size();
        const TwipsRect place =
            CenterRect(PixelsToTwips(outer.width()), PixelsToTwips(outer.height()),
                       PixelsToTwips(whole.width()), PixelsToTwips(whole.height()));
        FitAndPlace(window,
                    {PixelsToTwips(whole.x()) + place.left, PixelsToTwips(whole.y()) + place.top,
                     place.width, place.height},
                    false);
    });
}

void SetItemName(QAction* item, const QString& name)
{
    item->setData(name);
    item->setText(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
}

QString NameOfItem(const QAction* item)
{
    return item->data().toString();
}

}  // namespace quillon
