#pragma once

class QWidget;

namespace rastrix::ui {

// The primary screen's logical pixels per inch, rounded; 96 when there is no screen (no
// application object yet, or a platform without displays).
int ScreenPixelsPerInch();

// Moves a top-level window so that it stands in the middle of the screen it is on.
void CenterOnScreen(QWidget& window);

}  // namespace rastrix::ui
