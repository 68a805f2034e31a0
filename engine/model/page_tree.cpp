/*
 * Flattens the page tree into a numbered list and answers page attributes. BuildPageList walks
 * /Pages nodes with an explicit stack. Each node gets a TvxPDInheritedProperty that starts from
 * its parent's values, and each page one of its own chained to its node's. A TvxPDPage reads its
 * own dictionary first, caching boxes and resources until ClearCache, then falls back to that
 * chain. The list is built on the first count or lookup.
 */
#include "engine/model/page_tree.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/base/exceptions.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/typed_access.h"
#include "engine/render/resource.h"

namespace vx {

// Example: -450 % 360 is -90 in C++, adding 360 gives 270, and the final % keeps 270; a positive
// 30 becomes 390 and is brought back to 30.
int NormalizeRotation(int64_t degrees) {
  return static_cast<int>(((degrees % 360) + 360) % 360);
}

namespace {

// An entry that resolves to nothing or to null counts as absent.
TvxPDBaseObject* Present(TvxPDDictionary* d, const char* key) {
  if (!d) return nullptr;
  TvxPDBaseObject* v = d->GetValue(key);
  return v && !v->IsNull() ? v : nullptr;
}

}  // namespace

TvxPDInheritedProperty::TvxPDInheritedProperty(TvxPDDocument* doc, TvxPDDictionary* node,
                                               std::shared_ptr<TvxPDInheritedProperty> parent)
    : TvxPDElement(doc, node, nullptr), parent_(std::move(parent)) {
  if (parent_) {
    mediaBox_ = parent_->mediaBox_;
    cropBox_ = parent_->cropBox_;
    resources_ = parent_->resources_;
    rotate_ = parent_->rotate_;
  }
  // A node's box that is not an array is ignored: the inherited one stays in force.
  if (TvxPDArray* a = AsArray(Present(node, "MediaBox"))) mediaBox_ = TvxPDRect::CreateFromArray(a);
  if (TvxPDArray* a = AsArray(Present(node, "CropBox"))) cropBox_ = TvxPDRect::CreateFromArray(a);
  // The new resources name this property as their parent element, which is why the parent chain is
  // kept alive.
  if (TvxPDDictionary* r = AsDictionary(Present(node, "Resources")))
    resources_ = std::make_shared<TvxPDResource>(doc, r, this);
  // A /Rotate that is not an integer leaves the inherited value here, whereas on the page itself
  // it makes TvxPDPage::GetRotate return 0.
  if (const TvxPDInteger* rot = AsInteger(Present(node, "Rotate"))) rotate_ = rot->GetValue();
}

// A deep tree makes a long chain of parents: the ones only this property holds are freed
// here one after another, not by a recursion as deep as the tree.
TvxPDInheritedProperty::~TvxPDInheritedProperty() {
  // Each step moves the next link out before the current one is released, so the released object's
  // parent_ is already empty and its destructor ends at once. The loop stops at the first parent
  // still held elsewhere.
  std::shared_ptr<TvxPDInheritedProperty> parent = std::move(parent_);
  while (parent && parent.use_count() == 1) parent = std::move(parent->parent_);
}

TvxPDPage::TvxPDPage(TvxPDDocument* doc, TvxPDDictionary* page, TvxPDPageTree* tree, int32_t id,
                     std::unique_ptr<TvxPDInheritedProperty> inherited)
    : TvxPDElement(doc, page, tree), id_(id), inherited_(std::move(inherited)) {}

TvxPDPage::~TvxPDPage() = default;

const TvxPDRect* TvxPDPage::Box(const char* key, std::optional<TvxPDRect>& own, bool& inheritedFlag,
                                const TvxPDRect* (TvxPDInheritedProperty::*inherited)() const) {
  if (own) return &*own;
  if (TvxPDBaseObject* v = Present(GetObject(), key)) {
    TvxPDArray* a = AsArray(v);
    // The inherited chain ignores a malformed box, but a page's own box that is not an array
    // raises ExBadPage.
    if (!a) throw ExBadPage();
    own = TvxPDRect::CreateFromArray(a);
    inheritedFlag = false;
    return &*own;
  }
  inheritedFlag = true;
  return inherited_ ? (inherited_.get()->*inherited)() : nullptr;
}

const TvxPDRect* TvxPDPage::GetMediaBox() {
  return Box("MediaBox", mediaBox_, mediaInherited_, &TvxPDInheritedProperty::GetMediaBox);
}

const TvxPDRect* TvxPDPage::GetCropBox() {
  return Box("CropBox", cropBox_, cropInherited_, &TvxPDInheritedProperty::GetCropBox);
}

TvxPDResource* TvxPDPage::GetResources() {
  if (ownResources_) return ownResources_.get();
  if (TvxPDDictionary* r = AsDictionary(Present(GetObject(), "Resources"))) {
    ownResources_ = std::make_unique<TvxPDResource>(GetDocument(), r, this);
    return ownResources_.get();
  }
  return inherited_ ? inherited_->GetResources() : nullptr;
}

int32_t TvxPDPage::GetRotate() {
  // Not cached, so each call reads the dictionary again. A /Rotate that is present but not an
  // integer gives 0, not the inherited value.
  if (TvxPDBaseObject* rot = Present(GetObject(), "Rotate")) {
    const TvxPDInteger* degrees = AsInteger(rot);
    return degrees ? degrees->GetValue() : 0;
  }
  return inherited_ ? inherited_->GetRotate() : 0;
}

const TvxPDRect* TvxPDPage::GetVisibleBox() {
  const TvxPDRect* crop = GetCropBox();
  const TvxPDRect* media = GetMediaBox();
  if (!crop || !media) return crop ? crop : media;
  // The visible page is the part of the crop box that lies on the media: a crop box larger
  // than the media (or partly off it) is cut to it, as readers of PDF do. A crop box wholly
  // off the media leaves the media box.
  const double left = std::max(std::min(crop->GetLeft(), crop->GetRight()),
                               std::min(media->GetLeft(), media->GetRight()));
  const double right = std::min(std::max(crop->GetLeft(), crop->GetRight()),
                                std::max(media->GetLeft(), media->GetRight()));
  const double bottom = std::max(std::min(crop->GetBottom(), crop->GetTop()),
                                 std::min(media->GetBottom(), media->GetTop()));
  const double top = std::min(std::max(crop->GetBottom(), crop->GetTop()),
                              std::max(media->GetBottom(), media->GetTop()));
  // Example: crop (-50, 0, 100, 100) on media (0, 0, 612, 792) gives left 0, right 100, bottom 0,
  // top 100, so (0, 0, 100, 100) is stored. The min and max calls also order corners written
  // swapped.
  if (right <= left || top <= bottom) return media;
  if (left == std::min(crop->GetLeft(), crop->GetRight()) &&
      right == std::max(crop->GetLeft(), crop->GetRight()) &&
      bottom == std::min(crop->GetBottom(), crop->GetTop()) &&
      top == std::max(crop->GetBottom(), crop->GetTop()))
    return crop;
  visibleBox_.emplace(left, bottom, right, top);
  return &*visibleBox_;
}

void TvxPDPage::GetSize(double& width, double& height) {
  const TvxPDRect* box = GetVisibleBox();
  width = box ? box->Width() : 612;
  height = box ? box->Height() : 792;
}

TvxPDRect TvxPDPage::ComputeClipBox(int rotation, bool useMediaBox, double hdpi, double vdpi,
                                    bool upsideDown, double x, double y, double width,
                                    double height, bool& crop) {
  const TvxPDRect* box = useMediaBox ? GetMediaBox() : GetVisibleBox();
  const bool isCrop = !useMediaBox && GetCropBox();
  const TvxPDRect page = box ? *box : TvxPDRect(0, 0, 612, 792);
  TvxPDRect clip;
  // A negative width or height asks for the whole box; `crop` is only ever set, never cleared, so
  // otherwise it keeps the caller's value.
  if (width < 0 || height < 0) {
    clip.Assign(&page);
    if (isCrop) crop = true;
    return clip;
  }
  // Pixels become points: at hdpi 144, x 100 and width 200 give x0 50 and x1 150, which the cases
  // below then place from the page edges.
  const double x0 = x * 72 / hdpi, x1 = (x + width) * 72 / hdpi;
  const double y0 = y * 72 / vdpi, y1 = (y + height) * 72 / vdpi;
  const double l = page.GetLeft(), b = page.GetBottom(), r = page.GetRight(), t = page.GetTop();
  // Only exactly 90, 180 and 270 rotate; any other value, such as an unreduced -90 or 450, takes
  // the unrotated branch, so a rotation should go through NormalizeRotation first.
  switch (rotation) {
    case 90:
      if (upsideDown)
        clip.SetCoords(l + y0, b + x0, l + y1, b + x1);
      else
        clip.SetCoords(r - y1, b + x0, r - y0, b + x1);
      break;
    case 180:
      if (upsideDown)
        clip.SetCoords(r - x1, b + y0, r - x0, b + y1);
      else
        clip.SetCoords(r - x1, t - y1, r - x0, t - y0);
      break;
    case 270:
      if (upsideDown)
        clip.SetCoords(r - y1, t - x1, r - y0, t - x0);
      else
        clip.SetCoords(l + y0, t - x1, l + y1, t - x0);
      break;
    default:
      // Unrotated, y counts up from the bottom edge, or down from the top when upsideDown is set:
      // y 0..100 points gives b..b+100 or t-100..t.
      if (upsideDown)
        clip.SetCoords(l + x0, t - y1, l + x1, t - y0);
      else
        clip.SetCoords(l + x0, b + y0, l + x1, b + y1);
      break;
  }
  return clip;
}

void TvxPDPage::ClearCache() {
  mediaBox_.reset();
  cropBox_.reset();
  visibleBox_.reset();
  ownResources_.reset();
}

TvxPDPageTree::TvxPDPageTree(TvxPDDocument* doc, TvxPDDictionary* root, TvxPDElement* catalog)
    : TvxPDElement(doc, root, catalog) {}

TvxPDPageTree::~TvxPDPageTree() = default;

// Walks the tree depth-first in /Kids order with a stack of its own, so that neither a deep
// chain of nodes nor a loop can exhaust the call stack. Every node and page is visited once,
// keyed on the object itself (a node listed twice, listing itself, or written directly).
// A node without a /Kids array ends the walk; the pages found before it stay. What is
// skipped goes to the document's diagnostics.
void TvxPDPageTree::BuildPageList() {
  // Set first, so the walk runs at most once even when the root is missing or the walk stops
  // early.
  built_ = true;
  TvxPDDictionary* root = GetObject();
  if (!root) return;
  struct Frame {
    const TvxPDDictionary* node;
    TvxPDArray* kids;
    std::shared_ptr<TvxPDInheritedProperty> property;  // the pages below keep it
    int32_t next;
  };
  TvxPDBaseDoc* baseDoc = GetDocument() ? GetDocument()->GetBaseDoc() : nullptr;
  auto note = [&](const TvxPDDictionary& node, std::string what) {
    if (!baseDoc) return;
    baseDoc->GetDiagnostics().Add(std::move(what),
                                  node.IsIndirect() ? "object " + std::to_string(node.GetObjNum())
                                                    : std::string("page tree"));
  };
  auto skip = [&](const Frame& frame, int32_t index, const char* why) {
    note(*frame.node, "/Kids item " + std::to_string(index) + " skipped: " + why);
  };
  std::unordered_set<const TvxPDBaseObject*> visited{root};
  std::vector<Frame> stack;
  auto enter = [&](TvxPDDictionary* node, std::shared_ptr<TvxPDInheritedProperty> parent) {
    // The property is built before the /Kids check so that it chains to its parent's; it is
    // dropped when the node has no /Kids.
    auto property =
        std::make_shared<TvxPDInheritedProperty>(GetDocument(), node, std::move(parent));
    TvxPDArray* kids = AsArray(node->GetValue("Kids"));
    if (!kids) {
      note(*node, "page tree node without a /Kids array: no further pages read");
      return false;
    }
    stack.push_back(Frame{node, kids, std::move(property), 0});
    return true;
  };
  if (!enter(root, nullptr)) return;
  while (!stack.empty()) {
    // Taken afresh on each pass, because the push_back in enter may move the frames and leave an
    // older reference dangling.
    Frame& top = stack.back();
    if (top.next >= top.kids->GetCount()) {
      stack.pop_back();
      continue;
    }
    // Advanced before the item is handled, so a skipped item is not visited again when the frame
    // resumes.
    const int32_t index = top.next++;
    TvxPDDictionary* kid = AsDictionary(top.kids->GetItem(index));
    if (!kid) {
      skip(top, index, "not a dictionary");
      continue;
    }
    if (!visited.insert(kid).second) {
      skip(top, index, "already in the tree");
      continue;
    }
    if (kid->IsType("Page")) {
      // The unresolved item shows whether the page was listed by reference. Its numbers go into
      // refs_, which stays index-aligned with pages_ for FindPage.
      const TvxPDBaseObject* raw = top.kids->GetItemRaw(index);
      const bool byRef = raw && raw->IsIndirectRef();
      refs_.emplace_back(byRef ? raw->GetObjNum() : -1, byRef ? raw->GetGenNum() : -1);
      auto property = std::make_unique<TvxPDInheritedProperty>(GetDocument(), kid, top.property);
      pages_.push_back(std::make_unique<TvxPDPage>(
          GetDocument(), kid, this, static_cast<int32_t>(pages_.size()) + 1, std::move(property)));
    } else if (kid->IsType("Pages")) {
      // A nested node without /Kids stops the whole walk, not just its own branch.
      if (!enter(kid, top.property)) break;
    } else {
      skip(top, index, "neither a page nor a page tree node");
    }
  }
}

int32_t TvxPDPageTree::GetFoundCount() {
  if (!built_) BuildPageList();
  return static_cast<int32_t>(pages_.size());
}

int32_t TvxPDPageTree::GetCount() {
  const int32_t found = GetFoundCount();
  // Example: with 8 pages found, /Count 10 gives 8, /Count 5 gives 5, /Count -3 gives 0, and a
  // /Count that is not an integer gives 8.
  const TvxPDInteger* count = AsInteger(GetObject() ? GetObject()->GetValue("Count") : nullptr);
  if (!count) return found;
  const int32_t declared = count->GetValue();
  return declared < 0 ? 0 : std::min(declared, found);
}

TvxPDPage* TvxPDPageTree::GetPage(int32_t pageNum) {
  // GetCount builds the list first and never exceeds pages_.size(), so the index is in range.
  if (pageNum < 1 || pageNum > GetCount()) return nullptr;
  return pages_[static_cast<size_t>(pageNum - 1)].get();
}

TvxPDPage* TvxPDPageTree::FindPage(int32_t objNum) {
  if (!built_) BuildPageList();
  for (size_t i = 0; i < refs_.size(); ++i)
    if (refs_[i].first == objNum) return pages_[i].get();
  return nullptr;
}

}  // namespace vx
