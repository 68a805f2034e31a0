#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QFont;
class QWidget;

namespace rastrix::ui {

// The modal dialogs the program's windows ask the user through. The program's logic relies only
// on what they return; tests put a scripted stand-in in their place (SetDialogs).
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The files chosen in a file-open dialog that starts in `folder` (empty: cancelled).
  virtual QStringList OpenFiles(QWidget* owner, const QString& folder, const QString& filter) = 0;
  // The chosen folder, or nothing when the user cancels.
  virtual std::optional<QString> SelectFolder(QWidget* owner, const QString& caption) = 0;
  // A password typed with its characters hidden; the empty text when the user cancels.
  virtual QString InputPassword(QWidget* owner, const QString& caption, const QString& prompt) = 0;
  // A message with an information sign and an OK button.
  virtual void Information(QWidget* owner, const QString& text) = 0;
  // A plain message with an OK button.
  virtual void ShowMessage(QWidget* owner, const QString& text) = 0;
  // An error that ended an action (the application's error display).
  virtual void ShowError(QWidget* owner, const QString& text) = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool Confirm(QWidget* owner, const QString& text) = 0;
  // Opens a folder in the desktop's file manager.
  virtual void OpenFolder(const QString& folder) = 0;
};

// The width of a password box that shows its whole title and every line of its prompt.
int PasswordBoxWidth(const QFont& font, const QString& caption, const QString& prompt);

// The dialogs in use: Qt's own unless a stand-in was set. SetDialogs(nullptr) restores Qt's;
// the caller keeps the stand-in alive while it is set.
Dialogs& CurrentDialogs();
void SetDialogs(Dialogs* dialogs);

}  // namespace rastrix::ui
