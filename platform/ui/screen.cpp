/*
 * Reads screen facts through Qt, falling back to a default or doing nothing when no screen can be
 * found.
 */
#include "platform/ui/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace rastrix::ui {

int ScreenPixelsPerInch() {
  constexpr int kDefaultPixelsPerInch = 96;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return kDefaultPixelsPerInch;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return kDefaultPixelsPerInch;
  const double dpi = screen->logicalDotsPerInch();
  // The negated test also turns away NaN; 120.5 then rounds to 121.
  if (!(dpi >= 1.0 && dpi <= 10000.0)) return kDefaultPixelsPerInch;
  return static_cast<int>(std::lround(dpi));
}

void CenterOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Frame geometry counts the decorations, so the whole framed window is centred within the area
  // that panels leave free.
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace rastrix::ui
