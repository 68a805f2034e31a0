#include "platform/ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>

#include "platform/ui/application.h"

namespace rastrix::ui {

int PasswordBoxWidth(const QFont& font, const QString& caption, const QString& prompt) {
  // The window manager draws the title in its own font, often bold, beside an icon and three
  // buttons, and cuts what does not fit.
  QFont title_font = font;
  title_font.setBold(true);
  const QFontMetrics title(title_font);
  const int title_width = title.horizontalAdvance(caption) + 8 * title.height();
  // The prompt's longest line (the file name stands on a line of its own) and the margins.
  const QFontMetrics text(font);
  int prompt_width = 0;
  for (const QString& line : prompt.split(u'\n')) {
    prompt_width = std::max(prompt_width, text.horizontalAdvance(line));
  }
  return std::max(title_width, prompt_width + 4 * text.height());
}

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
    QInputDialog box(owner);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Password);
    box.setMinimumWidth(PasswordBoxWidth(box.font(), caption, prompt));
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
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
