#include "engine/model/typed_access.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pd_test_doc.h"

namespace vx {
namespace {

// Object 1 holds one entry of every kind; some are indirect (objects 2 and 3), so the reads
// resolve them through the document.
const std::string kFile =
    "1 0 obj\n<< /I 7 /R 2.5 /B true /N /Name /S (text) /A [1 2.5 -3] /Mixed [1 /x] "
    "/RefI 2 0 R /RefA 3 0 R /Missing 9 0 R /D << /K 1 >> >>\nendobj\n"
    "2 0 obj\n42\nendobj\n"
    "3 0 obj\n[4 5]\nendobj\n";

struct TypedAccess : ::testing::Test {
  vxtest::TestDoc doc{kFile};
  const TvxPDDictionary* dict = AsDictionary(doc.GetObject(1));
};

TEST_F(TypedAccess, EachKindAnswersOnlyForItself) {
  ASSERT_NE(dict, nullptr);
  const char* keys[] = {"I", "R", "B", "N", "S", "A", "D", "Missing", "Absent"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const TvxPDBaseObject* o = dict->GetValue(key);
    const std::string k = key;
    EXPECT_EQ(AsInteger(o) != nullptr, k == "I");
    EXPECT_EQ(AsReal(o) != nullptr, k == "R");
    EXPECT_EQ(AsBoolean(o) != nullptr, k == "B");
    EXPECT_EQ(AsName(o) != nullptr, k == "N");
    EXPECT_EQ(AsString(o) != nullptr, k == "S");
    EXPECT_EQ(AsArray(o) != nullptr, k == "A");
    EXPECT_EQ(AsDictionary(o) != nullptr, k == "D");
    EXPECT_EQ(AsStream(o), nullptr);
    EXPECT_EQ(AsNumber(o).has_value(), k == "I" || k == "R");
  }
}

TEST_F(TypedAccess, DictionaryReadsFallBackOnAbsenceAndOtherKinds) {
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(IntOr(dict, "I", -1), 7);
  EXPECT_EQ(IntOr(dict, "RefI", -1), 42);  // through the reference
  EXPECT_EQ(IntOr(dict, "R", -1), -1);     // a real is not an integer
  EXPECT_EQ(IntOr(dict, "Missing", -1), -1);
  EXPECT_EQ(IntOr(nullptr, "I", -1), -1);
  EXPECT_DOUBLE_EQ(NumberOr(dict, "R", 0), 2.5);
  EXPECT_DOUBLE_EQ(NumberOr(dict, "I", 0), 7);
  EXPECT_DOUBLE_EQ(NumberOr(dict, "N", 9), 9);
  EXPECT_TRUE(BoolOr(dict, "B", false));
  EXPECT_FALSE(BoolOr(dict, "I", false));
  EXPECT_EQ(NameOr(dict, "N", "none"), "Name");
  EXPECT_EQ(NameOr(dict, "S", "none"), "none");  // a string is not a name
  EXPECT_EQ(NumberArrayOf(dict, "A"), (std::vector<double>{1, 2.5, -3}));
  EXPECT_EQ(NumberArrayOf(dict, "RefA"), (std::vector<double>{4, 5}));
  EXPECT_FALSE(NumberArrayOf(dict, "Mixed"));  // one item that is not a number spoils it
  EXPECT_FALSE(NumberArrayOf(dict, "I"));
  EXPECT_FALSE(NumberArrayOf(nullptr, "A"));
}

}  // namespace
}  // namespace vx
