// The reader against qpdf: the fixtures of tests/data/xref (made by make_fixtures.py) hold
// files that qpdf wrote or read, with qpdf's entries and objects beside them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/base/memory_stream.h"
#include "engine/filters/filter_manager.h"
#include "engine/model/containers.h"
#include "engine/model/reader.h"
#include "engine/model/xref.h"
#include "model/reader_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

using vxtest::ReaderDoc;

std::string Fixture(const std::string& name) {
  return vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/xref/" + name);
}

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The compact text make_fixtures.py prints qpdf's JSON in: dictionary keys sorted, reals
// with up to six decimals, streams with their decoded data in hex (the dictionary without
// the entries that describe the encoding, which qpdf leaves out of its decoded view).
std::string Canon(const TvxPDBaseObject* o) {
  if (!o) return "nil";
  if (o->IsInteger()) return std::to_string(static_cast<const TvxPDInteger*>(o)->GetValue());
  if (o->IsReal()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f",
                  static_cast<double>(static_cast<const TvxPDReal*>(o)->GetValue()));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }
  if (o->IsName()) return "/" + static_cast<const TvxPDName*>(o)->GetValue();
  if (o->IsBoolean()) return static_cast<const TvxPDBoolean*>(o)->GetValue() ? "true" : "false";
  if (o->IsNull()) return "null";
  if (o->IsIndirectRef())
    return std::to_string(o->GetObjNum()) + " " + std::to_string(o->GetGenNum()) + " R";
  if (o->IsString()) {
    // Hex strings of the fixtures (the file identifiers) hold binary bytes: qpdf shows them
    // as hex digits.
    const auto* s = static_cast<const TvxPDString*>(o);
    if (!s->IsHex()) return "(" + s->GetValue() + ")";
    std::string digits = s->GetValue();
    for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "<" + digits + ">";
  }
  if (o->IsArray()) {
    const auto* a = static_cast<const TvxPDArray*>(o);
    std::string out = "[";
    for (int32_t i = 0; i < a->GetCount(); ++i) out += (i ? " " : "") + Canon(a->GetItemRaw(i));
    return out + "]";
  }
  if (o->IsDictionary()) {
    const auto* d = static_cast<const TvxPDDictionary*>(o);
    std::map<std::string, std::string> sorted;
    for (int32_t i = 0; i < d->GetCount(); ++i) sorted[d->GetKey(i)] = Canon(d->GetValueAtRaw(i));
    std::string out = "<<";
    for (const auto& [k, v] : sorted) out += (out.size() > 2 ? " " : "") + k + ":" + v;
    return out + ">>";
  }
  if (o->IsStream()) {
    const auto* s = static_cast<const TvxPDStream*>(o);
    PDObjectPtr dict = s->GetDictionary()->Clone();
    for (const char* key : {"Length", "Filter", "DecodeParms"})
      static_cast<TvxPDDictionary&>(*dict).Remove(key);
    const_cast<TvxPDStream*>(s)->Reset();
    return "stream" + Canon(dict.get()) + "#" + Hex(s->GetStream()->ReadAll());
  }
  return "?";
}

bool HaveFlate() {
  TvxFilterParams params;
  params.kind = skFlate;
  return TvxPDFilterManager::BuildStage(params, TvxMemoryStream::FromBytes({}))->GetKind() ==
         skFlate;
}

class XRefFixture : public testing::TestWithParam<const char*> {};

TEST_P(XRefFixture, EntriesAndObjectsAgreeWithQpdf) {
  const std::string name = GetParam();
  if (name == "objstm_flate" && !HaveFlate()) GTEST_SKIP() << "no Flate filter yet";
  ReaderDoc doc(Fixture(name + ".pdf"));
  ASSERT_NO_THROW(doc.Open());
  TvxPDXRef* xref = doc.Reader().GetXRef();
  ASSERT_NE(xref, nullptr);
  EXPECT_TRUE(xref->IsClean());

  // Entries: qpdf lists the objects in use; every other number is free or unset.
  std::istringstream listing(Fixture(name + ".xref"));
  std::set<int32_t> inUse;
  int32_t highest = 0;
  for (std::string line; std::getline(listing, line);) {
    // "N/G: uncompressed; offset = O" or "N/G: compressed; stream = S, index = I", whole.
    int32_t num = 0, gen = 0, index = 0;
    long long where = 0;  // the offset, or the number of the object stream
    int used = 0;
    const bool atOffset = std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld%n", &num,
                                      &gen, &where, &used) == 3 &&
                          used == static_cast<int>(line.size());
    const bool inStream =
        !atOffset &&
        std::sscanf(line.c_str(), "%d/%d: compressed; stream = %lld, index = %d%n", &num, &gen,
                    &where, &index, &used) == 4 &&
        used == static_cast<int>(line.size());
    ASSERT_TRUE(atOffset || inStream) << line;
    inUse.insert(num);
    highest = std::max(highest, num);
    const TvxPDXRefEntry* e = xref->GetEntry(num);
    ASSERT_NE(e, nullptr) << line;
    EXPECT_EQ(e->GetType(), atOffset ? 1 : 2) << line;
    EXPECT_EQ(e->GetOffset(), where) << line;
    EXPECT_EQ(e->GetGeneration(), atOffset ? gen : index) << line;
  }
  EXPECT_EQ(xref->GetMaxObjNum(), highest);
  EXPECT_GT(xref->GetCount(), xref->GetMaxObjNum());
  for (int32_t n = 1; n <= xref->GetMaxObjNum(); ++n) {
    if (inUse.count(n)) continue;
    EXPECT_NE(xref->GetEntry(n)->GetType(), 1) << n;
    EXPECT_EQ(doc.Reader().GetObject(n), nullptr) << n;
  }

  // Objects, and the trailer's /Root.
  std::istringstream objects(Fixture(name + ".objects"));
  int compared = 0;
  for (std::string line; std::getline(objects, line);) {
    if (line.rfind("trailer /Root ", 0) == 0) {
      const auto trailer = doc.Reader().GetTrailerCopy();
      ASSERT_NE(trailer, nullptr);
      EXPECT_EQ("trailer /Root " + Canon(trailer->GetValueRaw("Root")), line);
      continue;
    }
    std::istringstream fields(line);
    int32_t num = 0, gen = 0;
    fields >> num >> gen;
    std::string text;
    std::getline(fields >> std::ws, text);
    const PDObjectPtr obj = doc.Reader().GetObject(num);
    ASSERT_NE(obj, nullptr) << line;
    EXPECT_EQ(obj->GetObjNum(), num);
    EXPECT_EQ(obj->GetGenNum(), gen);
    EXPECT_FALSE(obj->IsModified());
    EXPECT_FALSE(obj->IsWritten());
    EXPECT_EQ(Canon(obj.get()), text) << "object " << num;
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

INSTANTIATE_TEST_SUITE_P(Qpdf, XRefFixture,
                         testing::Values("classic", "objstm", "objstm_flate", "xrefstream",
                                         "hybrid", "update_table", "update_stream"));

// The newest revision wins: a changed object reads as changed, a freed one as absent
// although the older table lists it, and the old trailer is not the one kept.
TEST(XRefRevisions, NewestEntryWinsAndFreedStaysFree) {
  ReaderDoc doc(Fixture("update_table.pdf"));
  doc.Open();
  const auto trailer = doc.Reader().GetTrailerCopy();
  ASSERT_NE(trailer, nullptr);
  ASSERT_NE(trailer->GetValueRaw("Prev"), nullptr);
  const auto* info = trailer->GetValue("Info");
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(info->IsDictionary());
  EXPECT_EQ(Canon(static_cast<const TvxPDDictionary*>(info)->GetValueRaw("Title")),
            "(Updated title)");
  const TvxPDXRefEntry* freed = doc.Reader().GetXRef()->GetEntry(3);
  EXPECT_EQ(freed->GetType(), 0);
  EXPECT_EQ(freed->GetGeneration(), 1);
  EXPECT_EQ(doc.Reader().GetObject(3), nullptr);
}

}  // namespace
}  // namespace vx
