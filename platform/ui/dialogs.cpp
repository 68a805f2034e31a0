#include "platform/ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

#include "platform/ui/application.h"

namespace rastrix::ui {
namespace {

// Qt's own dialogs, not the desktop's: they behave the same on every desktop (and without one).
// Messages carry the application's title as their caption.
class QtDialogs final : public Dialogs {
 public:
  QStringList OpenFiles(QWidget* owner, const QString& folder, const QString& filter) override {
    return QFileDialog::getOpenFileNames(owner, QString(), folder, filter, nullptr,
                                         QFileDialog::DontUseNativeDialog);
  }

  std::optional<QString> SelectFolder(QWidget* owner, const QString& caption) override {
    const QString folder = QFileDialog::getExistingDirectory(
        owner, caption, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
  }

  QString InputPassword(QWidget* owner, const QString& caption, const QString& prompt) override {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner, caption, prompt, QLineEdit::Password, QString(), &ok);
    return ok ? text : QString();
  }

  void Information(QWidget* owner, const QString& text) override {
    QMessageBox::information(owner, ApplicationTitle(), text);
  }

  void ShowMessage(QWidget* owner, const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, owner);
    box.exec();
  }

  void ShowError(QWidget* owner, const QString& text) override {
    QMessageBox::critical(owner, ApplicationTitle(), text);
  }

  bool Confirm(QWidget* owner, const QString& text) override {
    return QMessageBox::question(owner, ApplicationTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }

  // A URL handed to the desktop, never a command line: no text of the folder's name can
  // become part of a command.
  void OpenFolder(const QString& folder) override {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  }
};

Dialogs*& Override() {
  static Dialogs* dialogs = nullptr;
  return dialogs;
}

}  // namespace

Dialogs& CurrentDialogs() {
  static QtDialogs qt_dialogs;
  return Override() != nullptr ? *Override() : qt_dialogs;
}

void SetDialogs(Dialogs* dialogs) {
  Override() = dialogs;
}

}  // namespace rastrix::ui
