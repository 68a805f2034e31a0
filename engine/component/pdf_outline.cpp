/*
 * Builds the component's outline tree lazily over the document's bookmarks. An item makes its
 * first child or its next sibling only when asked, and appends it to the parent's children list,
 * which owns it. An item works out its destination once and caches it. TvxPDFDestination either
 * owns a page-less destination it made itself or, after SetDestination, borrows one from the
 * bookmark.
 */
#include "engine/component/pdf_outline.h"

#include "engine/model/action.h"
#include "engine/model/bookmark.h"
#include "engine/model/destination.h"
#include "engine/model/page_tree.h"

namespace vx {

TvxPDFDestination::TvxPDFDestination(int32_t pageNo, int viewKind)
    : PageNo(pageNo), owned_(std::make_unique<TvxPDDestination>(nullptr, nullptr)) {
  // viewKind 0..7 becomes kind 1..8, so 0 gives 1 and 7 gives 8; -1 or 8 gives dkNone.
  owned_->SetKind(viewKind >= 0 && viewKind <= 7 ? static_cast<uint8_t>(viewKind + 1)
                                                 : uint8_t{dkNone});
  destination_ = owned_.get();
}

TvxPDFDestination::~TvxPDFDestination() = default;

void TvxPDFDestination::SetDestination(TvxPDDestination* destination) {
  // The owned destination is freed before borrowing; afterwards OwnsDestination reports false.
  owned_.reset();
  destination_ = destination;
}

TvxPDFOutline::TvxPDFOutline(TvxCustomPDFDocument* document, TvxPDFOutline* parent,
                             TvxPDBookmark* bookmark)
    : document_(document), parent_(parent), bookmark_(bookmark) {}

TvxPDFOutline::~TvxPDFOutline() = default;

void TvxPDFOutline::TakeChildItems(std::vector<std::unique_ptr<TvxPDFOutline>>& into) {
  if (children_) children_->TakeItems(into);
}

std::string TvxPDFOutline::GetTitle() const {
  return bookmark_ ? bookmark_->GetTitle() : "";
}

int32_t TvxPDFOutline::GetIndex() const {
  return bookmark_ ? bookmark_->GetIndex() : 0;
}

TvxPDFDestination* TvxPDFOutline::GetDestination() {
  // The flag, not the pointer, marks the lookup as done, so an item without a destination does not
  // search again on each call.
  if (destinationRead_ || !bookmark_) return destination_.get();
  destinationRead_ = true;
  if (TvxPDDestination* dest = bookmark_->GetDestination()) {
    if (const TvxPDPage* page = dest->GetPage()) {
      destination_ = std::make_unique<TvxPDFDestination>(page->GetId(), 0);
      // Replaces the placeholder owned destination with the bookmark's own, so the result carries
      // the bookmark's view settings.
      destination_->SetDestination(dest);
    }
  } else if (TvxPDAction* action = bookmark_->GetAction();
             action && action->GetKind() == akGoTo && action->GetDestination()) {
    // Only the page is taken from a GoTo action; the destination keeps the owned kind made from
    // viewKind 0.
    if (const TvxPDPage* page = action->GetDestination()->GetPage())
      destination_ = std::make_unique<TvxPDFDestination>(page->GetId(), 0);
  }
  return destination_.get();
}

TvxPDFOutline* TvxPDFOutline::GetFirstChild() {
  // An empty list falls through and asks the bookmark again.
  if (children_ && children_->GetCount() > 0) return children_->First();
  if (!children_) children_ = std::make_unique<TvxOutlineList>();
  if (TvxPDBookmark* first = bookmark_ ? bookmark_->GetFirstChild() : nullptr)
    children_->Add(std::make_unique<TvxPDFOutline>(document_, this, first));
  return children_->First();
}

TvxPDFOutline* TvxPDFOutline::GetNext() {
  TvxOutlineList* siblings = parent_ ? parent_->children_.get() : nullptr;
  if (!siblings) return nullptr;
  // An item made by an earlier walk is looked up at the position after this bookmark's index, so a
  // second walk reuses it.
  if (TvxPDFOutline* next = siblings->GetItem(GetIndex() + 1)) return next;
  TvxPDBookmark* nextMark = bookmark_ ? bookmark_->GetNext() : nullptr;
  if (!nextMark) return nullptr;
  return siblings->Add(std::make_unique<TvxPDFOutline>(document_, parent_, nextMark));
}

}  // namespace vx
