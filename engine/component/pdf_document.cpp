/*
 * Loads a PDF from a file, or from a copy of a stream, into a page document, handles password
 * prompts and permissions, and answers questions about pages and outlines. Both load paths reset
 * any earlier load and then go through LoadSource. LoadSource retries the load with each password
 * the OnPassword handler supplies and adds the granted permissions to the encryption settings;
 * DoPassword carries those into the write security. Page queries check numbers against PageCount,
 * which is zero until a load succeeds. Outlines are built on first use and dropped on every load
 * or reset, and ForEachOutline walks them depth first for both bookmark outputs.
 */
#include "engine/component/pdf_document.h"

#include <sys/stat.h>

#include <cstdlib>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/component/errors.h"
#include "engine/model/bookmark.h"
#include "engine/model/page_tree.h"

namespace vx {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TvxCustomPDFDocument::TvxCustomPDFDocument() { TvxPDDocument::StartGDIPlus(gdiplusToken_); }

TvxCustomPDFDocument::~TvxCustomPDFDocument() {
  TvxPDDocument::StopGDIPlus(gdiplusToken_);
  // Released in this order: the outline items, then the document they were built from, then the
  // stream it read.
  outlines_.reset();
  document_.reset();
  sourceStream_.reset();
}

bool TvxCustomPDFDocument::LoadFromFile(const std::string& fileName, const std::string& password) {
  // Only a regular file counts: a folder or a FIFO of that name is never opened.
  if (!IsRegularFile(fileName)) throw EFileNotFound();
  if (isLoaded_) Reset();
  sourceStream_.reset();
  // The earlier stream is released before the new file is opened, so the two are never open
  // together.
  sourceStream_ = std::make_shared<TFileStream>(fileName, TFileStream::Mode::Read);
  sourceIsFile_ = true;
  const bool result = LoadSource(password);
  // The names are stored whether or not the load succeeded, for instance after a declined
  // password.
  workFileName_ = fileName;
  fileName_ = fileName;
  fileSize_ = sourceStream_ ? sourceStream_->GetSize() : 0;
  return result;
}

bool TvxCustomPDFDocument::LoadFromStream(TStream& stream, const std::string& password) {
  if (isLoaded_) Reset();
  // A copy of the given stream, always: never the file an earlier load left open.
  auto copy = std::make_shared<TMemoryStream>();
  const int64_t size = stream.GetSize();
  stream.SetPosition(0);
  // The chunk is the stream's size capped at 1 MiB, plus one byte so an empty stream still gets a
  // buffer. Copying runs until Read returns nothing, so the reported size only sets the chunk.
  Bytes buffer(static_cast<size_t>(std::min<int64_t>(size > 0 ? size : 0, 1 << 20)) + 1);
  for (int64_t n; (n = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0;)
    copy->Write(buffer.data(), n);
  // Rewound so the loader reads the copy from its start.
  copy->SetPosition(0);
  sourceStream_ = std::move(copy);
  sourceIsFile_ = false;
  return LoadSource(password);
}

bool TvxCustomPDFDocument::LoadSource(const std::string& password) {
  outlines_.reset();  // a load replaces the catalog the outline items stand on
  if (!document_) document_ = std::make_unique<TvxPDDocument>();
  document_->SetSecurity(writeSecurity_, password);
  // Each pass fires OnBeginRead and tries the load. A password error either ends the call with
  // nothing loaded or takes the handler's password and tries again.
  for (;;) {
    if (OnBeginRead) OnBeginRead(this);
    try {
      document_->Load(sourceStream_, false);
      break;
    } catch (const ExPasswordRequired&) {
      if (!OnPassword) {
        // Without a handler nobody can answer: such a document is never reported loaded.
        isLoaded_ = false;
        passwordContinue_ = true;
        return false;
      }
      // The event passes currentPassword_, passwordContinue_ and the try count to OnPassword,
      // which may set a new password or clear passwordContinue_ to give up.
      DoPassword(true);
      document_->SetSecurity(writeSecurity_, currentPassword_);
      if (!passwordContinue_) {
        isLoaded_ = false;
        // Set back to true so the next load starts with it set.
        passwordContinue_ = true;
        return false;
      }
    }
  }
  encryption_.Enabled = document_->IsEncrypted();
  isEncrypted_ = encryption_.Enabled;
  TvxPDPermissions perms;
  document_->GetPermissions(perms);
  // Each permission the loaded document grants is added to the user permissions; none are removed
  // here.
  const std::pair<bool, TvxUserPermissionsType> grants[] = {
      {perms.Copy, AllowCopy},           {perms.Modify, AllowModify},
      {perms.Print, AllowPrint},         {perms.Annotations, AllowAnnotation},
      {perms.FormFill, AllowFormFill},   {perms.Accessibility, AllowAccessibility},
      {perms.Assembly, AllowDocAssembly}, {perms.HighResPrint, AllowHighResPrint}};
  for (const auto& [granted, perm] : grants)
    if (granted) encryption_.UserPermissions.Include(perm);
  // For an encrypted document the permissions are then carried into the write security without
  // firing the event.
  if (document_->IsEncrypted()) DoPassword(false);
  isLoaded_ = true;
  passwordContinue_ = true;
  fileSize_ = sourceStream_ ? sourceStream_->GetSize() : 0;
  if (OnEndRead) OnEndRead(this);
  return true;
}

void TvxCustomPDFDocument::DoPassword(bool fireEvent) {
  // Without a handler, nothing happens for an unencrypted document.
  if (!OnPassword && !encryption_.Enabled) return;
  if (fireEvent && OnPassword) OnPassword(this, currentPassword_, passwordContinue_, passwordTries_);
  ++passwordTries_;
  // The write security takes the encryption settings when the load may go on or the document is
  // encrypted; 40-bit encryption gives level 0 and any other level gives 1.
  if (passwordContinue_ || encryption_.Enabled) {
    writeSecurity_.OwnerPassword = encryption_.OwnerPassword;
    writeSecurity_.UserPassword = encryption_.UserPassword;
    writeSecurity_.Level = encryption_.Level == el40Bit ? 0 : 1;
    writeSecurity_.Enabled = encryption_.Enabled;
    const TvxUserPermissions p = encryption_.UserPermissions;
    // Permissions are only added here with |=; Reset is what clears them.
    writeSecurity_.Copy |= p.Has(AllowCopy);
    writeSecurity_.Modify |= p.Has(AllowModify);
    writeSecurity_.Print |= p.Has(AllowPrint);
    writeSecurity_.Annotations |= p.Has(AllowAnnotation);
    writeSecurity_.FormFill |= p.Has(AllowFormFill);
    writeSecurity_.Accessibility |= p.Has(AllowAccessibility);
    writeSecurity_.Assembly |= p.Has(AllowDocAssembly);
    writeSecurity_.HighResPrint |= p.Has(AllowHighResPrint);
  }
}

int32_t TvxCustomPDFDocument::PageCount() const {
  return document_ && isLoaded_ ? document_->GetPageCount() : 0;
}

int TvxCustomPDFDocument::GetPageRotation(int32_t pageNo) const {
  // Without a document object the result is -1, before the page number is checked.
  if (!document_) return -1;
  if (pageNo < 1 || pageNo > PageCount()) throw EInvalidPageError::Number(pageNo);
  TvxPDPage* page = document_->GetPage(pageNo);
  return page ? NormalizeRotation(page->GetRotate()) : 0;
}

double TvxCustomPDFDocument::PointsToUnit(TvxMeasurementUnit unit, double value) {
  switch (unit) {
    case muPixels: return static_cast<double>(PointsToPixels(value));
    case muPoints: return value;
    case muInches: return value / 72;
    // 72 points make an inch: 144 points give 2 inches, about 50.8 mm, or 2880 twips (20 per
    // point).
    case muMM: return value / 2.83464;
    case muTwips: return value / 0.05;
  }
  return value;
}

TvxPageSize TvxCustomPDFDocument::GetPageSize(int32_t pageNo, TvxMeasurementUnit unit) const {
  TvxPageSize result;
  if (!document_) return result;
  if (pageNo < 1 || pageNo > PageCount()) throw EInvalidPageError::Number(pageNo);
  TvxPDPage* page = document_->GetPage(pageNo);
  if (!page) return result;
  const int r = GetPageRotation(pageNo);
  double w = 0, h = 0;
  page->GetSize(w, h);
  // For 90 and 270 the sides swap, so a 612 × 792 page rotated 90 reports 792 × 612; a rotation
  // that is not a quarter turn leaves the size at zero.
  if (r == 90 || r == 270) std::swap(w, h);
  else if (r != 0 && r != 180) return result;
  result.Width = PointsToUnit(unit, w);
  result.Height = PointsToUnit(unit, h);
  return result;
}

void TvxCustomPDFDocument::Reset() {
  outlines_.reset();
  // Only an existing document object is replaced with a fresh one; LoadSource makes one when there
  // is none.
  if (document_) document_ = std::make_unique<TvxPDDocument>();
  sourceIsFile_ = false;
  sourceStream_.reset();
  isLoaded_ = false;
  passwordTries_ = 0;
  currentPassword_.clear();
  fileName_.clear();
  workFileName_.clear();
  writeSecurity_ = TvxPDPermissions{};
  writeSecurity_.Level = 0;
}

TvxPDFOutline* TvxCustomPDFDocument::GetOutlines() {
  // Made on first use from the document's outline root, with no parent, and kept until the next
  // load or reset.
  if (!outlines_ && document_)
    outlines_ = std::make_unique<TvxPDFOutline>(this, nullptr, document_->GetOutlines());
  return outlines_.get();
}

bool TvxCustomPDFDocument::ForEachOutline(
    const std::function<void(TvxPDFOutline& item, int depth)>& visit) {
  TvxPDFOutline* root = isLoaded_ ? GetOutlines() : nullptr;
  TvxPDFOutline* item = root ? root->GetFirstChild() : nullptr;
  // False when nothing is loaded or the outline has no items; the root itself is never visited.
  if (!item) return false;
  std::vector<TvxPDFOutline*> path;  // the ancestors of `item` below the root
  while (item) {
    // The depth is the number of ancestors below the root, so top-level items get 0.
    visit(*item, static_cast<int>(path.size()));
    if (TvxPDFOutline* child = item->GetFirstChild()) {
      path.push_back(item);
      item = child;
      continue;
    }
    // No children: the next sibling of this item or of the nearest ancestor that has one.
    for (;;) {
      if (TvxPDFOutline* next = item->GetNext()) {
        item = next;
        break;
      }
      if (path.empty()) {
        item = nullptr;
        break;
      }
      item = path.back();
      path.pop_back();
    }
  }
  return true;
}

std::vector<std::string> TvxCustomPDFDocument::GetBookMarkAsString() {
  std::vector<std::string> titles;
  if (!ForEachOutline([&](TvxPDFOutline& item, int) { titles.push_back(item.GetTitle()); }))
    titles.assign(1, " ");
  return titles;
}

void TvxCustomPDFDocument::GetBookMarks(TvxBookmarkTreeSink& tree) {
  std::vector<int> nodes;  // the node made last at each depth
  const bool listed = ForEachOutline([&](TvxPDFOutline& item, int depth) {
    // nodes[depth - 1] holds the parent's node, because a parent is visited before its children.
    // The list is then cut to this depth and this node appended: after A (0), B (1) and C (0) it
    // holds only C's node.
    const int parent =
        depth > 0 ? nodes[static_cast<size_t>(depth - 1)] : TvxBookmarkTreeSink::kTopLevel;
    const TvxPDFDestination* dest = item.GetDestination();
    // Items without a destination point at page 0.
    const int node = tree.AddNode(parent, item.GetTitle(), dest ? dest->PageNo : 0);
    nodes.resize(static_cast<size_t>(depth));
    nodes.push_back(node);
  });
  if (!listed) tree.AddNode(TvxBookmarkTreeSink::kTopLevel, " ", 0);
}

void TvxCustomPDFDocument::SetFileName(const std::string& name) {
  // An empty name only clears the file name; a loaded document stays as it was.
  if (name.empty()) {
    fileName_.clear();
    return;
  }
  fileName_ = name;
  // Any other name is loaded at once with no password. A name that is not a regular file raises
  // EFileNotFound, with fileName_ already set.
  LoadFromFile(name, {});
}

}  // namespace vx
