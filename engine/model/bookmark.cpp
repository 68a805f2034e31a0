/*
 * Walks the document outline on demand. The root made by the public constructor owns the shared
 * Visited set and seeds it with /Outlines; each child made through MakeItem gets a pointer to that
 * set, and MakeItem refuses any dictionary already in it. GetFirstChild and GetNext fill the
 * parent's child list one item at a time, and GetNext takes a sibling already held by index before
 * reading /Next. Title, destination and action are each read once and kept.
 */
#include "engine/model/bookmark.h"

#include "engine/base/code_page.h"
#include "engine/base/unicode_text.h"
#include "engine/base/utils.h"
#include "engine/model/action.h"
#include "engine/model/containers.h"
#include "engine/model/destination.h"
#include "engine/model/typed_access.h"

namespace vx {

TvxPDBookmark::TvxPDBookmark(TvxPDDocument* doc, TvxPDDictionary* outlines, TvxPDElement* parent)
    : TvxPDElement(doc, outlines, parent),
      ownVisited_(std::make_unique<Visited>()),
      visited_(ownVisited_.get()) {
  // Seeding the set with the root stops a /First or /Next that leads back to /Outlines.
  if (outlines) visited_->items.insert(outlines);
}

// Children own no Visited of their own and use the root's, which owns them through its child list.
TvxPDBookmark::TvxPDBookmark(ChildKey, TvxPDDocument* doc, TvxPDDictionary* item,
                             TvxPDBookmark* parent, int32_t index, int32_t level, Visited* visited)
    : TvxPDElement(doc, item, parent),
      level_(level),
      index_(index),
      parentBookmark_(parent),
      visited_(visited) {}

TvxPDBookmark::~TvxPDBookmark() = default;

void TvxPDBookmark::TakeChildItems(std::vector<std::unique_ptr<TvxPDBookmark>>& into) {
  if (children_) children_->TakeItems(into);
}

// Hex titles are decoded to their bytes so the Unicode check in GetTitle sees the real bytes.
std::string TvxPDBookmark::TitleBytes() const {
  const TvxPDString* title = AsString(GetObject() ? GetObject()->GetValue("Title") : nullptr);
  if (!title) return {};
  if (!title->IsHex()) return title->GetValue();
  const std::vector<uint8_t> bytes = HexToBytes(title->GetValue());
  return std::string(bytes.begin(), bytes.end());
}

const std::string& TvxPDBookmark::GetTitle() {
  if (title_) return *title_;
  const std::string bytes = TitleBytes();
  if (auto wide = DecodeUnicodeTextString(bytes)) {
    title_ = WideToCodePage(*wide);
  } else {
    const TvxPDString* t = AsString(GetObject() ? GetObject()->GetValue("Title") : nullptr);
    const std::string text = t ? t->GetText() : std::string();
    // The optional is filled before the loop, so even an empty result is kept and not worked out
    // again.
    title_.emplace();
    title_->reserve(text.size());
    for (char c : text)
      if (c != '\0' && c != '\xFE' && c != '\xFF') title_->push_back(c);
  }
  return *title_;
}

std::u16string TvxPDBookmark::GetTitleW() {
  // Not cached: the title is decoded again on each call.
  if (auto wide = DecodeUnicodeTextString(TitleBytes())) return *std::move(wide);
  return CodePageToWide(GetTitle());
}

TvxPDDestination* TvxPDBookmark::GetDestination() {
  if (destinationRead_) return destination_.get();
  // Marked as read before the lookup, so a missing or unusable /Dest is not looked up again.
  destinationRead_ = true;
  TvxPDBaseObject* dest = GetObject() ? GetObject()->GetValue("Dest") : nullptr;
  if (!dest) return nullptr;
  if (TvxPDArray* array = AsArray(dest)) {
    destination_ = std::make_unique<TvxPDDestination>(GetDocument(), array, this);
  } else if (const TvxPDName* view = AsName(dest)) {
    destination_ = TvxPDDestination::FromViewName(GetDocument(), view->GetValue(), this);
  }
  return destination_.get();
}

TvxPDAction* TvxPDBookmark::GetAction() {
  if (actionRead_) return action_.get();
  actionRead_ = true;
  if (TvxPDDictionary* a = AsDictionary(GetObject() ? GetObject()->GetValue("A") : nullptr))
    action_ = TvxPDAction::CreateAction(GetDocument(), this, a);
  return action_.get();
}

TvxPDBookmark* TvxPDBookmark::MakeItem(const char* key, TvxPDBookmark* parent, int32_t index,
                                       int32_t level) {
  TvxPDDictionary* dict = AsDictionary(GetObject() ? GetObject()->GetValue(key) : nullptr);
  if (!dict) return nullptr;
  if (!visited_->items.insert(dict).second) return nullptr;  // a link back into the tree
  // The item joins parent's list, which for GetNext is the list this bookmark sits in, not its
  // own.
  if (!parent->children_) parent->children_ = std::make_unique<TvxBookmarkList>();
  return parent->children_->Add(std::make_unique<TvxPDBookmark>(ChildKey(), GetDocument(), dict,
                                                                parent, index, level, visited_));
}

TvxPDBookmark* TvxPDBookmark::GetFirstChild() {
  if (children_ && children_->GetCount() > 0) return children_->First();
  // Reached only while no child is held; a first child refused as seen before gives nullptr on
  // every call.
  return MakeItem("First", this, 0, level_ + 1);
}

TvxPDBookmark* TvxPDBookmark::GetNext() {
  // The root has no parent bookmark and so no siblings.
  if (!parentBookmark_) return nullptr;
  TvxBookmarkList* siblings = parentBookmark_->children_.get();
  if (!siblings) return nullptr;
  // Example: the child at index 2 asks its parent's list for index 3; only when that is not held
  // yet is /Next read, and the new item gets index 3 at the same level.
  if (TvxPDBookmark* next = siblings->GetItem(index_ + 1)) return next;
  return MakeItem("Next", parentBookmark_, index_ + 1, level_);
}

}  // namespace vx
