/*
 * Tests reading outlines, destinations and actions from fixture files. Bookmarks are reached
 * through TvxPDDocument::GetOutlines and walked with GetFirstChild and GetNext. Each item is built
 * the first time it is asked for and then kept, so asking again returns the same pointer. A
 * destination comes from an item's /Dest or from a GoTo action, and actions are made by
 * TvxPDAction::CreateAction from the /S name. Further tests cover links that loop back, freeing a
 * very deep tree, the empty root the catalog makes, and the kind tables for actions and views.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/model/action.h"
#include "engine/model/base_doc.h"
#include "engine/model/bookmark.h"
#include "engine/model/catalog.h"
#include "engine/model/containers.h"
#include "engine/model/destination.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "support/pd_test_doc.h"

namespace vx {
namespace {

const std::string kOutlines = RASTRIX_TEST_DATA_DIR "/outlines/";

std::unique_ptr<TvxPDDocument> Load(const std::string& name) {
  auto doc = std::make_unique<TvxPDDocument>();
  doc->Load(std::make_shared<TFileStream>(kOutlines + name, TFileStream::Mode::Read));
  return doc;
}

// The top-level item `index` (0-based), then further child indexes below it.
TvxPDBookmark* Item(TvxPDDocument& doc, std::initializer_list<int> path) {
  TvxPDBookmark* parent = doc.GetOutlines();
  TvxPDBookmark* item = nullptr;
  for (int index : path) {
    item = parent->GetFirstChild();
    for (int i = 0; i < index && item; ++i) item = item->GetNext();
    if (!item) return nullptr;
    parent = item;
  }
  return item;
}

// 0 stands for no destination or no page.
int PageId(TvxPDDestination* dest) {
  return dest && dest->GetPage() ? dest->GetPage()->GetId() : 0;
}

struct Rect4 {
  double left, bottom, right, top;
};

// EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so values read from the
// file need not be bit-exact.
void ExpectRect(const TvxPDRect& r, Rect4 want, const std::string& what) {
  EXPECT_DOUBLE_EQ(r.GetLeft(), want.left) << what;
  EXPECT_DOUBLE_EQ(r.GetBottom(), want.bottom) << what;
  EXPECT_DOUBLE_EQ(r.GetRight(), want.right) << what;
  EXPECT_DOUBLE_EQ(r.GetTop(), want.top) << what;
}

TEST(Bookmark, TreeIsReadOnDemandWithLevelsIndexesAndParents) {
  auto doc = Load("nested.pdf");
  TvxPDBookmark* root = doc->GetOutlines();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, doc->GetOutlines());
  EXPECT_EQ(root->GetLevel(), 0);
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetNext(), nullptr);
  // No child has been read yet, so the container does not exist until GetFirstChild is called.
  EXPECT_EQ(root->GetChildren(), nullptr);

  TvxPDBookmark* a = root->GetFirstChild();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTitle(), "Chapter A");
  EXPECT_EQ(a->GetLevel(), 1);
  EXPECT_EQ(a->GetIndex(), 0);
  EXPECT_EQ(a->GetParent(), root);
  TvxPDBookmark* a2 = Item(*doc, {0, 1});
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->GetTitle(), "Section A2");
  EXPECT_EQ(a2->GetLevel(), 2);
  EXPECT_EQ(a2->GetIndex(), 1);
  EXPECT_EQ(a2->GetParent(), a);
  EXPECT_EQ(a2->GetFirstChild()->GetTitle(), "Part A2a");
  EXPECT_EQ(a2->GetFirstChild()->GetLevel(), 3);

  // Items once read are kept and handed out again.
  TvxPDBookmark* b = a->GetNext();
  EXPECT_EQ(b, a->GetNext());
  EXPECT_EQ(b->GetIndex(), 1);
  // Only A and B have been read at this point, so the container holds 2 although the outline has
  // five top-level items.
  EXPECT_EQ(root->GetChildren()->GetCount(), 2);
  EXPECT_EQ(a->GetFirstChild(), a->GetFirstChild());

  std::vector<std::string> top;
  for (TvxPDBookmark* i = root->GetFirstChild(); i; i = i->GetNext()) top.push_back(i->GetTitle());
  EXPECT_EQ(top, (std::vector<std::string>{"Chapter A", "Chapter B", "Chapter C", "Link D",
                                           "Chapter E"}));
}

TEST(Bookmark, DestinationsOfEveryViewAndOfGoToActions) {
  auto doc = Load("nested.pdf");
  struct Case {
    std::initializer_list<int> path;
    bool fromAction;
    uint8_t kind;
    int page;
    Rect4 rect;
  };
  // How each view's numbers land in the rectangle: /XYZ left goes to left, top to bottom and zoom
  // to right. /FitH top goes to bottom, while /FitV and /FitBV left go to left. /FitR fills all
  // four, and each null reads as 0.
  const Case cases[] = {
      {{0}, false, dkXYZ, 1, {72, 720, 0, 0}},  // [p /XYZ 72 720 null]: a null zoom reads 0
      {{0, 0}, false, dkFitR, 2, {10, 20, 300, 400}},
      {{0, 1}, true, dkFit, 3, {0, 0, 0, 0}},
      {{0, 1, 0}, false, dkFitH, 4, {0, 500, 0, 0}},
      {{1}, true, dkXYZ, 2, {0, 0, 1.5, 0}},  // [p /XYZ null null 1.5]
      {{4}, false, dkFitBV, 3, {33.5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TvxPDBookmark* item = Item(*doc, c.path);
    ASSERT_NE(item, nullptr);
    const std::string what = item->GetTitle();
    TvxPDDestination* dest = nullptr;
    if (c.fromAction) {
      EXPECT_EQ(item->GetDestination(), nullptr) << what;
      ASSERT_NE(item->GetAction(), nullptr) << what;
      EXPECT_EQ(item->GetAction()->GetKind(), akGoTo) << what;
      EXPECT_NE(dynamic_cast<TvxPDGoToAction*>(item->GetAction()), nullptr) << what;
      dest = item->GetAction()->GetDestination();
      ASSERT_NE(dest, nullptr) << what;
      // A destination taken from an action has no array, unlike one read from /Dest.
      EXPECT_EQ(dest->GetArray(), nullptr) << what;
    } else {
      dest = item->GetDestination();
      ASSERT_NE(dest, nullptr) << what;
      EXPECT_NE(dest->GetArray(), nullptr) << what;
    }
    EXPECT_EQ(dest->GetKind(), c.kind) << what;
    EXPECT_EQ(PageId(dest), c.page) << what;
    ExpectRect(dest->GetRect(), c.rect, what);
    // Asking again returns the same destination object.
    EXPECT_EQ(dest, c.fromAction ? item->GetAction()->GetDestination() : item->GetDestination());
  }

  // Chapter C has neither a destination nor an action.
  TvxPDBookmark* c = Item(*doc, {2});
  EXPECT_EQ(c->GetDestination(), nullptr);
  EXPECT_EQ(c->GetAction(), nullptr);
  TvxPDBookmark* link = Item(*doc, {3});
  ASSERT_NE(link->GetAction(), nullptr);
  EXPECT_EQ(link->GetAction()->GetKind(), akURI);
  // A URI action carries no destination.
  EXPECT_EQ(link->GetAction()->GetDestination(), nullptr);
}

TEST(Bookmark, DestinationsThatLeadNowhere) {
  auto doc = Load("odd.pdf");
  // /Dest /FitB: a view name, read as a destination without page and with a zero rectangle.
  TvxPDDestination* byName = Item(*doc, {0})->GetDestination();
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->GetKind(), dkFitB);
  EXPECT_EQ(byName->GetPage(), nullptr);
  ExpectRect(byName->GetRect(), {0, 0, 0, 0}, "view name");
  // A string names a destination elsewhere: none here.
  EXPECT_EQ(Item(*doc, {1})->GetDestination(), nullptr);
  // A reference to no page of the document.
  TvxPDDestination* missing = Item(*doc, {2})->GetDestination();
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetPage(), nullptr);
  EXPECT_EQ(missing->GetKind(), dkFit);
  // An unknown view keeps its page, kind 0 and the rectangle as created.
  TvxPDDestination* unknown = Item(*doc, {3})->GetDestination();
  EXPECT_EQ(unknown->GetKind(), dkNone);
  EXPECT_EQ(PageId(unknown), 2);
  // The -1 values are the ones a destination gets when it is made; the bare destination in
  // ViewNames shows the same.
  ExpectRect(unknown->GetRect(), {-1, -1, -1, -1}, "unknown view");
  // An /S that is not a name gives no action; neither does an /A that is not a dictionary.
  EXPECT_EQ(Item(*doc, {4})->GetAction(), nullptr);
  EXPECT_EQ(Item(*doc, {7})->GetAction(), nullptr);
  // A GoTo without /D, and one whose /D is a view name.
  TvxPDAction* noD = Item(*doc, {5})->GetAction();
  ASSERT_NE(noD, nullptr);
  EXPECT_EQ(noD->GetDestination(), nullptr);
  TvxPDDestination* named = Item(*doc, {6})->GetAction()->GetDestination();
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetKind(), dkFitBH);
  EXPECT_EQ(named->GetPage(), nullptr);
  ExpectRect(named->GetRect(), {0, 0, 0, 0}, "goto view name");
  // A destination and an action: both are read.
  TvxPDBookmark* both = Item(*doc, {8});
  EXPECT_EQ(PageId(both->GetDestination()), 2);
  EXPECT_EQ(PageId(both->GetAction()->GetDestination()), 1);
  // /FitV keeps its left value in the left slot.
  ExpectRect(both->GetDestination()->GetRect(), {12, 0, 0, 0}, "FitV");
}

TEST(Bookmark, TitlesInUnicodeAndInTheCodePage) {
  auto doc = Load("utf16.pdf");
  struct Case {
    std::string title;  // in the code page
    std::u16string wide;
  };
  const Case cases[] = {
      {"AB", u"AB"},                                  // <FEFF00410042>
      {"Caf\xE9 \x80 (x)", u"Caf\u00e9 \u20ac (x)"},  // UTF-16BE literal with escapes
      {"??? ??", u"\u65e5\u672c\u8a9e \U0001D11E"},   // outside the code page
      {"R\xE9sum\xE9", u"R\u00e9sum\u00e9"},          // code-page text
      {"", u""},                                      // /Title that is no string
      {"\xFE\xFF", u"\u00fe\u00ff"},                  // thorn and y-diaeresis, not a mark
  };
  TvxPDBookmark* item = doc->GetOutlines()->GetFirstChild();
  for (const Case& c : cases) {
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetTitle(), c.title);
    EXPECT_EQ(item->GetTitleW(), c.wide);
    item = item->GetNext();
  }
  EXPECT_EQ(item, nullptr);
}

TEST(Bookmark, LinksBackIntoTheTreeEndTheirChain) {
  // B's /Next leads back to A; A1's /Next to itself and its /First to the outline root.
  auto doc = Load("cycle.pdf");
  TvxPDBookmark* a = doc->GetOutlines()->GetFirstChild();
  ASSERT_NE(a, nullptr);
  TvxPDBookmark* a1 = a->GetFirstChild();
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->GetTitle(), "A1");
  // A link back to an item already in the tree ends the chain there, so both the loop through
  // /Next and the one through /First give nullptr.
  EXPECT_EQ(a1->GetNext(), nullptr);
  EXPECT_EQ(a1->GetFirstChild(), nullptr);
  TvxPDBookmark* b = a->GetNext();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTitle(), "B");
  EXPECT_EQ(b->GetNext(), nullptr);
  EXPECT_EQ(b->GetNext(), nullptr);  // asking again changes nothing
  // The loop back from B to A adds no third top-level item.
  EXPECT_EQ(a->GetChildren()->GetCount(), 1);
  EXPECT_EQ(doc->GetOutlines()->GetChildren()->GetCount(), 2);
}

TEST(Bookmark, DeepTreeIsFreedWithoutRecursion) {
  // Items nested far deeper than the stack could follow: freeing the tree must not recurse.
  constexpr int kDepth = 100000;
  vxtest::TestDoc base;
  for (int i = 1; i <= kDepth; ++i) {
    auto item = std::make_unique<TvxPDDictionary>(&base);
    if (i < kDepth) item->Add("First", std::make_unique<TvxPDIndirectRef>(i + 1, 0));
    base.Put(i, std::move(item));
  }
  auto root = std::make_unique<TvxPDBookmark>(
      nullptr, static_cast<TvxPDDictionary*>(base.GetObject(1)), nullptr);
  int depth = 0;
  for (TvxPDBookmark* item = root->GetFirstChild(); item; item = item->GetFirstChild()) ++depth;
  EXPECT_EQ(depth, kDepth - 1);
  // Freeing the root frees the whole chain; the test fails by overflowing the stack if this
  // recurses once per level.
  root.reset();
}

TEST(Catalog, OutlineRootIsMadeInMemoryWhenTheCatalogHasNone) {
  auto doc = Load("no_outline.pdf");
  TvxPDBookmark* root = doc->GetOutlines();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->GetObject(), nullptr);
  EXPECT_EQ(root->GetObject()->GetCount(), 0);
  // A number above the file's highest (3) that no other object made in memory took.
  const int32_t number = root->GetObject()->GetObjNum();
  EXPECT_GT(number, 3);
  // The info dictionary is also made in memory, and the two must not share a number.
  EXPECT_NE(number, doc->GetBaseDoc()->GetInfo()->GetObjNum());
  EXPECT_EQ(doc->GetBaseDoc()->GetObject(number), root->GetObject());
  // The new root is added to the catalog under /Outlines and can be reached through the base
  // document by its number.
  EXPECT_EQ(doc->GetCatalog()->GetObject()->GetValue("Outlines"), root->GetObject());
  EXPECT_EQ(root->GetFirstChild(), nullptr);

  // A document that has loaded nothing has no outline root.
  EXPECT_EQ(TvxPDDocument().GetOutlines(), nullptr);
}

TEST(Action, KindsAndClassesByTypeName) {
  struct Case {
    const char* name;
    const std::type_info* type;  // nullptr: no object
    uint8_t kind;                // as reported by the object
  };
  const Case cases[] = {
      {"GoTo", &typeid(TvxPDGoToAction), akGoTo},
      {"GoToR", &typeid(TvxPDGoToRemoteAction), akGoToR},
      {"GoToE", &typeid(TvxPDGoToEmbeddedAction), akGoToE},
      {"Launch", &typeid(TvxPDLaunchAction), akLaunch},
      {"Thread", &typeid(TvxPDThreadAction), akNone},
      {"URI", &typeid(TvxPDURIAction), akURI},
      {"Sound", &typeid(TvxPDSoundAction), akNone},
      {"Movie", &typeid(TvxPDMovieAction), akNone},
      {"Hide", &typeid(TvxPDHideAction), akNone},
      {"Named", &typeid(TvxPDNamedAction), akNone},
      {"SubmitForm", &typeid(TvxPDSubmitFormAction), akSubmitForm},
      {"ResetForm", &typeid(TvxPDResetFormAction), akResetForm},
      {"ImportData", nullptr, 0},
      {"JavaScript", &typeid(TvxPDJavaScriptAction), akJavaScript},
      {"SetOCGState", nullptr, 0},
      {"Rendition", &typeid(TvxPDRenditionAction), akNone},
      {"Trans", &typeid(TvxPDTransitionAction), akNone},
      {"GoTo3DView", &typeid(TvxPDGoTo3DViewAction), akNone},
      {"goto", nullptr, 0},
      {"Unknown", nullptr, 0},
  };
  uint8_t tableKind = 0;
  for (const Case& c : cases) {
    TvxPDDictionary dict;
    dict.Add("S", std::make_unique<TvxPDName>(c.name));
    dict.Add("D", std::make_unique<TvxPDName>("Fit"));
    // For ImportData, SetOCGState, a name in the wrong case or an unknown name, CreateAction
    // returns nullptr.
    std::unique_ptr<TvxPDAction> action = TvxPDAction::CreateAction(nullptr, nullptr, &dict);
    // The kind the name stands for follows the table's order.
    const uint8_t named = ActionKindFromName(c.name);
    // The first 18 names must map to 1 through 18 in table order. After GoTo3DView the counter
    // stops, so "goto" and "Unknown" are not checked here.
    if (tableKind < 18) {
      EXPECT_EQ(named, ++tableKind) << c.name;
    }
    if (!c.type) {
      EXPECT_EQ(action, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(action, nullptr) << c.name;
    EXPECT_EQ(typeid(*action), *c.type) << c.name;
    EXPECT_EQ(action->GetKind(), c.kind) << c.name;
    // The kinds without anything to read keep no dictionary, so they have no destination.
    EXPECT_EQ(action->GetObject() != nullptr, c.kind != akNone) << c.name;
    EXPECT_EQ(action->GetDestination() != nullptr, c.kind != akNone) << c.name;
  }

  // An /S that is a string and not a name gives no action, and neither does a null dictionary.
  TvxPDDictionary notAName;
  notAName.Add("S", std::make_unique<TvxPDString>("GoTo", false));
  EXPECT_EQ(TvxPDAction::CreateAction(nullptr, nullptr, &notAName), nullptr);
  EXPECT_EQ(TvxPDAction::CreateAction(nullptr, nullptr, nullptr), nullptr);
}

TEST(Action, KindOfAPlainActionComesFromItsDictionary) {
  TvxPDDictionary launch;
  launch.Add("S", std::make_unique<TvxPDName>("Launch"));
  EXPECT_EQ(TvxPDAction(nullptr, &launch, nullptr).GetKind(), akLaunch);
  TvxPDDictionary unknown;
  unknown.Add("S", std::make_unique<TvxPDName>("Teleport"));
  EXPECT_EQ(TvxPDAction(nullptr, &unknown, nullptr).GetKind(), akNone);
  // A null dictionary gives akNone, but a dictionary without /S, or with an /S that is not a name,
  // throws ExBadAction.
  EXPECT_EQ(TvxPDAction(nullptr, nullptr, nullptr).GetKind(), akNone);
  for (bool withS : {false, true}) {
    TvxPDDictionary bad;
    if (withS) bad.Add("S", std::make_unique<TvxPDInteger>(1));
    TvxPDAction action(nullptr, &bad, nullptr);
    try {
      action.GetKind();
      ADD_FAILURE() << "no exception";
    } catch (const ExBadAction& e) {
      EXPECT_EQ(e.Message(), "Bad Action object");
    }
  }
}

TEST(Destination, ViewNames) {
  const char* names[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
  // The eight view names map to 1 through 8 in this order. Matching is case-sensitive, and the
  // empty name gives dkNone.
  for (uint8_t k = 0; k < 8; ++k) EXPECT_EQ(DestinationKindFromName(names[k]), k + 1);
  EXPECT_EQ(DestinationKindFromName("fit"), dkNone);
  EXPECT_EQ(DestinationKindFromName(""), dkNone);
  TvxPDDestination dest(nullptr, nullptr);
  dest.SetKind(dkFitR);
  EXPECT_EQ(dest.GetKind(), dkFitR);
  // SetKind changes only the kind, and the rectangle stays at the -1 values set when the
  // destination was made.
  ExpectRect(dest.GetRect(), {-1, -1, -1, -1}, "made bare");
}

}  // namespace
}  // namespace vx
