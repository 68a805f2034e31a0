#include "platform/ui/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <thread>

namespace rastrix::ui {
namespace {

QString& TitleStore() {
  static QString title;
  return title;
}

QPointer<QWidget>& MainWindowStore() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

void SetApplicationTitle(const QString& title) {
  TitleStore() = title;
}

QString ApplicationTitle() {
  return TitleStore();
}

void SetMainWindow(QWidget* window) {
  MainWindowStore() = window;
}

QWidget* MainWindow() {
  return MainWindowStore().data();
}

QList<QWidget*> OpenWindows() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
  return QApplication::topLevelWidgets();
}

void ProcessMessages() {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForMessages(int timeout_ms) {
  if (timeout_ms <= 0) return;
  if (QCoreApplication::instance() == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  // A local loop ended by a precise timer: the thread sleeps in the event dispatcher until an
  // event or the timer wakes it, so waiting costs no processor time.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(timeout_ms);
  loop.exec();
}

}  // namespace rastrix::ui
