#pragma once

#include <QString>

namespace rastrix::ui {

// The program's texts break lines with carriage return and line feed; Qt's widgets break them
// with a line feed alone and would show the carriage return. Texts go through this on their way
// into a widget.
inline QString DisplayText(QString text) {
  return text.replace(QStringLiteral("\r\n"), "\n");
}

}  // namespace rastrix::ui
