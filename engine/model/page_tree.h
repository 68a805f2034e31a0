#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/model/element.h"
#include "engine/model/rect.h"

namespace vx {

class TvxPDResource;
class TvxPDPageTree;

// A rotation in degrees reduced to 0..359 (so /Rotate 720 or -90 turn as they should).
int NormalizeRotation(int64_t degrees);

// The inheritable page attributes of one node of the page tree: its own /MediaBox, /CropBox,
// /Resources and /Rotate where it has them, else the values of the node above it. The values
// are taken over at creation; the parent is kept all the same, because resources made from
// a node's own /Resources name that node's property as their parent element.
class TvxPDInheritedProperty : public TvxPDElement {
 public:
  TvxPDInheritedProperty(TvxPDDocument* doc, TvxPDDictionary* node,
                         std::shared_ptr<TvxPDInheritedProperty> parent);
  ~TvxPDInheritedProperty() override;
  const TvxPDRect* GetMediaBox() const { return mediaBox_ ? &*mediaBox_ : nullptr; }
  const TvxPDRect* GetCropBox() const { return cropBox_ ? &*cropBox_ : nullptr; }
  TvxPDResource* GetResources() const { return resources_.get(); }
  int32_t GetRotate() const { return rotate_; }

 private:
  std::optional<TvxPDRect> mediaBox_;
  std::optional<TvxPDRect> cropBox_;
  std::shared_ptr<TvxPDResource> resources_;  // shared with the nodes below
  int32_t rotate_ = 0;
  std::shared_ptr<TvxPDInheritedProperty> parent_;
};

// One page: its boxes, rotation and resources, its own values first, then inherited ones.
class TvxPDPage : public TvxPDElement {
 public:
  TvxPDPage(TvxPDDocument* doc, TvxPDDictionary* page, TvxPDPageTree* tree, int32_t id = 0,
            std::unique_ptr<TvxPDInheritedProperty> inherited = nullptr);
  ~TvxPDPage() override;

  int32_t GetId() const { return id_; }
  // The page's own box when it has the key (ExBadPage when that is not an array), else the
  // inherited one; nullptr when there is none.
  const TvxPDRect* GetMediaBox();
  const TvxPDRect* GetCropBox();
  bool IsMediaBoxInherited() const { return mediaInherited_; }
  bool IsCropBoxInherited() const { return cropInherited_; }
  TvxPDResource* GetResources();
  // The /Rotate in force, as written (callers reduce it with NormalizeRotation).
  int32_t GetRotate();
  // The box the page shows: the crop box cut to the media box (the crop box itself when it
  // lies on the media, the media box when it lies wholly off it), else the media box;
  // nullptr when the page has neither.
  const TvxPDRect* GetVisibleBox();
  // Width and height in points of the visible box;
  // a page with neither measures US Letter (612 x 792), as other readers take it.
  void GetSize(double& width, double& height);
  // The part of the page box to draw: the whole box, or the pixel window (x, y, w, h) at the
  // given resolutions, mapped back into user space for the rotation. Sets `crop` when the
  // whole crop box is taken.
  TvxPDRect ComputeClipBox(int rotation, bool useMediaBox, double hdpi, double vdpi,
                           bool upsideDown, double x, double y, double width, double height,
                           bool& crop);
  bool HasInheritedProperty() const { return static_cast<bool>(inherited_); }
  void ClearCache();

 private:
  const TvxPDRect* Box(const char* key, std::optional<TvxPDRect>& own, bool& inheritedFlag,
                       const TvxPDRect* (TvxPDInheritedProperty::*inherited)() const);

  int32_t id_;
  std::unique_ptr<TvxPDInheritedProperty> inherited_;
  std::optional<TvxPDRect> mediaBox_;
  std::optional<TvxPDRect> cropBox_;
  std::optional<TvxPDRect> visibleBox_;
  bool mediaInherited_ = false;
  bool cropInherited_ = false;
  std::unique_ptr<TvxPDResource> ownResources_;
};

// The tree of /Pages nodes flattened into a numbered list of pages.
class TvxPDPageTree : public TvxPDElement {
 public:
  TvxPDPageTree(TvxPDDocument* doc, TvxPDDictionary* root, TvxPDElement* catalog);
  ~TvxPDPageTree() override;

  // The number of pages: the root's /Count, but never more than the tree really holds (a
  // root without a usable /Count counts the pages found).
  int32_t GetCount();
  // Page `pageNum` (1-based) in walk order; nullptr outside 1..GetCount().
  TvxPDPage* GetPage(int32_t pageNum);
  // The page listed under the object number `objNum`; nullptr when none.
  TvxPDPage* FindPage(int32_t objNum);
  // The number of pages the walk found.
  int32_t GetFoundCount();

 private:
  void BuildPageList();

  bool built_ = false;
  std::vector<std::unique_ptr<TvxPDPage>> pages_;
  std::vector<std::pair<int32_t, int32_t>> refs_;  // object and generation; -1 when direct
};

}  // namespace vx
