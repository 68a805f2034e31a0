#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace rastrix::ui {

// The application's title: the name under which the program presents itself to the user.
// The main window shows it (on Linux the taskbar entry of a program is its main window).
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The application's main window, once the program has made one (nullptr before and after).
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// Every top-level window the application has open (shown or hidden), in no particular order.
QList<QWidget*> OpenWindows();

// Handles every event already waiting for the user-interface thread, then returns.
// Harmless without an application object.
void ProcessMessages();

// Handles events as they arrive, sleeping in between, until `timeout_ms` milliseconds have
// passed. Sleeps without an application object.
void WaitForMessages(int timeout_ms);

}  // namespace rastrix::ui
