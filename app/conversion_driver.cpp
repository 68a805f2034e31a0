/*
 * Turns each row of the host's file list into image files, one batch at a time. ConvertList
 * refuses an empty list, StartConversion locks the window and sets IsConverting, and RunConversion
 * loops over the rows, calling ConvertRow for each one. ConvertRow makes the output folder and a
 * sub-folder for the file, loads the file into the shared document and saves its page range as
 * images. The document's password event is routed to ConvertedItemPassword, which reads
 * convert_index_ as set by the loop. The first exception ends the batch with one message, and the
 * window is then restored and unlocked.
 */
#include "app/conversion_driver.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <optional>

#include "app/output_folders.h"
#include "app/utilities.h"
#include "engine/base/exceptions.h"
#include "engine/base/scope_exit.h"
#include "engine/component/pdf_document.h"

namespace rastrix {

// The re-entry guard for the whole program: StartConversion sets it and RunConversion clears it
// only after its loop. Events still run during the batch through ProcessMessages and Delay, so
// this flag is what keeps a second click from nesting a second conversion.
bool IsConverting = false;
TConversionWaits ConversionWaits;

namespace {

// The number of items in the format box; a FormatIndex outside 0..4 leaves a loaded file without
// any images.
constexpr int kFormatCount = 5;

// Why a folder could not be made, for the message that stops the batch.
struct FolderFailure {
  QString folder;
  std::string reason;
};

// One level only: a folder whose parent is missing is not made. The reason is kept, because
// the image file written into the folder would only say that it does not exist.
std::optional<FolderFailure> MakeFolder(const QString& folder) {
  const std::filesystem::path path(EnginePath(folder));
  std::error_code error;
  // The error_code overloads report a failure through error instead of throwing.
  if (std::filesystem::exists(path, error)) return std::nullopt;
  // create_directory returns false without setting error when the folder already exists, for
  // example one made between the two calls, and that case counts as success.
  if (std::filesystem::create_directory(path, error) || !error) return std::nullopt;
  return FolderFailure{folder, error.message()};
}

}  // namespace

TConversionDriver::TConversionDriver(TConversionHost& host, vx::TvxPDFDocument& document)
    : host_(host), document_(document) {}

// Example: quality_index 2 gives 300, while -1 (no button checked) or 7 gives the Medium value of
// 150.
int TConversionDriver::Resolution(int quality_index) {
  constexpr int kResolutions[] = {72, 150, 300};
  return kResolutions[quality_index >= 0 && quality_index < 3 ? quality_index : 1];
}

// Example: ("EOutOfMemory", "Out of memory") gives "EOutOfMemory error raised, with message : Out
// of memory".
QString TConversionDriver::ErrorMessage(const char* class_name, const std::string& message) {
  return QString::fromLatin1(class_name) + QStringLiteral(" error raised, with message : ") +
         QString::fromStdString(message);
}

void TConversionDriver::ConvertList() {
  if (IsConverting) return;
  if (host_.RowCount() == 0) {
    host_.ShowAddFilesFirst();
    return;
  }
  StartConversion();
}

void TConversionDriver::StartConversion() {
  if (IsConverting) return;
  host_.DisableControls();
  IsConverting = true;
  host_.ShowInfoForm();
  host_.MinimizeApplication();
  RunConversion();
}

// The row index comes from convert_index_, which the loop sets before each ConvertRow.
void TConversionDriver::ConvertedItemPassword(std::string& password, bool& cont, int tries) {
  // Tries 0 and 1 ask again; at tries 2, cont is cleared, but the stored password is still handed
  // over for this last attempt.
  if (tries == 2) cont = false;
  // An out-of-range index yields an empty password rather than reading past the list.
  password = convert_index_ < host_.RowCount() ? PasswordBytes(host_.Row(convert_index_).Password)
                                               : std::string();
}

void TConversionDriver::RunConversion() {
  vx::TvxImageProperties properties;
  // The resolution is read once per batch, unlike the format, which ConvertRow reads again for
  // each file.
  properties.XResolution = properties.YResolution = Resolution(host_.QualityIndex());
  {
    // The document is reset whenever this block is left, before the end steps run.
    const vx::TvxScopeExit reset_at_end([this] { document_.Reset(); });
    document_.OnPassword = [this](vx::TvxCustomPDFDocument*, std::string& password, bool& cont,
                                  int tries) { ConvertedItemPassword(password, cont, tries); };
    // The percentages use this starting count; the loop also rechecks RowCount, so a shrinking
    // list ends the batch early.
    const int count = host_.RowCount();
    if (count > 0) {
      const QString saved_title = host_.ApplicationTitle();
      TOutputFolders folders;
      for (int i = 0; i < count && i < host_.RowCount(); ++i) {
        // The window can be restored while events run, so each file minimises it again.
        if (!host_.IsMinimized()) host_.MinimizeApplication();
        convert_index_ = i;
        host_.Sleep(ConversionWaits.BeforeFile);
        QString error;
        try {
          ConvertRow(i, folders, properties);
        } catch (const vx::Exception& e) {
          error = ErrorMessage(e.ClassName(), e.Message());
        } catch (const std::bad_alloc&) {
          error = ErrorMessage("EOutOfMemory", "Out of memory");
        } catch (const std::exception& e) {
          error = ErrorMessage("Exception", e.what());
        }
        // The first failure stops the batch, and the remaining rows are not converted; the end
        // steps below still run.
        if (!error.isEmpty()) {
          host_.ShowMessage(error);
          break;
        }
        // Example: with 8 rows, the first file gives 12.5, which llrint rounds to 12, so the title
        // reads "12%  " followed by the saved title.
        const double percent = (i + 1) * 100.0 / count;  // halves go to the even neighbour
        host_.SetApplicationTitle(QString::number(std::llrint(percent)) + QStringLiteral("%  ") +
                                  saved_title);
      }
      host_.SetApplicationTitle(saved_title);
      host_.ProcessMessages();
    }
  }
  // The flag is cleared before the window comes back, so closing the window and the list actions
  // work again from here on.
  IsConverting = false;
  host_.RestoreApplication();
  host_.Delay(ConversionWaits.AfterRestore);
  host_.BringToFront();
  host_.Delay(ConversionWaits.AfterRaise);
  host_.EnableControls();
  host_.ProcessMessages();
  // The window is restored a second time if the first restore left it minimised.
  if (host_.IsMinimized()) {
    host_.ShowNormal();
    host_.Delay(ConversionWaits.AfterRestore);
    host_.BringToFront();
    host_.Delay(ConversionWaits.AfterRaise);
  }
  host_.ProcessMessages();
  if (host_.AskOpenFolder()) host_.OpenFolder(WithTrailingSlash(host_.OutputFolder()));
}

void TConversionDriver::ConvertRow(int index, TOutputFolders& folders,
                                   const vx::TvxImageProperties& properties) {
  const TConversionRow row = host_.Row(index);
  const QString out = WithTrailingSlash(host_.OutputFolder());
  std::optional<FolderFailure> failure = MakeFolder(out);
  const int format = host_.FormatIndex();
  const QString image_name = QString::fromStdString(vx::ImageFileName(
      static_cast<vx::TvxOutputFormat>(format), std::string(), EnginePath(row.Path), 1));
  // The sub-folder name comes from folders.Assign, which is fed the caption, the path and the
  // image name; the shared TOutputFolders lives for the whole batch.
  const QString folder = out + folders.Assign(row.Caption, row.Path, image_name) + u'/';
  if (std::optional<FolderFailure> sub = MakeFolder(folder); !failure) failure = std::move(sub);

  // The file is loaded with an empty password, and the password event supplies the row's stored
  // one. A file that does not load is skipped with no message, and a folder failure for it is
  // never reported.
  document_.LoadFromFile(EnginePath(row.Path), std::string());
  host_.ProcessMessages();
  if (document_.IsLoaded()) {
    host_.Sleep(ConversionWaits.BeforeFile);
    const int current_format = host_.FormatIndex();
    if (current_format >= 0 && current_format < kFormatCount) {
      // Said here, where it happened: the first image file would only report a missing folder.
      if (failure) {
        throw vx::EFOpenError("Cannot create folder \"" + EnginePath(failure->folder) + "\". " +
                              failure->reason);
      }
      document_.SaveAsImage(row.PagesRange.toStdString(),
                            static_cast<vx::TvxOutputFormat>(current_format), EnginePath(folder),
                            std::string(), &properties);
    }
  }
  // The document is reset after every row, so the next LoadFromFile starts clean; when an
  // exception is thrown here, the scope exit in RunConversion resets it instead.
  document_.Reset();
}

}  // namespace rastrix
