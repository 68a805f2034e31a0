#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/base/units.h"
#include "engine/component/image_output.h"
#include "engine/component/pdf_outline.h"
#include "engine/filters/encryption_settings.h"
#include "engine/model/document.h"

namespace vx {

class TStream;
class TvxCustomPDFDocument;

// The component's encryption options: after a load, whether the document was encrypted and
// the permissions it grants (accumulated over loads).
class TvxPDFEncryptionSettings {
 public:
  bool Enabled = false;
  TvxPDFEncryptionLevel Level = el40Bit;
  std::string OwnerPassword;
  std::string UserPassword;
  TvxUserPermissions UserPermissions;
};

// E-mail options kept for the saving side; nothing reads them.
struct TvxEMailInfo {
  std::string Host, UserID, Password, FromAddress, FromName, ReplyTo, Subject;
  std::vector<std::string> Attachments, Body, RecipientList, CCList, BCCList;
  double Date = 0;
  bool AuthenticationRequired = false;
  int Port = 25;
};

struct TvxPageSize {
  double Width = 0;
  double Height = 0;
};

using TvxNotifyEvent = std::function<void(TvxCustomPDFDocument* sender)>;
// The handler may change the password and clear `cont` to give up; `tries` counts the
// requests made before this one.
using TvxPasswordEvent =
    std::function<void(TvxCustomPDFDocument* sender, std::string& password, bool& cont, int tries)>;
using TvxOnSavingEvent = std::function<void(TvxCustomPDFDocument* sender, std::string& fileName,
                                            bool& cont, bool& skip)>;
using TvxProgressEvent = std::function<void(TvxCustomPDFDocument* sender, int percentage)>;
using TvxStatusMessageEvent = std::function<void(TvxCustomPDFDocument* sender, const std::string&)>;

// Published "About" and "Version" texts; writes are ignored.
class TvxPDFBaseComponent {
 public:
  virtual ~TvxPDFBaseComponent() = default;
  std::string GetAbout() const { return "Brenvoss Folioforge (https://www.brenvoss.example)"; }
  std::string GetVersion() const { return "5.0.0.16"; }
  void SetAbout(const std::string&) {}
  void SetVersion(const std::string&) {}
};

// The engine's front door: loads a file or stream (asking for passwords through OnPassword),
// reports page counts, rotations and sizes, and resets for the next file.
class TvxCustomPDFDocument : public TvxPDFBaseComponent {
 public:
  TvxCustomPDFDocument();
  ~TvxCustomPDFDocument() override;
  TvxCustomPDFDocument(const TvxCustomPDFDocument&) = delete;
  TvxCustomPDFDocument& operator=(const TvxCustomPDFDocument&) = delete;

  // Raises EFileNotFound unless `fileName` is an existing regular file; the file is opened
  // read-only. False when the password handler gave up.
  bool LoadFromFile(const std::string& fileName, const std::string& password = {});
  // Reads a copy of `stream` from its beginning; the caller keeps the stream.
  bool LoadFromStream(TStream& stream, const std::string& password = {});
  int32_t PageCount() const;
  // The page's rotation reduced to 0..359; -1 before anything was loaded.
  int GetPageRotation(int32_t pageNo) const;
  TvxPageSize GetPageSize(int32_t pageNo, TvxMeasurementUnit unit) const;
  static double PointsToUnit(TvxMeasurementUnit unit, double value);
  void Reset();

  // The root of the outline tree, made on first use over the document's outline; nullptr when
  // no document object exists. Freed by Reset, by the next load and with the component.
  TvxPDFOutline* GetOutlines();
  // Every outline title in depth-first order (each item, then its children, then its next
  // sibling); the single text " " when nothing is loaded or the outline has no items.
  std::vector<std::string> GetBookMarkAsString();
  // The same titles as nodes of `tree`, each under its parent's node; one top-level node " "
  // when there is nothing to list.
  void GetBookMarks(TvxBookmarkTreeSink& tree);
  // Calls `visit` for every outline item in the order above with its depth (0 at the top);
  // false, without a call, when there is nothing to list. A walk with a work list: however
  // deep a damaged outline nests, the stack does not grow.
  bool ForEachOutline(const std::function<void(TvxPDFOutline& item, int depth)>& visit);

  bool IsLoaded() const { return isLoaded_; }
  bool IsEncrypted() const { return isEncrypted_; }
  bool IsOwner() const { return isLoaded_ && document_ && document_->IsOwner(); }
  const std::string& GetFileName() const { return fileName_; }
  // Writing a non-empty name loads that file; an empty one only clears the name.
  void SetFileName(const std::string& name);
  const std::string& GetWorkFileName() const { return workFileName_; }
  void SetWorkFileName(const std::string& name) { workFileName_ = name; }
  int64_t GetFileSize() const { return fileSize_; }
  TvxPDFEncryptionSettings& Encryption() { return encryption_; }
  TvxEMailInfo& EMailInfo() { return emailInfo_; }
  TvxPDDocument* GetDocument() const { return document_.get(); }
  int GetPasswordTries() const { return passwordTries_; }

  TvxMeasurementUnit MeasurementUnit = muPixels;
  bool OpenAfterSave = false;
  bool EMailAfterSave = false;
  bool ShowSetupDialog = false;

  TvxPasswordEvent OnPassword;
  TvxNotifyEvent OnBeginRead;
  TvxNotifyEvent OnEndRead;
  TvxOnSavingEvent OnSaving;
  TvxProgressEvent OnIOProgress;          // never raised
  TvxStatusMessageEvent OnStatusMessage;  // never raised
  TvxStatusMessageEvent OnWarning;        // never raised

 protected:
  // Loads `sourceStream_`, asking for passwords until one opens the file or the handler
  // gives up. A loop, so a handler that never gives up cannot exhaust the stack.
  bool LoadSource(const std::string& password);
  void DoPassword(bool fireEvent);

  std::unique_ptr<TvxPDDocument> document_;
  std::shared_ptr<TStream> sourceStream_;
  bool sourceIsFile_ = false;
  std::string currentPassword_;
  int passwordTries_ = 0;
  bool passwordContinue_ = true;
  TvxPDPermissions writeSecurity_;
  uint32_t gdiplusToken_ = 0;
  bool isLoaded_ = false;
  bool isEncrypted_ = false;
  std::string fileName_;
  std::string workFileName_;
  int64_t fileSize_ = 0;
  TvxPDFEncryptionSettings encryption_;
  TvxEMailInfo emailInfo_;
  // Over the document's bookmarks: freed before the document is replaced or reloaded.
  std::unique_ptr<TvxPDFOutline> outlines_;
};

class TvxExPDFDocument : public TvxCustomPDFDocument {};

// How long one saved page took: recording it, playing (rasterising) the recording, writing the
// file.
struct TvxPageTiming {
  int32_t PageNo = 0;
  double RecordSeconds = 0;
  double PlaybackSeconds = 0;
  double WriteSeconds = 0;
  bool Banded = false;  // played in bands as it was written: its playback time includes writing
};
using TvxPageTimingEvent = std::function<void(const TvxPageTiming&)>;

// Page-to-image output: pages of the loaded document as bitmaps, metafiles and files.
class TvxExProPDFDocument : public TvxExPDFDocument {
 public:
  // The page at `rotation` degrees more than its own, sized from GetPageSize in pixels times
  // resolution / 72 (a page turned by an angle that is not a quarter measured unturned, as it
  // is drawn), its BMP resolution set. Raises ExOutofMemory for a page too large to hold.
  std::unique_ptr<TvxBitmap> RenderToBitmap(int32_t pageNo, int32_t xResolution,
                                            int32_t yResolution, int rotation);
  // The page's metafile (EMF bytes); a page that is not drawn gives a white page of its size.
  std::unique_ptr<TMemoryStream> RenderToStream(int32_t pageNo, int32_t xResolution,
                                                int32_t yResolution, int rotation);
  void PaintPageToDC(gfx::Bitmap& target, int32_t pageNo, int targetWidth, int targetHeight,
                     double xResolution, double yResolution, int rotation, bool antialias,
                     bool drawAnnotations);
  void PaintPageToStream(TStream& stream, int32_t pageNo, double targetWidth, double targetHeight,
                         double xResolution, double yResolution, int rotation, bool antialias,
                         bool drawAnnotations);
  // The BMP pixels-per-metre fields for resolutions in dots per inch (all 32 bits).
  static void SetBitmapResolution(TvxBitmap& bitmap, int32_t xResolution, int32_t yResolution);

  // Saves every page of `pageRange` into `outputDir` (the current folder when empty) as
  // `format`, naming files as ImageFileName does and asking OnSaving before each file. Every
  // failure raises (a bad range, a page too large, a file that cannot be written). A multi-page
  // TIFF is written straight into its file; cancelled or failed, it holds the pages written.
  void SaveAsImage(const std::string& pageRange, TvxOutputFormat format,
                   const std::string& outputDir, const std::string& prefix,
                   const TvxImageProperties* imageProperties);

  // Raised after each saved page, on the calling thread (developer timing; the program does not
  // assign it).
  TvxPageTimingEvent OnPageTiming;
  // The speed features SaveAsImage and RenderToBitmap use (developer switches).
  TvxRenderSettings RenderSettings;

 private:
  // The page's size in screen pixels (muPixels) or points, unturned when its rotation is not a
  // quarter turn.
  TvxPageSize OutputPageSize(int32_t pageNo, TvxMeasurementUnit unit) const;
  // The page's pixel size at the resolutions (raising ExOutofMemory as ScaledPixelSize does).
  TvxPixelSize BitmapSize(int32_t pageNo, int32_t xResolution, int32_t yResolution) const;
  // The page's recording made to be played into a bitmap (nullptr when the page is not drawn):
  // without EMF fallback records, or, without direct playback, parsed back from its EMF bytes.
  std::shared_ptr<const gfx::Metafile> RecordForPlayback(int32_t pageNo, int32_t xResolution,
                                                         int32_t yResolution, int rotation);
  // The page's recording, or a white page of its size when it is not drawn; `forPlayback` as
  // RecordForPlayback.
  std::shared_ptr<const gfx::Metafile> RecordOrBlank(int32_t pageNo, int32_t xResolution,
                                                     int32_t yResolution, int rotation,
                                                     bool forPlayback = false);
};
// The component the application creates.
class TvxPDFDocument : public TvxExProPDFDocument {};

}  // namespace vx
