// The window's side of a conversion: the conversion driver decides, the window answers what it
// asks (rows, format, quality, output folder) and makes its calls to the window system.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "app/form_info.h"
#include "app/form_main.h"
#include "app/utilities.h"
#include "engine/component/pdf_document.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/display_text.h"

namespace rastrix {

// Adapts the window to TConversionHost. Each override either forwards to the form or to the ui
// dialogs, and the only state it holds is the form reference. Being nested, it reads the private
// cb_format_ and edit_out_path_ directly.
class TFormMain::ConversionHost final : public TConversionHost {
 public:
  explicit ConversionHost(TFormMain& form) : form_(form) {}

  int RowCount() const override { return form_.RowCount(); }
  // The braces fill the row positionally, so the order caption, pages range, path, password must
  // follow TConversionRow's member order; all four reads use the same index.
  TConversionRow Row(int index) const override {
    return {form_.RowCaption(index), form_.RowPagesRange(index), form_.RowPath(index),
            form_.RowPassword(index)};
  }
  int QualityIndex() const override { return form_.QualityIndex(); }
  int FormatIndex() const override { return form_.cb_format_->currentIndex(); }
  QString OutputFolder() const override { return form_.edit_out_path_->text(); }

  void DisableControls() override { form_.DisableControls(); }
  void EnableControls() override { form_.EnableControls(); }
  void ShowInfoForm() override { form_.ShowInfoForm(); }
  void ShowAddFilesFirst() override {
    // The text passes through DisplayText so its "\r\n" breaks show as line breaks in the dialog.
    ui::CurrentDialogs().Information(&form_, ui::DisplayText(form_.AddFilesFirst));
  }
  void ShowMessage(const QString& text) override { ui::CurrentDialogs().ShowMessage(&form_, text); }
  bool AskOpenFolder() override {
    return ui::CurrentDialogs().Confirm(&form_, ui::DisplayText(form_.OpenFolderQuestion));
  }
  void OpenFolder(const QString& folder) override { ui::CurrentDialogs().OpenFolder(folder); }

  QString ApplicationTitle() const override { return ui::ApplicationTitle(); }
  void SetApplicationTitle(const QString& title) override { form_.SetTitle(title); }
  bool IsMinimized() const override { return form_.isMinimized(); }
  // Minimising and restoring are requests to the window manager; without one they do nothing.
  void MinimizeApplication() override { form_.showMinimized(); }
  void RestoreApplication() override { form_.showNormal(); }
  // Clears only the minimized flag and keeps any maximized or full-screen bit, unlike
  // RestoreApplication, whose showNormal returns the window to its plain normal state.
  void ShowNormal() override { form_.setWindowState(form_.windowState() & ~Qt::WindowMinimized); }
  void BringToFront() override {
    form_.raise();
    form_.activateWindow();
  }

  void ProcessMessages() override { ui::ProcessMessages(); }
  void Sleep(int milliseconds) override {
    // Zero or negative waits return at once; a positive one blocks the calling thread and
    // processes no events while it sleeps.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  void Delay(int milliseconds) override { rastrix::Delay(milliseconds); }

 private:
  TFormMain& form_;
};

// The host must exist before the driver, which is handed references to it and to document_. The
// driver is declared after both, so it is destroyed before them.
void TFormMain::MakeConversionDriver() {
  conversion_host_ = std::make_unique<ConversionHost>(*this);
  driver_ = std::make_unique<TConversionDriver>(*conversion_host_, *document_);
}

TFormMain::~TFormMain() = default;

// Each of these entry points dereferences driver_, so MakeConversionDriver must have run first.
void TFormMain::Btn_ConvertListClick() {
  driver_->ConvertList();
}

void TFormMain::StartConversion() {
  driver_->StartConversion();
}

void TFormMain::RunConversion() {
  driver_->RunConversion();
}

int TFormMain::ConvertIndex() const {
  return driver_->ConvertIndex();
}

void TFormMain::ConvertedItemPassword(std::string& password, bool& cont, int tries) {
  driver_->ConvertedItemPassword(password, cont, tries);
}

void TFormMain::SetControlsEnabled(bool enabled) {
  // Every pointer here must already be set by BuildControls. Disabling radio_quality_ also
  // disables the radio buttons inside it, because Qt passes a widget's disabled state to its
  // children.
  for (QWidget* control : std::initializer_list<QWidget*>{
           btn_out_path_, btn_add_files_, btn_add_folder_, btn_remove_selected_, btn_remove_all_,
           btn_convert_list_, edit_out_path_, radio_quality_, btn_pages_validate_, edit_pg_from_,
           edit_pg_to_}) {
    control->setEnabled(enabled);
  }
}

void TFormMain::ShowInfoForm() {
  // The interval is set before ShowModal so the timer has it once the window runs; info lives on
  // this stack frame and is destroyed when ShowInfoForm returns.
  TFormTemp info;
  info.Timer1().setInterval(ConversionWaits.InfoWindow);
  info.ShowModal();
}

}  // namespace rastrix
