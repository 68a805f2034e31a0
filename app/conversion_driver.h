#pragma once

#include <QString>
#include <string>

namespace vx {
class TvxPDFDocument;
class TvxImageProperties;
}  // namespace vx

namespace rastrix {

class TOutputFolders;

// Set while a conversion runs: every list, add, remove and validate action returns at once and
// the window refuses to close.
extern bool IsConverting;

// The pauses of a conversion, in milliseconds. Tests set them to 0.
struct TConversionWaits {
  int BeforeFile = 100;    // before each file, and after each successful load
  int InfoWindow = 5000;   // the information window closes itself after this
  int AfterRestore = 200;  // after the window is restored
  int AfterRaise = 1000;   // after the window is brought to the front
};
extern TConversionWaits ConversionWaits;

// One row of the file list as the driver reads it.
struct TConversionRow {
  QString Caption;     // the file name as listed
  QString PagesRange;  // the page-range text
  QString Path;        // the full path
  QString Password;    // the stored password
};

// The window a conversion runs in. The driver asks it for the rows and the choices when it needs
// them (the format box stays usable during a conversion, so each file gets the format chosen
// then), and leaves every call to the window system to it.
class TConversionHost {
 public:
  virtual ~TConversionHost() = default;

  virtual int RowCount() const = 0;
  virtual TConversionRow Row(int index) const = 0;
  virtual int QualityIndex() const = 0;  // 0 Low, 1 Medium, 2 High
  virtual int FormatIndex() const = 0;   // the format box's item: the output format's number
  virtual QString OutputFolder() const = 0;

  virtual void DisableControls() = 0;
  virtual void EnableControls() = 0;
  virtual void ShowInfoForm() = 0;
  virtual void ShowAddFilesFirst() = 0;
  virtual void ShowMessage(const QString& text) = 0;
  // The question that ends a conversion; true when the user wants the folder opened.
  virtual bool AskOpenFolder() = 0;
  virtual void OpenFolder(const QString& folder) = 0;

  virtual QString ApplicationTitle() const = 0;
  virtual void SetApplicationTitle(const QString& title) = 0;
  virtual bool IsMinimized() const = 0;
  virtual void MinimizeApplication() = 0;
  virtual void RestoreApplication() = 0;
  virtual void ShowNormal() = 0;
  virtual void BringToFront() = 0;

  virtual void ProcessMessages() = 0;
  // Waits without handling events (the window is frozen meanwhile).
  virtual void Sleep(int milliseconds) = 0;
  // Waits handling events.
  virtual void Delay(int milliseconds) = 0;
};

// Convert Now: turns every row of the list into image files through the window's document
// component, one sub-folder of the output folder per file, progress in the application title.
// An error stops the batch with one message naming its class; a file that no stored password
// opens is skipped silently.
class TConversionDriver {
 public:
  TConversionDriver(TConversionHost& host, vx::TvxPDFDocument& document);

  // The button: the empty list gets a message, otherwise StartConversion.
  void ConvertList();
  // Locks the window, shows the information window, minimises and runs.
  void StartConversion();
  // The loop over the rows, then the end steps (title, window, controls, folder question).
  void RunConversion();
  // The document's password event during a conversion: the stored password of the row being
  // converted, given up at the third request.
  void ConvertedItemPassword(std::string& password, bool& cont, int tries);
  int ConvertIndex() const { return convert_index_; }

  // The resolution of a quality choice: 72, 150 or 300 dots per inch (Medium for any other).
  static int Resolution(int quality_index);
  // The text of an error that stopped the batch.
  static QString ErrorMessage(const char* class_name, const std::string& message);

 private:
  // Prepares the row's folder, loads its file and writes its images.
  void ConvertRow(int index, TOutputFolders& folders, const vx::TvxImageProperties& properties);

  TConversionHost& host_;
  vx::TvxPDFDocument& document_;
  int convert_index_ = 0;
};

}  // namespace rastrix
