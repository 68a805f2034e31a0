#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/owned_list.h"

namespace vx {

class TvxCustomPDFDocument;
class TvxPDBookmark;
class TvxPDDestination;
class TvxPDFOutline;

// The children of an outline item read so far; the list owns them.
using TvxOutlineList = TvxOwnedList<TvxPDFOutline>;

// Where an outline item leads, for users of the component: the page number (1-based) and the
// destination, owned or borrowed from the outline's bookmark.
class TvxPDFDestination {
 public:
  // An owned destination without page whose kind is viewKind + 1 (viewKind 0..7 for XYZ ..
  // FitBV; any other value leaves the kind 0).
  TvxPDFDestination(int32_t pageNo, int viewKind);
  ~TvxPDFDestination();
  TvxPDFDestination(const TvxPDFDestination&) = delete;
  TvxPDFDestination& operator=(const TvxPDFDestination&) = delete;

  TvxPDDestination* GetDestination() const { return destination_; }
  bool OwnsDestination() const { return static_cast<bool>(owned_); }
  // Frees the owned destination and borrows `destination`.
  void SetDestination(TvxPDDestination* destination);

  int32_t PageNo = 0;

 private:
  std::unique_ptr<TvxPDDestination> owned_;
  TvxPDDestination* destination_ = nullptr;
};

// One outline item as the component shows it, over the document's bookmark. Children and
// siblings are made on demand from the bookmarks, which also end any loop a damaged outline
// makes.
class TvxPDFOutline {
 public:
  TvxPDFOutline(TvxCustomPDFDocument* document, TvxPDFOutline* parent, TvxPDBookmark* bookmark);
  ~TvxPDFOutline();
  TvxPDFOutline(const TvxPDFOutline&) = delete;
  TvxPDFOutline& operator=(const TvxPDFOutline&) = delete;

  TvxCustomPDFDocument* GetDocument() const { return document_; }
  TvxPDFOutline* GetParent() const { return parent_; }
  TvxPDBookmark* GetBookmark() const { return bookmark_; }
  TvxOutlineList* GetChildren() const { return children_.get(); }

  // The bookmark's title; empty without a bookmark.
  std::string GetTitle() const;
  // The bookmark's destination with its page number; failing that, for a GoTo action, the
  // action's page with an owned XYZ destination. nullptr when neither leads to a page of
  // this document (cached).
  TvxPDFDestination* GetDestination();
  TvxPDFOutline* GetFirstChild();
  TvxPDFOutline* GetNext();
  // The bookmark's position among its siblings; 0 without a bookmark.
  int32_t GetIndex() const;

  // For TvxOwnedList: hands the children over so a deep tree is freed without recursion.
  void TakeChildItems(std::vector<std::unique_ptr<TvxPDFOutline>>& into);

 private:
  TvxCustomPDFDocument* document_;
  TvxPDFOutline* parent_;
  TvxPDBookmark* bookmark_;
  std::unique_ptr<TvxOutlineList> children_;
  bool destinationRead_ = false;
  std::unique_ptr<TvxPDFDestination> destination_;
};

// The tree a listing of the outline fills (a tree view of the program, or a test's record).
class TvxBookmarkTreeSink {
 public:
  static constexpr int kTopLevel = -1;
  virtual ~TvxBookmarkTreeSink() = default;
  // Adds a node with `caption` under the node `parent` (kTopLevel for a top-level node) and
  // returns the new node's handle. `pageNo` is the item's destination page, 0 without one.
  virtual int AddNode(int parent, const std::string& caption, int32_t pageNo) = 0;
};

}  // namespace vx
