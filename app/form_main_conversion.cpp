// The conversion driver: Convert Now turns every row of the list into image files.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "app/form_info.h"
#include "app/form_main.h"
#include "app/locale.h"
#include "app/output_folders.h"
#include "app/utilities.h"
#include "engine/base/exceptions.h"
#include "engine/base/scope_exit.h"
#include "engine/component/pdf_document.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/display_text.h"

namespace rastrix {

struct TConversionSettings {
  vx::TvxImageProperties properties;
};

namespace {

constexpr int kResolutions[] = {72, 150, 300};

// A blocking pause: the window handles no events meanwhile.
void Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// One level only: a folder whose parent is missing is not made, and the first image written
// into it reports the failure.
void MakeFolder(const QString& folder) {
  if (!QFileInfo::exists(folder)) QDir().mkdir(folder);
}

QString ErrorMessage(const char* class_name, const char* message) {
  return QString::fromLatin1(class_name) + QStringLiteral(" error raised, with message : ") +
         QString::fromUtf8(message);
}

}  // namespace

void TFormMain::Btn_ConvertListClick() {
  if (IsConverting) return;
  if (RowCount() == 0) {
    ui::CurrentDialogs().Information(this, ui::DisplayText(AddFilesFirst));
    return;
  }
  StartConversion();
}

void TFormMain::StartConversion() {
  if (IsConverting) return;
  DisableControls();
  IsConverting = true;
  ShowInfoForm();
  MinimizeApplication();
  RunConversion();
}

void TFormMain::SetControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           btn_out_path_, btn_add_files_, btn_add_folder_, btn_remove_selected_, btn_remove_all_,
           btn_convert_list_, edit_out_path_, radio_quality_, btn_pages_validate_, edit_pg_from_,
           edit_pg_to_}) {
    control->setEnabled(enabled);
  }
}

void TFormMain::ShowInfoForm() {
  TFormTemp info;
  info.Timer1().setInterval(ConversionWaits.InfoWindow);
  info.ShowModal();
}

// Minimising and restoring are requests to the window manager; without one they do nothing.
void TFormMain::MinimizeApplication() {
  showMinimized();
}

void TFormMain::RestoreApplication() {
  showNormal();
}

void TFormMain::ConvertedItemPassword(std::string& password, bool& cont, int tries) {
  if (tries == 2) cont = false;
  password =
      convert_index_ < RowCount() ? PasswordBytes(RowPassword(convert_index_)) : std::string();
}

void TFormMain::RunConversion() {
  TConversionSettings settings;
  const int quality = QualityIndex();
  const int dpi = kResolutions[quality >= 0 && quality < 3 ? quality : 1];
  settings.properties.XResolution = dpi;
  settings.properties.YResolution = dpi;
  {
    const vx::TvxScopeExit reset_at_end([this] { document_->Reset(); });
    document_->OnPassword = [this](vx::TvxCustomPDFDocument*, std::string& password, bool& cont,
                                   int tries) { ConvertedItemPassword(password, cont, tries); };
    const int count = RowCount();
    if (count > 0) {
      const QString saved_title = ui::ApplicationTitle();
      TOutputFolders folders;
      for (int i = 0; i < count && i < RowCount(); ++i) {
        if (!isMinimized()) MinimizeApplication();
        convert_index_ = i;
        Sleep(ConversionWaits.BeforeFile);
        QString error;
        try {
          ConvertRow(i, folders, settings);
        } catch (const vx::Exception& e) {
          error = ErrorMessage(e.ClassName(), e.what());
        } catch (const std::bad_alloc& e) {
          error = ErrorMessage("EOutOfMemory", "Out of memory");
        } catch (const std::exception& e) {
          error = ErrorMessage("Exception", e.what());
        }
        if (!error.isEmpty()) {
          ui::CurrentDialogs().ShowMessage(this, error);
          break;
        }
        const double percent = (i + 1) * 100.0 / count;
        SetTitle(QString::number(static_cast<long long>(std::nearbyint(percent))) +
                 QStringLiteral("%  ") + saved_title);
      }
      SetTitle(saved_title);
      ui::ProcessMessages();
    }
  }
  IsConverting = false;
  RestoreApplication();
  Delay(ConversionWaits.AfterRestore);
  raise();
  activateWindow();
  Delay(ConversionWaits.AfterRaise);
  EnableControls();
  ui::ProcessMessages();
  if (isMinimized()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    Delay(ConversionWaits.AfterRestore);
    raise();
    activateWindow();
    Delay(ConversionWaits.AfterRaise);
  }
  ui::ProcessMessages();
  const QString out = WithTrailingSlash(edit_out_path_->text());
  if (ui::CurrentDialogs().Confirm(this, ui::DisplayText(OpenFolderQuestion))) {
    ui::CurrentDialogs().OpenFolder(out);
  }
}

void TFormMain::ConvertRow(int row, TOutputFolders& folders, const TConversionSettings& settings) {
  const QString out = WithTrailingSlash(edit_out_path_->text());
  MakeFolder(out);
  const QString path = RowPath(row);
  const int format = cb_format_->currentIndex();
  const QString image_name = QString::fromStdString(vx::ImageFileName(
      static_cast<vx::TvxOutputFormat>(format), std::string(), EnginePath(path), 1));
  const QString folder = out + folders.Assign(RowCaption(row), path, image_name) + u'/';
  MakeFolder(folder);
  const QString range = RowPagesRange(row);
  document_->LoadFromFile(EnginePath(path), std::string());
  ui::ProcessMessages();
  if (document_->IsLoaded()) {
    Sleep(ConversionWaits.BeforeFile);
    // The format is read again for each file: the box stays usable during a conversion.
    const int current_format = cb_format_->currentIndex();
    if (current_format >= 0 && current_format <= 4) {
      document_->SaveAsImage(range.toStdString(), static_cast<vx::TvxOutputFormat>(current_format),
                             EnginePath(folder), std::string(), &settings.properties);
    }
  }
  document_->Reset();
}

}  // namespace rastrix
