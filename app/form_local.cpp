#include "app/form_local.h"

#include <QShowEvent>

namespace rastrix {

TFormlocal::TFormlocal(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void TFormlocal::Localize() {
  localized_ = true;
}

void TFormlocal::Relocalize() {
  if (isVisible()) {
    Localize();
  } else {
    localized_ = false;
  }
}

void TFormlocal::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system (a window restored from the taskbar);
  // only the program's own showing counts as the window being shown.
  if (!event->spontaneous()) {
    if (!localized_) Localize();
    FormShow();
  }
  QDialog::showEvent(event);
}

}  // namespace rastrix
