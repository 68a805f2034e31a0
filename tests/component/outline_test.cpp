/*
 * Checks how the PDF component exposes a file's outline: as an indented text listing compared with
 * stored reference listings, as a flat list of titles, as nodes fed to a bookmark tree sink, and
 * as a tree of outline objects with parent, sibling and destination links. Most cases load fixture
 * files from the test data folder. One case builds very deep and very long outlines in memory to
 * check that every item is walked. The corpus case compares MD5 digests of listings with a table
 * and skips itself when the corpus is absent.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/base/unicode_text.h"
#include "engine/base/utils.h"
#include "engine/component/pdf_document.h"
#include "engine/component/pdf_outline.h"
#include "engine/filters/md5.h"
#include "engine/model/bookmark.h"
#include "engine/model/destination.h"
#include "model/pdf_builder.h"
#include "support/corpus_password.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

const std::string kOutlines = RASTRIX_TEST_DATA_DIR "/outlines/";
// Each name stands for a pair of fixtures, name.pdf and name.outline.txt, whose text is the
// expected Listing output.
const char* const kFixtures[] = {"nested", "utf16", "cycle", "odd", "no_outline", "empty_outline"};

std::string ToUpper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127. The corpus test
  // uppercases the table's digest before comparing it with StringToHex's text.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The listing pdfprobe --outline prints, made through the component.
std::string Listing(TvxCustomPDFDocument& pdf) {
  std::string out;
  pdf.ForEachOutline([&](TvxPDFOutline& item, int depth) {
    const TvxPDFDestination* dest = item.GetDestination();
    // Each item gives one line: two spaces per depth level, the UTF-8 title, a tab and the
    // destination's page, or 0 when there is none. For example, depth 1, "Section A1" on page 2
    // gives "  Section A1\t2\n".
    out += std::string(static_cast<size_t>(depth) * 2, ' ') +
           WideToUtf8(item.GetBookmark()->GetTitleW()) + "\t" +
           std::to_string(dest ? dest->PageNo : 0) + "\n";
  });
  return out;
}

// Records the nodes a listing adds: parent handle, caption, page.
struct TreeRecord : TvxBookmarkTreeSink {
  struct Node {
    int parent;
    std::string caption;
    int32_t page;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of nodes.
    bool operator==(const Node&) const = default;
  };
  int AddNode(int parent, const std::string& caption, int32_t pageNo) override {
    nodes.push_back({parent, caption, pageNo});
    // Node n gets handle n + 99, so the first node gets 100 and the third gets 102.
    return static_cast<int>(nodes.size()) + 99;  // handles of the sink's own choosing
  }
  std::vector<Node> nodes;
};

TEST(Outline, ListingsMatchQpdf) {
  for (const char* name : kFixtures) {
    TvxPDFDocument pdf;
    ASSERT_TRUE(pdf.LoadFromFile(kOutlines + name + ".pdf")) << name;
    EXPECT_EQ(Listing(pdf), vxtest::ReadFile(kOutlines + name + ".outline.txt")) << name;
  }
}

TEST(Outline, TitlesAsStringsAndAsTreeNodes) {
  TvxPDFDocument pdf;
  ASSERT_TRUE(pdf.LoadFromFile(kOutlines + "nested.pdf"));
  EXPECT_EQ(pdf.GetBookMarkAsString(),
            (std::vector<std::string>{"Chapter A", "Section A1", "Section A2", "Part A2a",
                                      "Chapter B", "Chapter C", "Link D", "Chapter E"}));
  TreeRecord tree;
  pdf.GetBookMarks(tree);
  const int top = TvxBookmarkTreeSink::kTopLevel;
  // Children name their parent by the handle AddNode returned for it: Chapter A, the first node,
  // is 100, and Section A2, the third, is 102. Chapter C and Link D have no destination, so their
  // page is 0.
  EXPECT_EQ(tree.nodes, (std::vector<TreeRecord::Node>{{top, "Chapter A", 1},
                                                       {100, "Section A1", 2},
                                                       {100, "Section A2", 3},
                                                       {102, "Part A2a", 4},
                                                       {top, "Chapter B", 2},
                                                       {top, "Chapter C", 0},
                                                       {top, "Link D", 0},
                                                       {top, "Chapter E", 3}}));
}

TEST(Outline, NothingToListGivesOneBlank) {
  for (const char* name : {"no_outline.pdf", "empty_outline.pdf"}) {
    TvxPDFDocument pdf;
    ASSERT_TRUE(pdf.LoadFromFile(kOutlines + name));
    // With nothing to list, both forms still give exactly one entry, a single space, which the
    // tree sink gets as a top-level node with page 0.
    EXPECT_EQ(pdf.GetBookMarkAsString(), std::vector<std::string>{" "}) << name;
    TreeRecord tree;
    pdf.GetBookMarks(tree);
    EXPECT_EQ(tree.nodes,
              (std::vector<TreeRecord::Node>{{TvxBookmarkTreeSink::kTopLevel, " ", 0}}));
  }
  TvxPDFDocument fresh;
  // A document that was never loaded has no outline root, but it still lists the one blank entry.
  EXPECT_EQ(fresh.GetOutlines(), nullptr);
  EXPECT_EQ(fresh.GetBookMarkAsString(), std::vector<std::string>{" "});
}

TEST(Outline, ResetFreesTheTreeAndListsOneBlank) {
  TvxPDFDocument pdf;
  ASSERT_TRUE(pdf.LoadFromFile(kOutlines + "nested.pdf"));
  // nested.pdf has eight titles, so the single blank entry after Reset can only come from the
  // reset.
  ASSERT_EQ(pdf.GetBookMarkAsString().size(), 8u);
  pdf.Reset();
  EXPECT_EQ(pdf.GetBookMarkAsString(), std::vector<std::string>{" "});
  TreeRecord tree;
  pdf.GetBookMarks(tree);
  EXPECT_EQ(tree.nodes.size(), 1u);
  // A load after the reset lists the new file; so does a load straight over a listed one.
  ASSERT_TRUE(pdf.LoadFromFile(kOutlines + "cycle.pdf"));
  // cycle.pdf gives exactly three titles, so the walk ends rather than repeating items.
  EXPECT_EQ(pdf.GetBookMarkAsString(), (std::vector<std::string>{"A", "A1", "B"}));
  TMemoryStream nested(vxtest::ReadFile(kOutlines + "nested.pdf"));
  // Loading a stream over a listed document replaces the outline, so the first title is
  // nested.pdf's again.
  ASSERT_TRUE(pdf.LoadFromStream(nested));
  EXPECT_EQ(pdf.GetBookMarkAsString().front(), "Chapter A");
}

TEST(Outline, DestinationsBorrowedOrMadeForGoTo) {
  TvxPDFDocument pdf;
  ASSERT_TRUE(pdf.LoadFromFile(kOutlines + "nested.pdf"));
  TvxPDFOutline* root = pdf.GetOutlines();
  ASSERT_NE(root, nullptr);
  // Repeated calls return the same root pointer. The root itself has no sibling, and the top-level
  // items are its children.
  EXPECT_EQ(root, pdf.GetOutlines());
  EXPECT_EQ(root->GetNext(), nullptr);
  TvxPDFOutline* a = root->GetFirstChild();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetParent(), root);
  EXPECT_EQ(a->GetDocument(), &pdf);
  // An explicit destination is the bookmark's own, borrowed.
  TvxPDFDestination* dest = a->GetDestination();
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->PageNo, 1);
  // A bookmark with an explicit destination is wrapped without copying it. The wrapper does not
  // own it, its inner object is the bookmark's own, and asking twice gives the same wrapper.
  EXPECT_FALSE(dest->OwnsDestination());
  EXPECT_EQ(dest->GetDestination(), a->GetBookmark()->GetDestination());
  EXPECT_EQ(dest, a->GetDestination());
  // A GoTo action gives its page with a destination of its own, of kind XYZ.
  TvxPDFOutline* a2 = a->GetFirstChild()->GetNext();
  ASSERT_NE(a2, nullptr);
  // The index is the 0-based position among siblings, so the second child of Chapter A is 1.
  EXPECT_EQ(a2->GetIndex(), 1);
  EXPECT_EQ(a2->GetTitle(), "Section A2");
  ASSERT_NE(a2->GetDestination(), nullptr);
  EXPECT_EQ(a2->GetDestination()->PageNo, 3);
  EXPECT_TRUE(a2->GetDestination()->OwnsDestination());
  EXPECT_EQ(a2->GetDestination()->GetDestination()->GetKind(), dkXYZ);
  // No destination, and a URI action: none.
  TvxPDFOutline* c = a->GetNext()->GetNext();
  EXPECT_EQ(c->GetTitle(), "Chapter C");
  EXPECT_EQ(c->GetDestination(), nullptr);
  EXPECT_EQ(c->GetNext()->GetDestination(), nullptr);
}

TEST(Outline, ComponentDestinationOwnsOrBorrows) {
  // The first argument is the page number and the second selects the kind of an owned destination:
  // 4 gives dkFitR, while 8 and -1 both give dkNone.
  TvxPDFDestination fitR(5, 4);
  EXPECT_EQ(fitR.PageNo, 5);
  ASSERT_TRUE(fitR.OwnsDestination());
  EXPECT_EQ(fitR.GetDestination()->GetKind(), dkFitR);
  EXPECT_EQ(TvxPDFDestination(1, 8).GetDestination()->GetKind(), dkNone);
  EXPECT_EQ(TvxPDFDestination(1, -1).GetDestination()->GetKind(), dkNone);
  TvxPDDestination other(nullptr, nullptr);
  // Setting a destination made elsewhere turns the wrapper into a borrower of that object.
  fitR.SetDestination(&other);
  EXPECT_FALSE(fitR.OwnsDestination());
  EXPECT_EQ(fitR.GetDestination(), &other);
}

// A file whose outline nests `depth` items, each the /First of the one before, or chains
// them as siblings through /Next.
std::string DeepOutline(int count, const char* link) {
  // Objects are referred to as 1 to 4 in this order, and outline item i becomes object 5 + i.
  // Every item but the last links to the next one, so count 3 with "Next" chains 5 to 6 to 7. Each
  // item's title is its index, and its /Fit destination points at the only page, page 1.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
      "<< /Type /Outlines /First 5 0 R >>",
  };
  for (int i = 0; i < count; ++i) {
    const int num = 5 + i;
    objects.push_back(
        "<< /Title (" + std::to_string(i) + ") /Dest [3 0 R /Fit]" +
        (i + 1 < count ? " /" + std::string(link) + " " + std::to_string(num + 1) + " 0 R" : "") +
        " >>");
  }
  return vxtest::PdfBuilder::File(objects);
}

TEST(Outline, DeepAndLongOutlinesAreWalked) {
  // 3000 items give a chain far deeper than any fixture.
  constexpr int kCount = 3000;
  for (const char* link : {"First", "Next"}) {
    TvxPDFDocument pdf;
    TMemoryStream file(DeepOutline(kCount, link));
    ASSERT_TRUE(pdf.LoadFromStream(file));
    int items = 0, deepest = 0;
    pdf.ForEachOutline([&](TvxPDFOutline& item, int depth) {
      ++items;
      deepest = std::max(deepest, depth);
      if (items == kCount) {
        EXPECT_EQ(item.GetDestination()->PageNo, 1);
      }
    });
    EXPECT_EQ(items, kCount) << link;
    // Chained through /First, each item is the child of the one before, so the last is at depth
    // 2999. Chained through /Next, all items are top-level, at depth 0.
    EXPECT_EQ(deepest, std::string(link) == "First" ? kCount - 1 : 0) << link;
  }  // the component frees both trees here
}

// Every corpus file with an outline that qpdf reads (corpus_outlines.tsv, made by
// make_corpus_listing.py): where the engine loads the file, its listing is qpdf's.
TEST(Outline, CorpusListingsMatchQpdf) {
  const std::string corpus = RASTRIX_CORPUS_DIR "/pdf/";
  // The presence of one known corpus file decides whether the corpus is there at all.
  if (!std::ifstream(corpus + "bug1708041.pdf").good()) GTEST_SKIP() << "no corpus";
  std::istringstream rows(vxtest::ReadFile(kOutlines + "corpus_outlines.tsv"));
  int compared = 0, refused = 0;
  // Each row holds the tab-separated file name, password, count and expected listing digest.
  for (std::string row; std::getline(rows, row);) {
    std::istringstream fields(row);
    std::string name, password, count, digest;
    std::getline(fields, name, '\t');
    std::getline(fields, password, '\t');
    std::getline(fields, count, '\t');
    std::getline(fields, digest, '\t');
    TvxPDFDocument pdf;
    vxtest::OfferPasswordOnce(pdf, password);
    try {
      // A false return is turned into an exception so that it is counted by the same catch as the
      // loads that throw.
      if (!pdf.LoadFromFile(corpus + name)) throw ExInvalidPassword();
    } catch (const Exception&) {
      ++refused;  // files the engine does not load are the corpus test's business
      continue;
    }
    ++compared;
    const std::string listing = Listing(pdf);
    // The digest covers the listing's exact bytes. When it differs, the whole listing is printed
    // to help find the mismatch.
    const TvxMD5Digest md5 = MD5(reinterpret_cast<const uint8_t*>(listing.data()), listing.size());
    EXPECT_EQ(StringToHex(std::string(md5.begin(), md5.end())), ToUpper(digest)) << name << ":\n"
                                                                                 << listing;
  }
  // The floor keeps a run that loads almost nothing from passing silently.
  EXPECT_GE(compared, 45);
  std::printf("corpus outlines: %d compared with qpdf, %d files not loaded\n", compared, refused);
}

}  // namespace
}  // namespace vx
