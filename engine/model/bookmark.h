#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "engine/base/owned_list.h"
#include "engine/model/element.h"

namespace vx {

class TvxPDAction;
class TvxPDBookmark;
class TvxPDDestination;

// The children of a bookmark read so far, in sibling order; the list owns them.
using TvxBookmarkList = TvxOwnedList<TvxPDBookmark>;

// One item of the document outline, or the outline root (the /Outlines dictionary). Items
// are read on demand: a bookmark makes its first child, and each child its next sibling,
// when first asked, and keeps them.
//
// A damaged outline may lead /First or /Next back to an item already read; the whole tree
// shares one record of the dictionaries it has made items of, and such a link ends the
// chain there, so each item is listed once and every walk ends.
class TvxPDBookmark : public TvxPDElement {
 public:
  // The outline root over `outlines`; `parent` (the catalog) is not a bookmark.
  TvxPDBookmark(TvxPDDocument* doc, TvxPDDictionary* outlines, TvxPDElement* parent);
  ~TvxPDBookmark() override;

  // 0 for the root, the parent's level + 1 below it.
  int32_t GetLevel() const { return level_; }
  // The position among the siblings, from 0.
  int32_t GetIndex() const { return index_; }

  // /Title as 8-bit text (cached). A title marked as UTF-16BE or UTF-8 is decoded and narrowed
  // to the system code page; any other string has every byte 0, 0xFE and 0xFF dropped. Empty
  // without a /Title string.
  const std::string& GetTitle();
  // The title in full Unicode: decoded the same way, other strings widened from the code page.
  std::u16string GetTitleW();
  // /Dest (cached): an explicit destination array, or a view name read as a destination
  // without page; nullptr otherwise.
  TvxPDDestination* GetDestination();
  // /A through TvxPDAction::CreateAction (cached); nullptr without one.
  TvxPDAction* GetAction();
  TvxPDBookmark* GetFirstChild();
  TvxPDBookmark* GetNext();
  // The parent when it is a bookmark; nullptr for the root.
  TvxPDBookmark* GetParent() const { return parentBookmark_; }
  // The children read so far; nullptr before any was asked for.
  TvxBookmarkList* GetChildren() const { return children_.get(); }

  // For TvxOwnedList: hands the children over so a deep tree is freed without recursion.
  void TakeChildItems(std::vector<std::unique_ptr<TvxPDBookmark>>& into);

 private:
  struct Visited {
    std::unordered_set<const TvxPDDictionary*> items;
  };
  struct ChildKey {
    explicit ChildKey() = default;
  };

 public:
  // An item below `parent`; only a bookmark makes these.
  TvxPDBookmark(ChildKey, TvxPDDocument* doc, TvxPDDictionary* item, TvxPDBookmark* parent,
                int32_t index, int32_t level, Visited* visited);

 private:
  // The item /key leads to, made a bookmark under `parent` unless it was seen before.
  TvxPDBookmark* MakeItem(const char* key, TvxPDBookmark* parent, int32_t index, int32_t level);
  std::string TitleBytes() const;

  int32_t level_ = 0;
  int32_t index_ = 0;
  TvxPDBookmark* parentBookmark_ = nullptr;
  std::unique_ptr<Visited> ownVisited_;  // the root's
  Visited* visited_;
  std::optional<std::string> title_;
  bool destinationRead_ = false;
  std::unique_ptr<TvxPDDestination> destination_;
  bool actionRead_ = false;
  std::unique_ptr<TvxPDAction> action_;
  std::unique_ptr<TvxBookmarkList> children_;
};

}  // namespace vx
