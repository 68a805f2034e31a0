/*
 * Loads a stream into a base document, wraps its catalog and information dictionary, and answers
 * page, outline, permission and version queries through those wrappers. Load tears down the old
 * wrappers before the base document. It then opens the stream with the password from SetSecurity,
 * reads permissions for encrypted files, builds the wrappers and reads the header version. A
 * process-wide provider of installed font names, guarded by a mutex, feeds a per-document map from
 * space-free names to installed names.
 */
#include "engine/model/document.h"

#include <algorithm>
#include <mutex>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/model/base_doc.h"
#include "engine/model/catalog.h"
#include "engine/model/doc_info.h"
#include "engine/model/page_tree.h"

namespace vx {

namespace {
// Held both when the provider is replaced and when GetFontNameMap calls it.
std::mutex gFontProviderLock;
TvxInstalledFontList& FontProvider() {
  static TvxInstalledFontList provider;
  return provider;
}
}  // namespace

void SetInstalledFontListProvider(TvxInstalledFontList provider) {
  std::lock_guard<std::mutex> lock(gFontProviderLock);
  FontProvider() = std::move(provider);
}

uint8_t PermissionsToFlags(const TvxPDPermissions& p) {
  // Copy is bit 1 and HighResPrint bit 128; for example, Copy and Print alone give 1 | 4 = 5.
  return static_cast<uint8_t>((p.Copy ? 1 : 0) | (p.Modify ? 2 : 0) | (p.Print ? 4 : 0) |
                              (p.Annotations ? 8 : 0) | (p.FormFill ? 16 : 0) |
                              (p.Accessibility ? 32 : 0) | (p.Assembly ? 64 : 0) |
                              (p.HighResPrint ? 128 : 0));
}

TvxPDDocument::TvxPDDocument() = default;

// Wrappers go before the base document whose objects they point at.
TvxPDDocument::~TvxPDDocument() {
  docInfo_.reset();
  catalog_.reset();
  baseDoc_.reset();
}

void TvxPDDocument::SetSecurity(const TvxPDPermissions& permissions, const std::string& password) {
  // The password is kept even when permissions are disabled, and it is used by the next Load;
  // writeSettings_ is then left as it was.
  password_ = password;
  if (!permissions.Enabled) return;
  writeSettings_ = std::make_unique<TvxEncryptionSettings>();
  writeSettings_->Enabled = true;
  writeSettings_->OwnerPassword = permissions.OwnerPassword;
  writeSettings_->UserPassword = permissions.UserPassword;
  // A level of 0 selects 40-bit; any other value selects 128-bit.
  writeSettings_->Level = permissions.Level == 0 ? el40Bit : el128Bit;
  writeSettings_->UserPermissions = TvxUserPermissions(PermissionsToFlags(permissions));
}

void TvxPDDocument::Load(std::shared_ptr<TStream> stream, bool) {
  // The old wrappers go first: nothing may point into a freed base document if loading fails.
  // The recorder's text painter knows the old document's font programs by object number.
  recorder_.reset();
  docInfo_.reset();
  catalog_.reset();
  baseDoc_.reset();
  encrypted_ = false;
  baseDoc_ = std::make_unique<TvxPDBaseDoc>();
  try {
    baseDoc_->Open(stream, password_);
  } catch (const ExInvalidPassword&) {
    throw ExPasswordRequired();
  }
  encrypted_ = baseDoc_->IsEncrypted();
  // For an unencrypted file, permissions_ keeps whatever values it held before.
  if (encrypted_) ReadPermissions();
  catalog_ = std::make_unique<TvxPDCatalog>(this, baseDoc_->GetCatalog());
  // Creates the information wrapper, which stamps the producer; it must follow the base document
  // and catalog set-up above.
  GetDocInfo();
  // A null stream skips the version read, leaving minorVersion_ unchanged.
  if (stream) ReadVersion(*stream);
}

int32_t TvxPDDocument::GetPageCount() const {
  // Answers 0 until a Load has built the catalog.
  return catalog_ ? catalog_->GetPageTree()->GetCount() : 0;
}

TvxPDPage* TvxPDDocument::GetPage(int32_t pageNum) const {
  return catalog_ ? catalog_->GetPageTree()->GetPage(pageNum) : nullptr;
}

TvxPDPage* TvxPDDocument::FindPage(int32_t objNum) const {
  return catalog_ ? catalog_->GetPageTree()->FindPage(objNum) : nullptr;
}

TvxPDBookmark* TvxPDDocument::GetOutlines() const {
  return catalog_ ? catalog_->GetOutlines() : nullptr;
}

TvxPDDocInfo* TvxPDDocument::GetDocInfo() {
  // Built once, and only after a base document exists.
  if (!docInfo_ && baseDoc_) docInfo_ = std::make_unique<TvxPDDocInfo>(this, catalog_.get());
  return docInfo_.get();
}

bool TvxPDDocument::IsOwner() const {
  return baseDoc_ && baseDoc_->IsOwner();
}

void TvxPDDocument::ReadPermissions() {
  const TvxUserPermissions flags = baseDoc_->GetPermissionFlags(PermissionsToFlags(permissions_));
  permissions_.Copy = flags.Has(AllowCopy);
  permissions_.Modify = flags.Has(AllowModify);
  permissions_.Print = flags.Has(AllowPrint);
  permissions_.Annotations = flags.Has(AllowAnnotation);
  permissions_.FormFill = flags.Has(AllowFormFill);
  permissions_.Accessibility = flags.Has(AllowAccessibility);
  permissions_.Assembly = flags.Has(AllowDocAssembly);
  permissions_.HighResPrint = flags.Has(AllowHighResPrint);
}

// The header's first word: "%PDF-1." followed by a digit 0-7 gives the minor version.
void TvxPDDocument::ReadVersion(TStream& stream) {
  ByteView v = stream.View(0);
  std::string head;
  // Copies bytes up to the first whitespace or delimiter, capped at 1024; "%PDF-1.4\n" yields head
  // "%PDF-1.4".
  for (int64_t i = 0; i < v.size && head.size() < 1024; ++i) {
    const char c = static_cast<char>(v.data[i]);
    // The explicit length 12 keeps the leading NUL in the set, which a C-string constructor would
    // drop.
    if (std::string_view("\0\t\n\r ()/<>[]", 12).find(c) != std::string_view::npos) break;
    head.push_back(c);
  }
  const size_t at = head.find("%PDF-1.");
  if (at == std::string::npos) return;
  // Head is a prefix of the data from offset 0, so its indexes match v's; in the example, at = 0
  // and digitAt = 7 reads '4'.
  const int64_t digitAt = static_cast<int64_t>(at + 7);
  if (digitAt >= v.size) return;
  const char d = static_cast<char>(v.data[digitAt]);
  // An 8, a 9 or a non-digit leaves minorVersion_ unchanged.
  if (d >= '0' && d <= '7') minorVersion_ = d - '0';
}

const std::map<std::string, std::string>& TvxPDDocument::GetFontNameMap() {
  // Built once per document, so a provider set later is not seen by this document.
  if (!fontNameMap_) {
    fontNameMap_ = std::make_unique<std::map<std::string, std::string>>();
    std::vector<std::string> names;
    {
      std::lock_guard<std::mutex> lock(gFontProviderLock);
      // Only the call to the provider happens under the lock; the map is built after the lock is
      // released.
      if (FontProvider()) names = FontProvider()();
    }
    for (const std::string& name : names) {
      std::string key = name;
      // "Times New Roman" is keyed as "TimesNewRoman"; emplace keeps the first name when two names
      // give the same key.
      key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
      fontNameMap_->emplace(std::move(key), name);
    }
  }
  return *fontNameMap_;
}

// The graphics layer needs no global start-up; the pair stays so that every component
// instance brackets its life the same way.
void TvxPDDocument::StartGDIPlus(uint32_t& token) {
  // The token is always 1, and StopGDIPlus ignores it.
  token = 1;
}
void TvxPDDocument::StopGDIPlus(uint32_t) {}

}  // namespace vx
