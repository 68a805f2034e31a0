/*
 * Tests the PDF object classes: kinds and their Is* tests, decoding of #xx escapes in names, the
 * written form of each scalar, how an indirect object gets a number and an xref entry when
 * written, Clone and Assign, and a round trip through qpdf. Written writes one object to an empty
 * memory stream and checks that the count Write returns equals the bytes produced. The qpdf test
 * builds a whole file by hand around written objects and reads it back with the external tool.
 */
#include "engine/model/objects.h"

#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/model/xref.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

std::string Written(TvxPDBaseObject& o, TvxPDXRef* xref = nullptr, bool onlyModified = false) {
  auto out = TvxMemoryStream::FromBytes({});
  const int64_t n = o.Write(out.get(), onlyModified, xref);
  // The cast relies on FromBytes wrapping a TMemoryStream.
  const auto& bytes = static_cast<TMemoryStream*>(out->GetStream())->Bytes();
  EXPECT_EQ(n, static_cast<int64_t>(bytes.size()));
  return {bytes.begin(), bytes.end()};
}

TEST(PDObjects, KindsAndTypeTests) {
  struct Case {
    PDObjectPtr obj;
    int kind;
  };
  Case cases[] = {
      {std::make_unique<TvxPDBoolean>(true), okBoolean},
      {std::make_unique<TvxPDInteger>(3), okInteger},
      {std::make_unique<TvxPDReal>(1.5), okReal},
      {std::make_unique<TvxPDString>("x", false), okString},
      {std::make_unique<TvxPDName>("N"), okName},
      {std::make_unique<TvxPDCommand>("BT"), okCommand},
      {std::make_unique<TvxPDNull>(), okNull},
      {std::make_unique<TvxPDEOF>(), okEOF},
      {std::make_unique<TvxPDError>(), okError},
      {std::make_unique<TvxPDIndirectRef>(4, 0), okIndirectRef},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.obj->GetKind(), c.kind) << kPDObjectKindNames[c.kind];
    // The bools are added as integers to count how many type tests hold; exactly one must.
    const int trueTests = c.obj->IsBoolean() + c.obj->IsInteger() + c.obj->IsReal() +
                          c.obj->IsString() + c.obj->IsName() + c.obj->IsNull() +
                          c.obj->IsArray() + c.obj->IsDictionary() + c.obj->IsStream() +
                          c.obj->IsIndirectRef() + c.obj->IsCommand() + c.obj->IsError() +
                          c.obj->IsEOF();
    EXPECT_EQ(trueTests, 1);
    EXPECT_EQ(c.obj->Clone()->GetKind(), c.kind);
    // IsType("N") is false for every kind here, including the name whose value is "N".
    EXPECT_FALSE(c.obj->IsType("N"));
  }
  EXPECT_STREQ(kPDObjectKindNames[okString], "AnsiString");
  EXPECT_STREQ(kPDObjectKindNames[okIndirectRef], "indirect ref");
  EXPECT_STREQ(kPDObjectKindNames[okOther], "none");
  // IsNumber holds for a real but not for a name spelled as a digit.
  EXPECT_TRUE(TvxPDReal(2).IsNumber());
  EXPECT_FALSE(TvxPDName("2").IsNumber());
}

TEST(PDObjects, NameTextDecoding) {
  // A # followed by two hex digits becomes one byte, and the result is decoded only once ("A#2341"
  // keeps the #41). Two following characters that are not both hex are dropped with the # ("A#zzB"
  // gives "AB"). With fewer than two characters left, only the # goes ("A#2" gives "A2").
  const std::pair<const char*, std::string> cases[] = {
      {"A#20B", "A B"},   {"A#2", "A2"},     {"A#zzB", "AB"},     {"A#2341", "A#41"},
      {"#", ""},          {"AB#", "AB"},     {"#41#42", "AB"},    {"a#4a#4A", "aJJ"},
      {"Type", "Type"},   {"", ""},          {"#0", "0"},         {"A#2G1", "A1"},
  };
  for (const auto& [text, decoded] : cases) {
    TvxPDName n(text);
    EXPECT_EQ(n.GetValue(), decoded) << text;
    EXPECT_EQ(static_cast<TvxPDName&>(*n.Clone()).GetValue(), decoded) << text;
    // EqualsName holds for the same text the name was made from, whether or not that text had
    // escapes.
    EXPECT_TRUE(n.EqualsName(text)) << text;
  }
  EXPECT_TRUE(TvxPDName("Type").EqualsName("Type"));
  // Matching is case-sensitive, and a non-name never equals a name.
  EXPECT_FALSE(TvxPDName("type").EqualsName("Type"));
  EXPECT_FALSE(TvxPDInteger(1).EqualsName("1"));
  EXPECT_TRUE(TvxPDCommand("BT").EqualsCommand("BT"));
  EXPECT_FALSE(TvxPDCommand("BT").EqualsCommand("bt"));
}

TEST(PDObjects, ScalarWriting) {
  EXPECT_EQ(Written(*TvxPDName::CreateIndirect("A B", -1, -1)), "/A#20B");
  // Spaces are written as #20 and bytes above 127 are written as they are. The escaped name comes
  // back in #xx form, so decoding and writing round-trip it.
  EXPECT_EQ(Written(*std::make_unique<TvxPDName>("   ")), "/#20#20#20");
  EXPECT_EQ(Written(*std::make_unique<TvxPDName>("#01#23#28#29")), "/#01#23#28#29");
  EXPECT_EQ(Written(*std::make_unique<TvxPDName>("caf\xE9")), "/caf\xE9");
  // Parentheses and backslashes are escaped only on output; GetValue keeps the raw text.
  TvxPDString lit("a(b)c\\", false);
  EXPECT_EQ(Written(lit), "(a\\(b\\)c\\\\)");
  EXPECT_EQ(lit.GetValue(), "a(b)c\\");
  EXPECT_EQ(Written(*std::make_unique<TvxPDString>("", false)), "()");
  EXPECT_EQ(Written(*std::make_unique<TvxPDString>("", true)), "<>");
  // A hex string's value is written between angle brackets exactly as it is stored.
  EXPECT_EQ(Written(*std::make_unique<TvxPDString>("48690a", true)), "<48690a>");
  EXPECT_EQ(Written(*std::make_unique<TvxPDString>("\b\t\n\f\r", false)), "(\\b\\t\\n\\f\\r)");
  EXPECT_EQ(Written(*std::make_unique<TvxPDInteger>(-5)), "-5");
  EXPECT_EQ(Written(*std::make_unique<TvxPDBoolean>(false)), "false");
  EXPECT_EQ(Written(*std::make_unique<TvxPDNull>()), "null");
  // Reals are written in plain decimal without an exponent, both very large and very small.
  EXPECT_EQ(Written(*std::make_unique<TvxPDReal>(1e20L)), "100000000000000000000");
  EXPECT_EQ(Written(*std::make_unique<TvxPDReal>(1.5e-7L)), "0.00000015");
  EXPECT_EQ(Written(*std::make_unique<TvxPDReal>(-0.25L)), "-0.25");
  // The generation 3 is written as 0.
  EXPECT_EQ(Written(*std::make_unique<TvxPDIndirectRef>(12, 3)), "12 0 R");
  TvxPDBoolean b(true);
  // A null output stream throws ExInvalidStream instead of writing.
  EXPECT_THROW(b.Write(nullptr, false, nullptr), PDBaseExceptions::ExInvalidStream);
}

TEST(PDObjects, HexStringText) {
  // GetText skips the spaces, and the odd final digit is padded with 0 as the PDF rules for hex
  // strings say. A string that is not hex returns its value unchanged.
  EXPECT_EQ(TvxPDString("48 69 7", true).GetText(), "Hip");
  EXPECT_EQ(TvxPDString("48 69", false).GetText(), "48 69");
}

TEST(PDObjects, IndirectScalarIsRenumbered) {
  // With the highest number at 20, writing gives the object number 21 with generation 0, dropping
  // its own 7 and 3. The xref entry records offset 3 because "xyz" already fills bytes 0–2, and
  // the highest number rises to 21.
  TvxPDXRef xref;
  xref.SetMaxObjNum(20);
  auto out = TvxMemoryStream::FromBytes({});
  out->WriteString("xyz");
  auto i = TvxPDInteger::CreateIndirect(-5, 7, 3);
  i->Write(out.get(), false, &xref);
  const auto& bytes = static_cast<TMemoryStream*>(out->GetStream())->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "xyz21 0 obj\r\n-5\r\nendobj\r\n");
  EXPECT_EQ(i->GetObjNum(), 21);
  EXPECT_EQ(i->GetGenNum(), 0);
  EXPECT_TRUE(i->IsWritten());
  ASSERT_NE(xref.GetEntry(21), nullptr);
  EXPECT_EQ(xref.GetEntry(21)->GetOffset(), 3);
  EXPECT_EQ(xref.GetEntry(21)->GetType(), 1);
  EXPECT_EQ(xref.GetMaxObjNum(), 21);
}

TEST(PDObjects, OnlyModifiedSkipsUnchangedObjects) {
  TvxPDInteger i(4);
  // With onlyModified set, an unchanged object writes nothing until SetModified marks it.
  EXPECT_EQ(Written(i, nullptr, true), "");
  i.SetModified(true);
  EXPECT_EQ(Written(i, nullptr, true), "4");
}

TEST(PDObjects, ClonesAndAssign) {
  auto i = TvxPDInteger::CreateIndirect(9, 4, 1);
  auto c = i->Clone();
  EXPECT_EQ(c->GetObjNum(), 4);
  EXPECT_EQ(c->GetGenNum(), 1);
  auto n = std::make_unique<TvxPDNull>();
  n->SetObjNum(5);
  // Cloning a TvxPDNull does not keep its object number, which comes back as -1, while an indirect
  // integer's clone keeps both numbers.
  EXPECT_EQ(n->Clone()->GetObjNum(), -1);
  TvxPDBoolean b(false);
  b.SetObjNum(8);
  b.Assign(TvxPDBoolean(true));
  EXPECT_TRUE(b.GetValue());
  EXPECT_EQ(b.GetObjNum(), 8);  // a boolean's Assign copies the value only
  TvxPDString s("x", false);
  // A string's Assign copies the value, the hex flag and the object number, unlike the boolean's
  // above.
  s.Assign(*TvxPDString::CreateIndirect("abc", 2, 0, true));
  EXPECT_EQ(s.GetValue(), "abc");
  EXPECT_TRUE(s.IsHex());
  EXPECT_EQ(s.GetObjNum(), 2);
}

// The written forms read back through an independent PDF reader.
TEST(PDObjects, WrittenObjectsReadBackThroughQpdf) {
  if (!vxtest::HaveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  TvxPDXRef xref;
  auto out = TvxMemoryStream::FromBytes({});
  out->WriteString("%PDF-1.4\r\n");
  const int64_t catalogAt = out->GetPos();
  out->WriteString("1 0 obj\r\n<< /Type /Catalog /Pages 2 0 R >>\r\nendobj\r\n");
  const int64_t pagesAt = out->GetPos();
  out->WriteString("2 0 obj\r\n<< /Type /Pages /Kids [] /Count 0 >>\r\nendobj\r\n");
  // The highest number is set to 2 because objects 1 and 2 were written by hand, so the seven
  // written objects take 3 to 9.
  xref.SetMaxObjNum(2);
  std::vector<PDObjectPtr> objs;
  objs.push_back(TvxPDName::CreateIndirect("A#20B(x)", 0, 0));
  objs.push_back(TvxPDString::CreateIndirect(std::string("a(b)c\\\r\n\x01", 10), 0, 0, false));
  objs.push_back(TvxPDReal::CreateIndirect(1.5e-7L, 0, 0));
  objs.push_back(TvxPDReal::CreateIndirect(-123456.75L, 0, 0));
  objs.push_back(TvxPDInteger::CreateIndirect(-2147483647, 0, 0));
  objs.push_back(TvxPDBoolean::CreateIndirect(true, 0, 0));
  objs.push_back(TvxPDString::CreateIndirect("feff0041", 0, 0, true));
  for (auto& o : objs) o->Write(out.get(), false, &xref);
  const int64_t xrefAt = out->GetPos();
  // One subsection starting at 0 with max + 1 entries, which covers the free head entry and
  // objects 1 to 9.
  std::string table = "xref\r\n0 " + std::to_string(xref.GetMaxObjNum() + 1) + "\r\n";
  char line[32];
  table += "0000000000 65535 f\r\n";
  for (int n = 1; n <= xref.GetMaxObjNum(); ++n) {
    // Objects 1 and 2 use the offsets recorded before they were written; the others use the
    // offsets Write put into xref.
    const int64_t off = n == 1 ? catalogAt : n == 2 ? pagesAt : xref.GetEntry(n)->GetOffset();
    // %010lld with the 00000 generation and CR LF gives each entry a fixed 20 bytes.
    snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(off));
    table += line;
  }
  table += "trailer\r\n<< /Size " + std::to_string(xref.GetMaxObjNum() + 1) +
           " /Root 1 0 R >>\r\nstartxref\r\n" + std::to_string(xrefAt) + "\r\n%%EOF\r\n";
  out->WriteString(table);
  vxtest::TempDir dir;
  const auto& bytes = static_cast<TMemoryStream*>(out->GetStream())->Bytes();
  vxtest::WriteFile(dir.File("w.pdf"), bytes);
  std::string check;
  // A nonzero exit from qpdf --check fails the test, and its output is shown with the failure.
  EXPECT_EQ(vxtest::RunCommand("qpdf --check " + dir.File("w.pdf") + " 2>&1", &check), 0) << check;
  std::string json;
  ASSERT_EQ(vxtest::RunCommand("qpdf --json=1 --json-key=objects " + dir.File("w.pdf"), &json), 0);
  // qpdf's JSON shows names in its own canonical escaping and strings decoded.
  const char* expected[] = {
      R"("3 0 R": "/A#20B#28x#29")",  R"("4 0 R": "a(b)c\\\r\n\u0001\u0000")",
      R"("5 0 R": 0.00000015)",       R"("6 0 R": -123456.75)",
      R"("7 0 R": -2147483647)",      R"("8 0 R": true)",
      R"("9 0 R": "A")",
  };
  // Each expected entry is a substring search in qpdf's JSON output, so formatting elsewhere does
  // not matter.
  for (const char* e : expected) EXPECT_NE(json.find(e), std::string::npos) << e << "\n" << json;
}

}  // namespace
}  // namespace vx
