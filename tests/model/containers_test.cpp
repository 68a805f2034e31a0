/*
 * Unit tests of the PDF containers: dictionaries, arrays and stream objects. A dictionary keeps
 * its addition order until the first lookup sorts it by key, and entries added later are sorted in
 * at the next lookup. Arrays resolve indirect references through their document, and clones share
 * item or stream data while copying the containers themselves. Each expectation compares the text
 * that Describe renders, so the order and content of a container are checked as one string.
 */
#include "engine/model/containers.h"

#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/filters/filter_stream.h"
#include "model/pd_describe.h"
#include "support/pd_test_doc.h"

namespace vx {
namespace {

using vxtest::Describe;

// Shorthands that wrap an int or a name in an owned object, ready for Add or SetValue.
PDObjectPtr Int(int v) {
  return std::make_unique<TvxPDInteger>(v);
}
PDObjectPtr Name(const char* n) {
  return std::make_unique<TvxPDName>(n);
}

TEST(Dictionary, OrderLookupsAndDuplicates) {
  TvxPDDictionary d;
  d.Add("B", Int(1));
  d.Add("A", Int(2));
  d.Add("C", Int(3));
  d.Add("A", Int(4));
  // Index access before any lookup: the order of addition.
  EXPECT_EQ(Describe(&d), "<<B:1 A:2 C:3 A:4>>");
  EXPECT_EQ(Describe(d.GetValue("A")), "4");  // the duplicate added last wins
  // The lookup has sorted the entries, and the two A entries keep their addition order (2 before
  // 4), so the sort is stable.
  EXPECT_EQ(Describe(&d), "<<A:2 A:4 B:1 C:3>>");
  EXPECT_EQ(d.GetValue("a"), nullptr);  // case-sensitive
  // Indexes out of range give an empty key or a null pointer instead of failing.
  EXPECT_EQ(d.GetKey(9), "");
  EXPECT_EQ(d.GetValueAt(-1), nullptr);
  // Appended after a sort: sorted in at the next lookup.
  d.Add("0", Int(5));
  EXPECT_EQ(Describe(d.GetValue("0")), "5");
  // After the next sort "0" (0x30) comes before "A" (0x41), so it becomes index 0.
  EXPECT_EQ(d.GetKey(0), "0");

  d.Remove("A");  // takes away the entry a lookup finds; the other A shows again
  EXPECT_EQ(Describe(d.GetValue("A")), "2");

  // Removing a key that is absent must not mark the dictionary as modified.
  d.SetModified(false);
  d.Remove("Z");
  EXPECT_FALSE(d.IsModified());

  // A copy of a missing value is a null object, not a null pointer, so callers can use it without
  // checking.
  PDObjectPtr missing = d.GetValueCopy("Z");
  EXPECT_TRUE(missing->IsNull());
}

TEST(Dictionary, SetValueWithTheStoredValueKeepsIt) {
  TvxPDDictionary d;
  d.Add("K", Int(1));
  TvxPDBaseObject* stored = d.GetValueRaw("K");
  // The new pointer owns the very object the dictionary already holds, so SetValue must see that
  // it is the same object and keep it rather than free it and leave the entry dangling.
  d.SetValue("K", PDObjectPtr(stored));  // under ASan a free here would show
  EXPECT_EQ(d.GetValueRaw("K"), stored);
  EXPECT_EQ(d.GetCount(), 1);
  // A different object replaces the entry without adding a second one.
  d.SetValue("K", Int(2));
  EXPECT_EQ(Describe(&d), "<<K:2>>");
}

TEST(Dictionary, IsType) {
  struct Case {
    const char* type;
    const char* types;
    const char* ask;
    bool answer;
  } cases[] = {
      {"Page", nullptr, "Page", true},   {"Page", nullptr, "Pages", false},
      {"Page", "Pages", "Pages", false},  // /Types is not looked at then
      {nullptr, "Page", "Page", true},   {nullptr, nullptr, "Page", false},
  };
  // /Types only answers when /Type is absent; once /Type is present, only /Type decides.
  for (const Case& c : cases) {
    TvxPDDictionary d;
    if (c.type) d.Add("Type", Name(c.type));
    if (c.types) d.Add("Types", Name(c.types));
    EXPECT_EQ(d.IsType(c.ask), c.answer) << c.ask;
  }
}

TEST(Dictionary, CloneIsDeepAndSorted) {
  TvxPDDictionary d;
  d.Add("Z", Int(1));
  auto inner = std::make_unique<TvxPDArray>();
  inner->Add(Int(2));
  d.Add("A", std::move(inner));
  PDObjectPtr copy = d.Clone();
  // A dictionary clone counts as modified, unlike the stream clone tested below.
  EXPECT_TRUE(copy->IsModified());
  EXPECT_EQ(Describe(copy.get()), "<<A:[2] Z:1>>");
  auto* copyDict = static_cast<TvxPDDictionary*>(copy.get());
  // The copy is deep, so a change to the clone never reaches the source.
  copyDict->SetValue("Z", Int(9));
  EXPECT_EQ(Describe(d.GetValue("Z")), "1");
}

TEST(Array, ItemsCopiesAndSharedStorage) {
  vxtest::TestDoc doc;
  doc.Put(4, Int(40));
  auto a = std::make_unique<TvxPDArray>(&doc);
  a->Add(Int(1));
  a->Add(std::make_unique<TvxPDIndirectRef>(4, 0));
  a->Add(std::make_unique<TvxPDIndirectRef>(5, 0));
  // GetItem resolves the reference through the document, while GetItemRaw returns the reference
  // object itself.
  EXPECT_EQ(Describe(a->GetItem(1)), "40");
  EXPECT_EQ(Describe(a->GetItemRaw(1)), "4 0 R");
  EXPECT_EQ(a->GetItem(2), nullptr);  // the document has no object 5
  // An index past the end and a reference to an absent object both give a null object as the copy.
  EXPECT_TRUE(a->GetItemCopy(5)->IsNull());
  EXPECT_TRUE(a->GetItemCopy(2)->IsNull());
  EXPECT_EQ(a->GetItem(-1), nullptr);

  PDObjectPtr clone = a->Clone();
  static_cast<TvxPDArray&>(*clone).Add(Int(7));
  EXPECT_EQ(a->GetCount(), 4);
  // Dropping the source checks that the clone's items do not depend on it.
  a.reset();  // the clone keeps the shared items alive
  EXPECT_EQ(Describe(clone.get()), "[1 4 0 R 5 0 R 7]");

  // Assign copies deeply: later additions to the source stay out.
  TvxPDArray copy;
  // Assign takes its own copies, so the count stays at the four items present when it ran.
  copy.Assign(*clone);
  static_cast<TvxPDArray&>(*clone).Add(Int(8));
  EXPECT_EQ(copy.GetCount(), 4);
}

// A data stream whose reset fails like a decoder rejecting its header.
class FailingStream : public TvxFilterStream {
 public:
  using TvxFilterStream::TvxFilterStream;
  // Reset always throws the filter layer's exception, standing for a decoder that rejects its
  // data.
  void Reset() override { throw StreamExceptions::ExInvalidStream(); }
  int GetKind() override { return skFlate; }
};

TEST(StreamObject, ResetFailuresAndMissingData) {
  TvxPDStream empty;
  EXPECT_EQ(empty.GetChar(), -1);
  // A stream with no data reads as end of data (-1), but resetting it is an error.
  EXPECT_THROW(empty.Reset(), PDBaseExceptions::ExInvalidStream);

  TvxPDStream failing(MakeRef<FailingStream>(TvxMemoryStream::FromBytes({1})),
                      std::make_unique<TvxPDDictionary>());
  try {
    // The filter's exception reaches the caller as the model's ExInvalidStream.
    failing.Reset();
    FAIL();
  } catch (const PDBaseExceptions::ExInvalidStream&) {
  }
  // A stream whose dictionary has no /Type answers false for any type.
  EXPECT_FALSE(failing.IsType("XObject"));
}

TEST(StreamObject, CloneSharesDataAndCopiesTheDictionary) {
  auto dict = std::make_unique<TvxPDDictionary>();
  dict->Add("Length", Int(3));
  auto original =
      std::make_unique<TvxPDStream>(TvxMemoryStream::FromBytes({'a', 'b', 'c'}), std::move(dict));
  {
    PDObjectPtr clone = original->Clone();
    // A stream clone is not marked modified and gets its own copy of the dictionary.
    EXPECT_FALSE(clone->IsModified());
    EXPECT_NE(static_cast<TvxPDStream&>(*clone).GetDictionary(), original->GetDictionary());
  }
  // The original can still reset and read its data after its clone is gone, so the shared data
  // outlives the clone.
  original->Reset();
  EXPECT_EQ(original->GetChar(), 'a');
  EXPECT_EQ(Describe(original->GetDictionary()->GetValue("Length")), "3");
}

}  // namespace
}  // namespace vx
