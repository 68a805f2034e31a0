#include "app/program.h"

#include <QApplication>

#include "app/form_info.h"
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
  ui::SetApplicationTitle(QStringLiteral("Rastrix"));
}

void ShutDown() {
  FinalizeLocaleRegistry();
}

int RunProgram(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("rastrix"));
  StartUp();

  // The main window is still to come: until then the program speaks the user's language at
  // once and shows its information window, which closes itself, and ends.
  SelectLocale(-1);
  {
    TFormTemp info;
    info.ShowModal();
  }

  ShutDown();
  return 0;
}

}  // namespace rastrix
