// Shared by the main window's tests: a scripted stand-in for the dialogs, the fixtures and a
// window in a known language with no waits.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/form_main.h"
#include "app/languages.h"
#include "app/locale.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace rastrix::testing_support {

inline QString AppFixture(const char* name) {
  return QStringLiteral(RASTRIX_TEST_DATA_DIR "/app/") + QString::fromLatin1(name);
}

// Answers dialogs from queues and records what they were asked; installed for its lifetime.
class ScriptedDialogs final : public ui::Dialogs {
 public:
  ScriptedDialogs() { ui::SetDialogs(this); }
  ~ScriptedDialogs() override { ui::SetDialogs(nullptr); }

  QStringList OpenFiles(QWidget*, const QString& folder, const QString&) override {
    open_files_folders.push_back(folder);
    ++calls;
    if (files.empty()) return {};
    QStringList next = files.front();
    files.pop_front();
    return next;
  }
  std::optional<QString> SelectFolder(QWidget*, const QString& caption) override {
    folder_captions.push_back(caption);
    ++calls;
    if (folders.empty()) return std::nullopt;
    // Swapped out rather than copied: GCC 12 takes the copy for a read of uninitialised data.
    std::optional<QString> next;
    next.swap(folders.front());
    folders.pop_front();
    return next;
  }
  QString InputPassword(QWidget*, const QString& caption, const QString& prompt) override {
    password_captions.push_back(caption);
    password_prompts.push_back(prompt);
    ++calls;
    if (passwords.empty()) return {};
    QString next = passwords.front();
    passwords.pop_front();
    return next;
  }
  void Information(QWidget*, const QString& text) override {
    informations.push_back(text);
    ++calls;
  }
  void ShowMessage(QWidget*, const QString& text) override {
    messages.push_back(text);
    ++calls;
  }
  void ShowError(QWidget*, const QString& text) override {
    errors.push_back(text);
    ++calls;
  }
  bool Confirm(QWidget*, const QString& text) override {
    questions.push_back(text);
    ++calls;
    if (on_confirm) on_confirm();
    return confirm_answer;
  }
  void OpenFolder(const QString& folder) override { opened_folders.push_back(folder); }

  std::deque<QStringList> files;
  std::deque<std::optional<QString>> folders;
  std::deque<QString> passwords;
  bool confirm_answer = false;
  std::function<void()> on_confirm;

  int calls = 0;
  QStringList open_files_folders, folder_captions, password_captions, password_prompts,
      informations, messages, errors, questions, opened_folders;
};

// A main window speaking English with every wait at 0, and a scratch folder.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_waits_ = ConversionWaits;
    ConversionWaits = {0, 0, 0, 0};
    saved_lc_all_ = qgetenv("LC_ALL");
    qputenv("LC_ALL", "en_US.UTF-8");
    InitializeLocaleRegistry();
    RegisterEnglish();
    RegisterFrench();
    SelectLocale(0);
    ASSERT_TRUE(scratch_.isValid());
    form_ = std::make_unique<TFormMain>();
    ui::SetMainWindow(form_.get());
    form_->Localize();
  }

  void TearDown() override {
    ui::SetMainWindow(nullptr);
    form_.reset();
    IsConverting = false;
    FinalizeLocaleRegistry();
    ui::SetApplicationTitle(QString());
    qputenv("LC_ALL", saved_lc_all_);
    ConversionWaits = saved_waits_;
  }

  // Copies a fixture into the scratch folder under `name` (sub-folders made as needed).
  QString Copy(const char* fixture, const QString& name) {
    const QString target = scratch_.filePath(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(AppFixture(fixture), target)) << name.toStdString();
    return target;
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString target = scratch_.filePath(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return target;
  }

  // Adds files through the Add Files button, answering password prompts from `answers`.
  void AddFiles(const QStringList& paths, const QStringList& answers = {}) {
    dialogs_.files.push_back(paths);
    for (const QString& a : answers) dialogs_.passwords.push_back(a);
    form_->btn_AddFiles().click();
  }

  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < form_->RowCount(); ++i) captions << form_->RowCaption(i);
    return captions;
  }

  ScriptedDialogs dialogs_;
  QTemporaryDir scratch_;
  std::unique_ptr<TFormMain> form_;

 private:
  TConversionWaits saved_waits_;
  QByteArray saved_lc_all_;
};

}  // namespace rastrix::testing_support
