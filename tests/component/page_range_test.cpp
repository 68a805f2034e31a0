/*
 * Table-driven checks of ParsePageRange, which appends the pages named by range text to a vector
 * or raises EInvalidPageError with a message naming the bad text. Another test shows what the
 * vector holds after blank text and after a failed parse.
 */
#include "engine/component/page_range.h"

#include <gtest/gtest.h>

#include "engine/component/errors.h"

namespace vx {
namespace {

struct Case {
  const char* range;
  int32_t pageCount;
  std::vector<int32_t> pages;  // expected when no error
  const char* error;           // expected message, or nullptr
};

// Both ends are included, so Seq(1, 12) gives twelve pages.
std::vector<int32_t> Seq(int from, int to) {
  std::vector<int32_t> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(ParsePageRange, Table) {
  // Empty text or "-" names every page, and open ends run from 1 or up to the page count. Order
  // and duplicates are kept, and numbers too large for the page count are rejected with the range
  // message. Spaces outside quotes split items, so "1 - 3" with 5 pages gives 1, then all five
  // pages, then 3. Quoted text is one range, and a comma inside quotes is refused.
  const Case cases[] = {
      {"", 12, Seq(1, 12), nullptr},
      {"", 0, {}, "Invalid page range (1-0)"},
      {"-", 12, Seq(1, 12), nullptr},
      {"4-", 12, Seq(4, 12), nullptr},
      {"-3", 12, {1, 2, 3}, nullptr},
      {"5", 12, {5}, nullptr},
      {"0", 12, {}, "Invalid page number (0)"},
      {"13", 12, {}, "Invalid page number (13)"},
      {"2-99", 12, {}, "Invalid page range (2-99)"},
      {"5-3", 12, {}, "Invalid page range (5-3)"},
      {"0-2", 12, {}, "Invalid page range (0-2)"},
      {"1,abc", 12, {}, "Invalid page range (1,abc)"},
      {"1 - 3", 5, {1, 1, 2, 3, 4, 5, 3}, nullptr},
      {"1,,2", 12, {}, "Invalid page range (1,,2)"},
      {"3,1-2,3", 12, {3, 1, 2, 3}, nullptr},
      {"2--3", 12, {}, "Invalid page range (2--3)"},
      {"1,", 12, {}, "Invalid page range (1,)"},
      {",2", 12, {}, "Invalid page range (,2)"},
      {"\"1 - 2\",3", 12, {1, 2, 3}, nullptr},
      {"\"1,2\"", 12, {}, "Invalid page range (\"1,2\")"},
      {"$A", 12, {10}, nullptr},
      {"-$3", 12, {1, 2, 3}, nullptr},
      {" 2 , 4 ", 12, {2, 4}, nullptr},
      {"1-2000000000", 12, {}, "Invalid page range (1-2000000000)"},
      {"1-99999999999", 12, {}, "Invalid page range (1-99999999999)"},
      {"2147483647", 12, {}, "Invalid page number (2147483647)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    TvxPageNumbers pages;
    if (c.error) {
      try {
        ParsePageRange(c.range, c.pageCount, pages);
        ADD_FAILURE() << "no error";
      } catch (const EInvalidPageError& e) {
        // Both the message and the class name are checked.
        EXPECT_EQ(e.Message(), c.error);
        EXPECT_STREQ(e.ClassName(), "EInvalidPageError");
      }
    } else {
      ParsePageRange(c.range, c.pageCount, pages);
      EXPECT_EQ(pages, c.pages);
    }
  }
}

TEST(ParsePageRange, BlankTextLeavesPagesUntouchedAndItemsBeforeAnErrorStay) {
  TvxPageNumbers pages = {7, 8};
  // Blank text leaves the vector as it was, with 7 and 8 kept.
  ParsePageRange("  ", 12, pages);
  EXPECT_EQ(pages, (TvxPageNumbers{7, 8}));
  EXPECT_THROW(ParsePageRange("2,3-4,x", 12, pages), EInvalidPageError);
  // Text with an error replaces the old contents, and the items before the bad one stay in the
  // vector.
  EXPECT_EQ(pages, (TvxPageNumbers{2, 3, 4}));
  EXPECT_THROW(ParsePageRange("1-3,5-1", 12, pages), EInvalidPageError);
  EXPECT_EQ(pages, (TvxPageNumbers{1, 2, 3}));
}

}  // namespace
}  // namespace vx
