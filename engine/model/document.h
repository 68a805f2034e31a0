#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/object.h"
#include "engine/filters/encryption_settings.h"

namespace vx {

namespace gfx {
class Bitmap;
class Metafile;
}  // namespace gfx

class TStream;
class TvxCMapCache;
class TvxPDBaseDoc;
class TvxPDExportDevice;
class TvxPDBookmark;
class TvxPDCatalog;
class TvxPDDocInfo;
class TvxPDPage;
class TvxPageRecorder;

// The permissions of a document, its passwords and encryption level.
struct TvxPDPermissions {
  bool Print = false;
  bool HighResPrint = false;
  bool Modify = false;
  bool Copy = false;
  bool Annotations = false;
  bool FormFill = false;
  bool Assembly = false;
  bool Accessibility = false;
  std::string OwnerPassword;
  std::string UserPassword;
  uint8_t Level = 1;  // 0 40-bit, 1 128-bit
  bool Enabled = false;
};

// The permission bits of a record: copy 1, modify 2, print 4, annotations 8, form fill 16,
// accessibility 32, assembly 64, high-resolution print 128.
uint8_t PermissionsToFlags(const TvxPDPermissions& p);

// The names of the installed font families; the graphics layer supplies them.
using TvxInstalledFontList = std::function<std::vector<std::string>()>;
void SetInstalledFontListProvider(TvxInstalledFontList provider);

// An opened PDF document: loads a file, reports a wrong password as a password that is
// required, and gives the catalog, pages, version and permissions.
class TvxPDDocument : public TvxObject {
 public:
  TvxPDDocument();
  ~TvxPDDocument() override;
  TvxPDDocument(const TvxPDDocument&) = delete;
  TvxPDDocument& operator=(const TvxPDDocument&) = delete;

  // The password to open with, and (when enabled) the security for writing.
  void SetSecurity(const TvxPDPermissions& permissions, const std::string& password);
  // Loads the document from `stream`, which the document keeps. Raises ExPasswordRequired
  // when the password does not open an encrypted file, and the engine's exceptions for files
  // it cannot read.
  void Load(std::shared_ptr<TStream> stream, bool flag = false);

  TvxPDBaseDoc* GetBaseDoc() const { return baseDoc_.get(); }
  TvxPDCatalog* GetCatalog() const { return catalog_.get(); }
  int32_t GetPageCount() const;
  TvxPDPage* GetPage(int32_t pageNum) const;
  TvxPDPage* FindPage(int32_t objNum) const;
  // The catalog's outline root; nullptr before a document was loaded.
  TvxPDBookmark* GetOutlines() const;
  TvxPDDocInfo* GetDocInfo();
  bool IsEncrypted() const { return encrypted_; }
  bool IsOwner() const;
  int GetMinorVersion() const { return minorVersion_; }
  const std::string& GetCMapPath() const { return cmapPath_; }
  void SetCMapPath(std::string path) { cmapPath_ = std::move(path); }
  // The CMap files the document's fonts have read, kept for the document's life; the fonts
  // create it on first use.
  std::shared_ptr<TvxCMapCache>& CMapCacheSlot() { return cmapCache_; }
  void GetPermissions(TvxPDPermissions& out) const { out = permissions_; }
  bool IsEMFPlusDual() const { return emfPlusDual_; }

  // Installed fonts: name without blanks -> name, made on first use and kept.
  const std::map<std::string, std::string>& GetFontNameMap();

  // The page operations below are defined in engine/devices (page_recorder.cpp).

  // Draws page `pageNum` (nothing when there is no such page) on `device`, turned by `rotation`
  // on top of its own /Rotate; a page without inherited attributes frees its cached wrappers
  // afterwards.
  void DrawPage(TvxPDExportDevice* device, int32_t pageNum, double horizontalDpi,
                double verticalDpi, int32_t rotation, bool useMediaBox, bool crop, bool unused,
                bool drawAnnotations);
  // Records a page as a metafile at the given resolutions, turned by `rotation` on top of its
  // own /Rotate; nullptr when the page is not drawn (no such page, no /Contents). `playedOnly`
  // for a recording that is played and never saved, `imagesHeld` as well when it is played from
  // the metafile returned, never from its bytes (see gfx::RecordingGraphics).
  std::shared_ptr<const gfx::Metafile> RecordPage(int32_t pageNo, double xResolution,
                                                  double yResolution, int rotation, bool antialias,
                                                  bool drawAnnotations, bool playedOnly = false,
                                                  bool imagesHeld = false);
  // The same into `stream` (its metafile bytes; nothing when the page is not drawn), rewound.
  void RecordPage(TStream& stream, int32_t pageNo, double xResolution, double yResolution,
                  int rotation, bool antialias, bool drawAnnotations);
  // Records the page into `stream` and, with a target, paints it white and plays the recording
  // scaled to targetWidth x targetHeight, turned by `rotation` (0, ±90, ±180, ±270; any other
  // turn leaves the white page). `stream` keeps the unturned recording.
  void RenderPage(gfx::Bitmap* target, TStream& stream, int32_t pageNo, int targetWidth,
                  int targetHeight, double xResolution, double yResolution, int rotation,
                  bool antialias, bool drawAnnotations);
  void PaintPageToDC(gfx::Bitmap& target, int32_t pageNo, int targetWidth, int targetHeight,
                     double xResolution, double yResolution, int rotation, bool antialias,
                     bool drawAnnotations);
  void PaintPageToStream(TStream& stream, int32_t pageNo, int targetWidth, int targetHeight,
                         double xResolution, double yResolution, int rotation, bool antialias,
                         bool drawAnnotations);

  // Start and stop of the 2D graphics layer for one component instance.
  static void StartGDIPlus(uint32_t& token);
  static void StopGDIPlus(uint32_t token);

 private:
  void ReadPermissions();
  void ReadVersion(TStream& stream);

  std::unique_ptr<TvxPDBaseDoc> baseDoc_;
  std::unique_ptr<TvxPDCatalog> catalog_;
  std::unique_ptr<TvxPDDocInfo> docInfo_;
  int minorVersion_ = 0;
  std::string password_;
  TvxPDPermissions permissions_;
  std::unique_ptr<TvxEncryptionSettings> writeSettings_;
  bool encrypted_ = false;
  std::string cmapPath_ = "./CMAPS/";
  std::shared_ptr<TvxCMapCache> cmapCache_;
  std::unique_ptr<std::map<std::string, std::string>> fontNameMap_;
  // What recording keeps across the pages of the loaded file (engine/devices, where the page
  // operations are defined); made by the first recorded page, dropped by Load.
  std::shared_ptr<TvxPageRecorder> recorder_;
  bool emfPlusDual_ = true;
};

}  // namespace vx
