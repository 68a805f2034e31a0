/*
 * Checks the page tree read from small files of numbered objects, with object 1 as the catalog and
 * pages asked for by 1-based index. The tests cover inheritance from the nearest /Pages node, a
 * /Count clamped to the pages actually found, damaged, looping and very deep trees, rectangles
 * that write edits back into their arrays, and clip boxes for rotated pixel windows.
 */
#include "engine/model/page_tree.h"

#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "engine/model/catalog.h"
#include "engine/model/containers.h"
#include "engine/render/resource.h"
#include "support/pd_test_doc.h"

namespace vx {
namespace {

// A file of numbered objects, one per line: "N 0 obj <text> endobj".
std::string Objects(std::initializer_list<std::pair<int, std::string>> objs) {
  std::string file;
  // Every object gets generation 0, so references in these files are all written as "N 0 R".
  for (const auto& [n, text] : objs) file += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
  return file;
}

struct Tree {
  explicit Tree(const std::string& file) : doc(file) {
    auto* cat = static_cast<TvxPDDictionary*>(doc.GetObject(1));
    catalog = std::make_unique<TvxPDCatalog>(nullptr, cat);
  }
  TvxPDPageTree* pages() { return catalog->GetPageTree(); }
  // Declared before catalog, so the document exists before the constructor reads object 1 and is
  // destroyed after the catalog made from it.
  vxtest::TestDoc doc;
  std::unique_ptr<TvxPDCatalog> catalog;
};

// Resources inherited from a /Pages node name that node's property as their parent; the
// property must live as long as the pages below it, not only while the tree is walked.
TEST(PageTree, InheritedResourcesKeepTheirParentAlive) {
  Tree t(Objects({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << >> >> >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
  }));
  // Object 3 has no /Resources, so the ones returned come from node 2, and their parent must wrap
  // that same object 2.
  TvxPDPage* page = t.pages()->GetPage(1);
  ASSERT_NE(page, nullptr);
  TvxPDResource* resources = page->GetResources();
  ASSERT_NE(resources, nullptr);
  ASSERT_NE(resources->GetParent(), nullptr);
  EXPECT_EQ(resources->GetParent()->GetObject(), t.doc.GetObject(2));
}

TEST(PageTree, InheritsBoxesRotationAndResourcesFromTheNearestNode) {
  Tree t(Objects({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2,
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 612 792] /Rotate 90"
       " /Resources << /Font << >> >> >>"},
      {3,
       "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 400]"
       " /Rotate -90 >>"},
      {4, "<< /Type /Page /Parent 2 0 R /CropBox [10 20 110 220] >>"},
      {5, "<< /Type /Page /Parent 3 0 R >>"},
      {6, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612.5 792] /Rotate 720 >>"},
      {7, "<< /Type /Page /MediaBox [0 0 300 400] /CropBox [-10 100 900 1000] >>"},
      {8, "<< /Type /Page /MediaBox [0 0 300 400] /CropBox [500 500 600 600] >>"},
  }));
  // Node 2 lists node 3 then object 4, and node 3 lists 5 and 6, so pages 1 to 3 are objects 5, 6
  // and 4.
  TvxPDPageTree* tree = t.pages();
  ASSERT_EQ(tree->GetCount(), 3);
  double w, h;
  TvxPDPage* p1 = tree->GetPage(1);  // object 5: the nearer node's box and rotation
  p1->GetSize(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);
  // Node 3's /Rotate -90 is nearer than node 2's 90 and normalizes to 270.
  EXPECT_EQ(NormalizeRotation(p1->GetRotate()), 270);
  EXPECT_TRUE(p1->IsMediaBoxInherited());
  EXPECT_NE(p1->GetResources(), nullptr);
  TvxPDPage* p2 = tree->GetPage(2);  // object 6: its own values
  p2->GetSize(w, h);
  EXPECT_EQ(w, 612.5);
  EXPECT_EQ(NormalizeRotation(p2->GetRotate()), 0);
  TvxPDPage* p3 = tree->GetPage(3);  // object 4: own crop box, root's rotation
  p3->GetSize(w, h);
  // The crop box [10 20 110 220] lies inside the root's 612 x 792 media, giving 100 x 200.
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(p3->GetRotate(), 90);
  // GetId is the place in the tree, 3, not object number 4; FindPage takes object numbers and
  // gives null for the /Pages node 2.
  EXPECT_EQ(p3->GetId(), 3);
  EXPECT_EQ(tree->FindPage(4), p3);
  EXPECT_EQ(tree->FindPage(2), nullptr);
  // A crop box is cut to the media; one wholly off the media leaves the media box.
  TvxPDPage big(nullptr, static_cast<TvxPDDictionary*>(t.doc.GetObject(7)), tree);
  big.GetSize(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 300);
  TvxPDPage off(nullptr, static_cast<TvxPDDictionary*>(t.doc.GetObject(8)), tree);
  off.GetSize(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);
  // The box drawn is the one measured: a crop box on the media is itself, others are cut.
  EXPECT_EQ(p3->GetVisibleBox(), p3->GetCropBox());
  EXPECT_EQ(p1->GetVisibleBox(), p1->GetMediaBox());
  EXPECT_EQ(off.GetVisibleBox(), off.GetMediaBox());
  const TvxPDRect* cut = big.GetVisibleBox();
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->GetLeft(), 0);
  EXPECT_EQ(cut->GetBottom(), 100);
  EXPECT_EQ(cut->GetRight(), 300);
  EXPECT_EQ(cut->GetTop(), 400);
}

TEST(PageTree, CountNeverExceedsThePagesFoundAndNoPageWrapsRound) {
  struct Case {
    const char* count;
    int expected;
  };
  // Against three kids, /Count 5 and 2147483647 give 3, 2 gives 2, the string (x) is ignored and
  // gives 3, and -4 gives 0.
  for (const Case c :
       {Case{"5", 3}, Case{"2147483647", 3}, Case{"2", 2}, Case{"(x)", 3}, Case{"-4", 0}}) {
    SCOPED_TRACE(c.count);
    Tree t(Objects({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count ") + c.count + " >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page >>"},
        {5, "<< /Type /Page >>"},
    }));
    EXPECT_EQ(t.pages()->GetCount(), c.expected);
    // Neither one past the total nor 0 gives a page.
    EXPECT_EQ(t.pages()->GetPage(c.expected + 1), nullptr);
    EXPECT_EQ(t.pages()->GetPage(0), nullptr);
    if (c.expected > 0) {
      EXPECT_EQ(t.pages()->GetPage(c.expected)->GetId(), c.expected);
    }
  }
}

TEST(PageTree, DamagedTrees) {
  struct Case {
    const char* name;
    std::string file;
    int pages;
  };
  // A repeated kid or a node reached again counts once, a /Pages node with no /Kids stops the
  // walk, and object 0, missing object 9 and the string are skipped while direct page dictionaries
  // count.
  const Case cases[] = {
      {"page listed twice",
       Objects({{1, "<< /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"},
                {3, "<< /Type /Page >>"}}),
       1},
      {"node lists itself",
       Objects({{1, "<< /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 9 >>"},
                {3, "<< /Type /Page >>"}}),
       1},
      {"loop through a child",
       Objects({{1, "<< /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [4 0 R 3 0 R] >>"},
                {3, "<< /Type /Page >>"},
                {4, "<< /Type /Pages /Kids [2 0 R 3 0 R] >>"}}),
       1},
      {"node without kids ends the walk",
       Objects({{1, "<< /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
                {3, "<< /Type /Page >>"},
                {4, "<< /Type /Pages >>"},
                {5, "<< /Type /Page >>"}}),
       1},
      {"kids not an array", Objects({{1, "<< /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids 7 >>"}}),
       0},
      {"object 0 and direct pages",
       Objects(
           {{1, "<< /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [0 0 R << /Type /Page >> 9 0 R (x) << /Type /Page >>] >>"}}),
       2},
      {"pages missing", Objects({{1, "<< /Type /Catalog >>"}}), 0},
      {"pages not a dictionary", Objects({{1, "<< /Pages [1 2] >>"}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t(c.file);
    EXPECT_EQ(t.pages()->GetFoundCount(), c.pages);
  }
}

TEST(PageTree, DeepChainsEndWithoutExhaustingTheStack) {
  // 100 000 /Pages nodes, each the only kid of the one before, then a page.
  constexpr int kDepth = 100000;
  vxtest::TestDoc doc;
  for (int n = 2; n <= kDepth + 2; ++n) {
    auto node = std::make_unique<TvxPDDictionary>(&doc);
    if (n == kDepth + 2) {
      node->Add("Type", std::make_unique<TvxPDName>("Page"));
    } else {
      node->Add("Type", std::make_unique<TvxPDName>("Pages"));
      auto kids = std::make_unique<TvxPDArray>(&doc);
      // Object n's only kid is n + 1, so objects 2 to 100001 are nodes and 100002 is the page.
      kids->Add(std::make_unique<TvxPDIndirectRef>(n + 1, 0));
      node->Add("Kids", std::move(kids));
    }
    doc.Put(n, std::move(node));
  }
  // Built straight from object 2 with no catalog and no /Count, so a total of 1 shows the walk
  // reached the page under every level.
  TvxPDPageTree tree(nullptr, static_cast<TvxPDDictionary*>(doc.GetObject(2)), nullptr);
  EXPECT_EQ(tree.GetCount(), 1);
}

TEST(PageTree, BoxesThatAreNotArraysRaiseOnThePageOnly) {
  Tree t(Objects({
      {1, "<< /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /MediaBox 5 >>"},
      {3, "<< /Type /Page /CropBox (bad) >>"},
  }));
  TvxPDPage* p = t.pages()->GetPage(1);
  ASSERT_NE(p, nullptr);
  // Node 2's /MediaBox is the number 5, not an array; it yields no box rather than an exception.
  EXPECT_EQ(p->GetMediaBox(), nullptr);  // the node's bad box is ignored
  try {
    // The page's own /CropBox is a string and reading it must throw; ADD_FAILURE only runs if it
    // returns.
    p->GetCropBox();
    ADD_FAILURE();
  } catch (const EScrivlet& e) {
    EXPECT_STREQ(e.ClassName(), "ExBadPage");
    EXPECT_EQ(e.Message(), "Bad Page object");
  }
}

TEST(PageRect, ArraysAndWritingBack) {
  vxtest::TestDoc doc;
  auto a = std::make_unique<TvxPDArray>(&doc);
  a->Add(std::make_unique<TvxPDInteger>(0));
  a->Add(std::make_unique<TvxPDInteger>(0));
  a->Add(std::make_unique<TvxPDReal>(612.5));
  a->Add(std::make_unique<TvxPDInteger>(792));
  TvxPDRect r = TvxPDRect::CreateFromArray(a.get());
  EXPECT_EQ(r.GetRight(), 612.5);
  EXPECT_EQ(r.GetTop(), 792);
  EXPECT_FALSE(r.IsChanged());
  // Each item keeps its kind: the real item 2 takes 600.5 as is, while integer item 3 is rounded.
  r.SetRight(600.5);
  r.SetTop(792.5);  // integer item: nearest, halves to even
  EXPECT_EQ(static_cast<double>(static_cast<TvxPDReal*>(a->GetItem(2))->GetValue()), 600.5);
  EXPECT_EQ(static_cast<TvxPDInteger*>(a->GetItem(3))->GetValue(), 792);
  // 793.5 is halfway between 793 and 794, so the even 794 is kept.
  r.SetTop(793.5);
  EXPECT_EQ(static_cast<TvxPDInteger*>(a->GetItem(3))->GetValue(), 794);
  EXPECT_TRUE(r.IsChanged());
  TvxPDRect fresh;
  // A default rectangle reads -1 on its left, while one from a short array of a name reads 0.
  EXPECT_EQ(fresh.GetLeft(), -1.0);
  auto shortArray = std::make_unique<TvxPDArray>(&doc);
  shortArray->Add(std::make_unique<TvxPDName>("x"));
  TvxPDRect s = TvxPDRect::CreateFromArray(shortArray.get());
  EXPECT_EQ(s.GetLeft(), 0.0);
  EXPECT_EQ(s.GetTop(), 0.0);
}

TEST(PageClipBox, WholeBoxAndPixelWindows) {
  Tree t(Objects({{1, "<< /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] >>"},
                  {3, "<< /Type /Page /MediaBox [0 0 600 800] /CropBox [10 20 510 720] >>"}}));
  TvxPDPage* p = t.pages()->GetPage(1);
  bool crop = false;
  // With -1 for the pixel window the whole crop box comes back, from left 10 to top 720.
  TvxPDRect whole = p->ComputeClipBox(0, false, 72, 72, false, -1, -1, -1, -1, crop);
  EXPECT_TRUE(crop);
  EXPECT_EQ(whole.GetLeft(), 10);
  EXPECT_EQ(whole.GetTop(), 720);
  crop = false;
  p->ComputeClipBox(0, true, 72, 72, false, -1, -1, -1, -1, crop);
  EXPECT_FALSE(crop);
  // A 144 x 72 pixel window at (72, 36) at 144 dpi is 72 x 36 points from (36, 18).
  struct Case {
    int rotation;
    bool upsideDown;
    double l, b, r, top;
  };
  // Rotation 0: left 10 + 36 = 46, right 118, bottom 20 + 18 = 38, top 74; upside down the 18 is
  // taken from the top 720, giving 666 to 702. At 90 the window turns to 36 wide by 72 high: right
  // 510 - 18 = 492, left 456, bottom 20 + 36 = 56, top 128.
  const Case cases[] = {
      {0, false, 46, 38, 118, 74},      {0, true, 46, 666, 118, 702},
      {90, false, 456, 56, 492, 128},   {90, true, 28, 56, 64, 128},
      {180, false, 402, 666, 474, 702}, {180, true, 402, 38, 474, 74},
      {270, false, 28, 612, 64, 684},   {270, true, 456, 612, 492, 684},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    TvxPDRect w =
        p->ComputeClipBox(c.rotation, false, 144, 144, c.upsideDown, 72, 36, 144, 72, crop);
    EXPECT_DOUBLE_EQ(w.GetLeft(), c.l);
    EXPECT_DOUBLE_EQ(w.GetBottom(), c.b);
    EXPECT_DOUBLE_EQ(w.GetRight(), c.r);
    EXPECT_DOUBLE_EQ(w.GetTop(), c.top);
  }
}

}  // namespace
}  // namespace vx
