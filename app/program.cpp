/*
 * Builds the application, sets up the language registry and runs the main window's event loop;
 * once the window is destroyed, it shuts the registry down.
 */
#include "app/program.h"

#include <QApplication>

#include "app/form_main.h"
#include "app/languages.h"
#include "app/locale.h"
#include "engine/base/units.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace rastrix {

void StartUp() {
  vx::SetScreenPixelsPerInch(ui::ScreenPixelsPerInch());
  InitializeLocaleRegistry();
  RegisterEnglish();
  RegisterFrench();
  // This sets a title before any language is selected; SelectLocale later replaces it with
  // AppTitle.
  ui::SetApplicationTitle(QStringLiteral("Rastrix"));
}

void ShutDown() {
  FinalizeLocaleRegistry();
}

int RunProgram(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("rastrix"));
  StartUp();

  int status = 0;
  {
    TFormMain form_main;
    ui::SetMainWindow(&form_main);
    form_main.show();
    status = QApplication::exec();
    // The main-window pointer is cleared before form_main leaves scope, so ui::MainWindow never
    // returns a destroyed window.
    ui::SetMainWindow(nullptr);
  }
  ShutDown();
  return status;
}

}  // namespace rastrix
