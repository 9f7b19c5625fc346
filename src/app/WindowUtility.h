#pragma once
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/Layout.h"

class QAction;

namespace quillon {

// 0 when `window` is not among the program's open windows, else its place counted from 1.
int16_t IsFormLoaded(const QWidget* window);

// Stops drawing of one window while it is rebuilt; one window at a time.
void LockWindowRedraw(QWidget* window);
void UnlockWindowRedraw();

// Every window the program places goes through PlaceWindow, which puts it whole in the available
// area (without panels and docks) of the screen that holds the middle of the wanted place: a side
// longer than the area's is cut to it, never below the window's minimum size, then the window
// moves the least that brings it inside. `left` and `top` are the frame's (twips); `outerSize`,
// when given, is the frame's size to take, else the window keeps its size where it fits. Until
// a window manager has framed a newly shown window its frame is not known; the placing is done
// again once it is.
void PlaceWindow(QWidget* window, double left, double top,
                 std::optional<WindowSize> outerSize = std::nullopt);

// Centres the window on its screen, placed by PlaceWindow's rule.
void CenterForm(QWidget* window);

// What the frame adds to the window's size (nothing before a window manager has framed it).
QSize FrameExtra(const QWidget* window);

// The available area of the screen that holds the middle of `place` (twips), or of the
// window's screen when none does; nothing without a screen.
std::optional<TwipsRect> AvailableArea(const QWidget* window, const TwipsRect& place);

// A menu item that names a file, a view or a report: the name shows as it is ("R&D.hl7" with
// its "&", not as a shortcut mark) and NameOfItem gives it back unchanged.
void SetItemName(QAction* item, const QString& name);
QString NameOfItem(const QAction* item);

}  // namespace quillon
