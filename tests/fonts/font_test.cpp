// Simple fonts made from font dictionaries: what construction reads (kind, embedded state,
// encoding, base font, widths, metrics), how codes decode, the font program, and damaged
// dictionaries that must neither raise nor lose the font.
#include "engine/fonts/font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/base/unicode_text.h"
#include "engine/base/utils.h"
#include "engine/filters/flate_encode.h"
#include "engine/model/base_doc.h"
#include "engine/model/typed_access.h"
#include "model/pd_test_doc.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// A document of numbered objects given as PDF text; font dictionaries are made into fonts.
class FontDoc {
 public:
  // Writes a PDF-1.4 header and then each object as "N 0 obj … endobj", in the order given. No
  // cross-reference section or trailer is written, so the numbers in the pairs are the ones
  // GetObject and "N 0 R" references later resolve against.
  explicit FontDoc(const std::vector<std::pair<int, std::string>>& objects) {
    std::string file = "%PDF-1.4\n";
    for (const auto& [num, body] : objects)
      file += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    doc_ = std::make_unique<vxtest::TestDoc>(file);
  }
  // Passes null for the first two arguments of CreateFont, and the object's dictionary as the font
  // dictionary. A number object such as 42 must lead to no font (see NoFontWithoutSubtype).
  std::unique_ptr<TvxPDFont> Font(int num, std::string_view resourceName = "F1") {
    return TvxPDFont::CreateFont(nullptr, nullptr, resourceName,
                                 DictionaryOf(doc_->GetObject(num)));
  }
  // Lets a test inspect the document itself, for example the diagnostics it collected while fonts
  // were being built.
  vxtest::TestDoc& doc() { return *doc_; }

 private:
  // Owned for the FontDoc's whole life; the tests use the fonts they make only while their FontDoc
  // is still in scope.
  std::unique_ptr<vxtest::TestDoc> doc_;
};

using vxtest::Stream;

// Compresses at level 9 and returns the packed bytes as a string, so the result can be the body of
// a /FlateDecode stream. The tests use it both for real programs and for small streams that
// inflate to far more than they store.
std::string Deflate(const std::string& data) {
  const Bytes packed =
      TvxFlateEncode::Compress(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 9);
  return std::string(packed.begin(), packed.end());
}

// One construction case: the font dictionary (object 1) and what it must give.
struct BuildCase {
  // Label shown through SCOPED_TRACE, so a failing assertion names its case.
  const char* what;
  std::string font;
  std::string descriptor;  // object 2 when not empty
  TvxFontKind kind;
  TvxEmbeddedState embedded;
  const char* encoding;
  const char* baseFont;
  int code;  // whose width is checked
  // Expected width in text space, i.e. the thousandth-of-em width divided by 1000: Helvetica's A
  // at 667 becomes 0.667.
  double width;
  // Also in thousandths divided by 1000. When neither a standard font nor a descriptor supplies
  // them, the cases expect the fallback pair 0.95 and -0.35.
  double ascent, descent;
};

// Builds each font dictionary as object 1 of a fresh document and checks everything construction
// derives from it.
TEST(SimpleFont, Construction) {
  // Object 3 is a Type 1 program, 4 a compact one, 5 an OpenType one.
  const std::string programs[] = {Stream("", "%!PS-AdobeFont"), Stream("/Subtype /Type1C", "cff"),
                                  Stream("/Subtype /OpenType", "OTTO")};
  // Worked examples. In the /Widths-from-32 case nothing is read, so code 32 takes /MissingWidth
  // 250, giving 0.25. In the embedded Times-Roman case the descriptor's /Ascent 900 is ignored in
  // favour of Times' 683, giving 0.683. In the positive-descent case /Descent 200 becomes -0.2.
  const BuildCase cases[] = {
      {"Helvetica without widths or descriptor", "/Subtype /Type1 /BaseFont /Helvetica", "",
       fkType1, esNotEmbedded, "StandardEncoding", "Arial", 0x41, 0.667, 0.718, -0.207},
      {"Symbol maps to the first pair naming it", "/Subtype /Type1 /BaseFont /Symbol", "", fkType1,
       esNotEmbedded, "CustomEncoding", "Symbol,Bold", 0x61, 0.631, 1.010, -0.293},
      {"a common name of a standard font", "/Subtype /TrueType /BaseFont /TimesNewRomanPS-BoldMT",
       "", fkTrueType, esNotEmbedded, "StandardEncoding", "TimesNewRomanPS-BoldMT", 0x41, 0.722,
       0.683, -0.217},
      {"/Widths from 32 without /LastChar reads nothing",
       "/Subtype /Type1 /BaseFont /Foo /FirstChar 32 /Widths [600 700] /FontDescriptor 2 0 R",
       "<< /MissingWidth 250 >>", fkType1, esNotEmbedded, "StandardEncoding", "Foo", 32, 0.25, 0.95,
       -0.35},
      {"/Encoding /StandardEncoding without metrics",
       "/Subtype /Type1 /BaseFont /Foo /Encoding /StandardEncoding /FirstChar 65 /LastChar 65 "
       "/Widths [480]",
       "", fkType1, esNotEmbedded, "StandardEncoding", "Foo", 0x41, 0.48, 0.95, -0.35},
      {"TrueType without /Encoding", "/Subtype /TrueType /BaseFont /Foo", "", fkTrueType,
       esNotEmbedded, "WinAnsiEncoding", "Foo", 0x41, 0.722, 0.95,
       -0.35},  // Times's widths stand in (the default flags say serif)
      {"an embedded standard font keeps the standard metrics",
       "/Subtype /TrueType /BaseFont /Times-Roman /FontDescriptor 2 0 R",
       "<< /Flags 34 /FontFile2 3 0 R /Ascent 900 /Descent -100 >>", fkTrueType, esEmbedded,
       "WinAnsiEncoding", "TimesNewRoman", 0x41, 0.722, 0.683, -0.217},
      {"a positive descent is negated", "/Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R",
       "<< /Descent 200 /Ascent 800 /Flags 4 >>", fkType1, esNotEmbedded, "", "Foo", 0x41, 0.0, 0.8,
       -0.2},
      {"a subset with /FontFile3 /Type1C",
       "/Subtype /Type1 /BaseFont /ABCDEF+Foo /FontDescriptor 2 0 R", "<< /FontFile3 4 0 R >>",
       fkType1C, esEmbeddedSubset, "StandardEncoding", "ABCDEF+Foo", 0x41, 0.722, 0.95, -0.35},
      // Only kind 5 defaults to WinAnsi: the wrapped program takes the Standard table.
      {"an OpenType TrueType program", "/Subtype /TrueType /BaseFont /Foo /FontDescriptor 2 0 R",
       "<< /FontFile3 5 0 R >>", fkTrueTypeOpenType, esEmbedded, "StandardEncoding", "Foo", 0x41,
       0.722, 0.95, -0.35},
      {"a Type 3 font named Helvetica scales by its own matrix",
       "/Subtype /Type3 /BaseFont /Helvetica /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 "
       "/LastChar 65 /Widths [50] /Encoding << /Differences [65 /square] >>",
       "", fkType3, esNotEmbedded, "CustomEncoding", "Arial", 0x41, 0.5, 0.718, -0.207},
      {"a direct /FontFile is taken as absent",
       "/Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R",
       "<< /FontFile << /Length 0 >> /FontFile2 3 0 R >>", fkTrueType, esEmbedded,
       "WinAnsiEncoding", "Foo", 0x41, 0.722, 0.95, -0.35},
      {"a standard name with a style after a comma", "/Subtype /Type1 /BaseFont /Times-Roman,Bold",
       "", fkType1, esNotEmbedded, "StandardEncoding", "TimesNewRoman,Bold", 0x41, 0.722, 0.683,
       -0.217},
      {"a standard name with an italic style", "/Subtype /Type1 /BaseFont /Courier,Italic", "",
       fkType1, esNotEmbedded, "StandardEncoding", "CourierNew,Italic", 0x41, 0.6, 0.629, -0.157},
      {"an unknown subtype", "/Subtype /Foo /BaseFont /Courier", "", fkOther, esNotEmbedded,
       "StandardEncoding", "CourierNew", 0x41, 0.6, 0.629, -0.157},
      {"a standard family with a comma style whatever the subtype",
       "/Subtype /TrueType /BaseFont /Helvetica,Bold", "", fkTrueType, esNotEmbedded,
       "StandardEncoding", "Arial,Bold", 0x41, 0.722, 0.718, -0.207},
      {"Helvetica with an italic style", "/Subtype /Type1 /BaseFont /Helvetica,Italic", "", fkType1,
       esNotEmbedded, "StandardEncoding", "Arial,Italic", 0x41, 0.667, 0.718, -0.207},
      {"Times stands for Times-Roman", "/Subtype /TrueType /BaseFont /Times,Bold", "", fkTrueType,
       esNotEmbedded, "StandardEncoding", "TimesNewRoman,Bold", 0x61, 0.5, 0.683, -0.217},
      {"a .notdef difference keeps the base glyph of a font without a program",
       "/Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [32 /.notdef] >>", "",
       fkType1, esNotEmbedded, "CustomEncoding", "TimesNewRoman", 32, 0.25, 0.683, -0.217},
      {"an embedded font keeps its .notdef (the program has none measurable here)",
       "/Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [32 /.notdef] >> "
       "/FontDescriptor 2 0 R",
       "<< /FontFile 3 0 R >>", fkType1, esEmbedded, "CustomEncoding", "TimesNewRoman", 32, 0.0,
       0.683, -0.217},
      {"a glyph the metrics lack takes the missing width",
       "/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /nosuch] >> "
       "/FontDescriptor 2 0 R",
       "<< /MissingWidth 300 >>", fkType1, esNotEmbedded, "CustomEncoding", "Arial", 0x41, 0.3,
       0.718, -0.207},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Objects 3, 4 and 5 are always present, so the descriptors' /FontFile, /FontFile2 and
    // /FontFile3 references resolve. Object 2 is added only when a case gives a descriptor.
    std::vector<std::pair<int, std::string>> objects = {{1, "<< /Type /Font " + c.font + " >>"},
                                                        {3, programs[0]},
                                                        {4, programs[1]},
                                                        {5, programs[2]}};
    if (!c.descriptor.empty()) objects.push_back({2, c.descriptor});
    FontDoc doc(objects);
    const auto font = doc.Font(1);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFontKind(), c.kind);
    EXPECT_EQ(font->GetEmbeddedState(), c.embedded);
    EXPECT_EQ(font->GetEncodingName(), c.encoding);
    EXPECT_EQ(font->GetBaseFont(), c.baseFont);
    // The comparisons are NEAR because widths and metrics come out of a division by 1000 or by a
    // font matrix. For example, Type 3 width 50 times 0.01 gives 0.5.
    EXPECT_NEAR(font->GetWidth(c.code), c.width, 1e-9);
    EXPECT_NEAR(font->GetAscent(), c.ascent, 1e-9);
    EXPECT_NEAR(font->GetDescent(), c.descent, 1e-9);
    // Every case here is a simple font, whatever its subtype, including the unknown one.
    EXPECT_FALSE(font->IsCIDFont());
  }
}

// A dictionary without /Subtype, an object that is a number, and a null dictionary all give no
// font rather than a default one.
TEST(SimpleFont, NoFontWithoutSubtype) {
  FontDoc doc({{1, "<< /Type /Font /BaseFont /Helvetica >>"}, {2, "42"}});
  EXPECT_EQ(doc.Font(1), nullptr);
  EXPECT_EQ(doc.Font(2), nullptr);
  EXPECT_EQ(TvxPDFont::CreateFont(nullptr, nullptr, "F1", nullptr), nullptr);
}

TEST(SimpleFont, WidthsSetTheFixedPitchBitWhenAllAreEqual) {
  struct Row {
    const char* widths;
    bool fixed;
  };
  // The row with /x in its widths still counts as fixed pitch, so the name entry does not break
  // the equality of the numbers around it.
  for (const Row& r :
       {Row{"[500 500 500]", true}, Row{"[500 600 500]", false}, Row{"[500 /x 500]", true}}) {
    FontDoc doc({{1, std::string("<< /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 67 "
                                 "/Widths ") +
                         r.widths + " >>"}});
    const auto font = doc.Font(1);
    EXPECT_EQ(font->IsFixedPitch(), r.fixed) << r.widths;
    // Code 65 is /FirstChar, so its width is the first array entry: 500 / 1000 = 0.5.
    EXPECT_EQ(font->GetWidth(65), 0.5);
    EXPECT_EQ(font->GetWidth(-1), 0.0);  // negative codes have no width
    // Code 256 lies past the one-byte range and, like a negative code, gives 0.
    EXPECT_EQ(font->GetWidth(256), 0.0);
  }
}

// Whether the font has an encoding of its own decides how codes decode.
TEST(SimpleFont, HasEncodingOnlyForAChosenTable) {
  // An explicit /StandardEncoding on a non-standard font, or a TrueType font without /Encoding,
  // does not count as an encoding of its own. /MacRomanEncoding, Helvetica's built-in table, and
  // ZapfDingbats even with /StandardEncoding do count.
  const std::pair<const char*, bool> rows[] = {
      {"/Subtype /Type1 /BaseFont /Foo /Encoding /StandardEncoding", false},
      {"/Subtype /TrueType /BaseFont /Foo", false},
      {"/Subtype /TrueType /BaseFont /Foo /Encoding /MacRomanEncoding", true},
      {"/Subtype /Type1 /BaseFont /Helvetica", true},
      {"/Subtype /Type1 /BaseFont /ZapfDingbats /Encoding /StandardEncoding", true},
  };
  for (const auto& [dict, has] : rows) {
    FontDoc doc({{1, std::string("<< ") + dict + " >>"}});
    const auto font = doc.Font(1);
    // The downcast relies on CreateFont returning a TvxPD8bitFont for these Type1 and TrueType
    // dictionaries.
    EXPECT_EQ(static_cast<const TvxPD8bitFont&>(*font).HasEncoding(), has) << dict;
  }
  // Widths from 32 without /LastChar read nothing, yet mark the font fixed-pitch.
  FontDoc doc({{1, "<< /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /Widths [600 700] >>"}});
  EXPECT_TRUE(doc.Font(1)->IsFixedPitch());
}

// Trace of the /Differences array. 10 names a and 11 names b; 300 is out of range, so /c lands
// nowhere. 255 names d, and /e, which would be 256, is dropped. The string (x) is skipped, and 66
// names B2.
TEST(SimpleFont, DifferencesNameOnlyCodesInRange) {
  FontDoc doc({{1,
                "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding "
                "/WinAnsiEncoding /Differences [10 /a /b 300 /c 255 /d /e (x) 66 /B2] >> >>"}});
  const auto font = doc.Font(1);
  const auto& simple = static_cast<const TvxPD8bitFont&>(*font);
  EXPECT_EQ(simple.GetEncoding()[10], "a");
  EXPECT_EQ(simple.GetEncoding()[11], "b");
  EXPECT_EQ(simple.GetEncoding()[255], "d");
  EXPECT_EQ(simple.GetEncoding()[66], "B2");
  // Codes the differences leave alone keep the /BaseEncoding's names.
  EXPECT_EQ(simple.GetEncoding()[65], "A");  // from WinAnsi
  EXPECT_EQ(font->GetEncodingName(), "CustomEncoding");
  EXPECT_EQ(font->GetBaseEncodingName(), "WinAnsiEncoding");
  EXPECT_TRUE(simple.HasEncoding() && simple.HasDifferences());
}

// The base font is always Foo here, so the name and style come only from the descriptor's
// /FontName and /Flags 32.
TEST(SimpleFont, DescriptorNamesAnInstalledFontAndItsStyle) {
  struct Row {
    const char* fontName;
    const char* mapped;
    bool bold, italic;
  };
  // The mapped name can carry a style while the flags stay false, as in the CourierPS-ObliqueMT
  // row, which maps to CourierNewItalic yet expects IsItalic to be false.
  const Row rows[] = {{"Times-Bold", "TimesNewRomanBold", true, false},
                      {"Arial,BoldItalic", "Arial,BoldItalic", true, true},
                      {"ABCDEF+Helvetica", "ABCDEF+Helvetica", false, false},
                      {"CourierPS-ObliqueMT", "CourierNewItalic", false, false},
                      {"Helvetica,Bold", "ArialBold", true, false},
                      {"Times,Italic", "TimesNewRomanItalic", false, true}};
  for (const Row& r : rows) {
    FontDoc doc({{1, "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>"},
                 {2, std::string("<< /FontName /") + r.fontName + " /Flags 32 >>"}});
    const auto font = doc.Font(1);
    EXPECT_EQ(font->GetFontName(), r.mapped) << r.fontName;
    EXPECT_EQ(font->IsBold(), r.bold) << r.fontName;
    EXPECT_EQ(font->IsItalic(), r.italic) << r.fontName;
  }
}

// Without a style in the descriptor's name: ForceBold or a weight of 600 or more is bold, the
// italic flag italic.
TEST(SimpleFont, DescriptorStyleFromFlagsAndWeight) {
  // 96 is 32 plus 64, the italic flag. 262176 is 32 plus 262144, the ForceBold flag.
  const struct {
    const char* entries;
    bool bold, italic;
  } rows[] = {{"/Flags 32", false, false},
              {"/Flags 96", false, true},
              {"/Flags 262176", true, false},
              {"/Flags 32 /FontWeight 600", true, false},
              {"/Flags 32 /FontWeight 500", false, false}};
  for (const auto& r : rows) {
    FontDoc doc({{1, "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor 2 0 R >>"},
                 {2, std::string("<< /FontName /Foo ") + r.entries + " >>"}});
    const auto font = doc.Font(1);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->IsBold(), r.bold) << r.entries;
    EXPECT_EQ(font->IsItalic(), r.italic) << r.entries;
  }
}

// byte is the single code byte shown, code the Unicode value expected for it, and glyph the name
// the decoder must report.
struct DecodeCase {
  const char* what;
  std::string font;
  uint8_t byte;
  uint32_t code;
  const char* glyph;
};

TEST(SimpleFont, DecodeChar) {
  const DecodeCase cases[] = {
      {"Helvetica: the glyph list's value", "/Subtype /Type1 /BaseFont /Helvetica", 0x27, 0x2019,
       "quoteright"},
      {"TrueType without /Encoding: the byte, named as WinAnsi names it",
       "/Subtype /TrueType /BaseFont /Foo", 0xE9, 0xE9, "eacute"},
      {"TrueType with differences: the glyph list's value",
       "/Subtype /TrueType /BaseFont /Foo /Encoding << /Differences [65 /Euro] >>", 0x41, 0x20AC,
       "Euro"},
      {"TrueType with differences: a name without a Unicode value gives the byte",
       "/Subtype /TrueType /BaseFont /Foo /Encoding << /Differences [65 /g17] >>", 0x41, 0x41,
       "g17"},
      {"Symbol with /Differences: the Symbol code of the named glyph",
       "/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [97 /alpha] >>", 0x61, 0x61,
       "alpha"},
      {"Symbol with /Differences: a glyph the Symbol font lacks gives the byte",
       "/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [65 /A] >>", 0x41, 0x41, "A"},
      {"Symbol without /Differences: the byte through the Symbol table",
       "/Subtype /Type1 /BaseFont /Symbol", 0x20, 0x20, "space"},
      {"ZapfDingbats: the ZapfDingbats list", "/Subtype /Type1 /BaseFont /ZapfDingbats", 0x21,
       0x2701, "a1"},
      {"ZapfDingbats ignores /Encoding and /Differences",
       "/Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /BaseEncoding /WinAnsiEncoding "
       "/Differences [33 /a9] >>",
       0x21, 0x2701, "a1"},
      {"a symbolic Type 1 font without a name for the code: the byte",
       "/Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Flags 4 >>", 0x41, 0x41, ""},
      {"an embedded TrueType font: the byte and its name",
       "/Subtype /TrueType /BaseFont /Foo /Encoding /WinAnsiEncoding /FontDescriptor << "
       "/FontFile2 9 0 R /Flags 32 >>",
       0x93, 0x93, "quotedblleft"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Object 9 is a stream used as the /FontFile2 program in the embedded TrueType case.
    FontDoc doc({{1, "<< " + c.font + " >>"}, {9, Stream("", "true")}});
    const auto font = doc.Font(1);
    ASSERT_TRUE(font);
    // The leading "x" puts the tested byte at offset 1, which checks that DecodeChar reads at the
    // offset it is given rather than from the start of the string.
    const std::string text = std::string("x") + static_cast<char>(c.byte);
    TvxDecodedChar d;
    ASSERT_TRUE(font->DecodeChar(text, 1, d));
    EXPECT_EQ(d.byteCount, 1);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.glyphName, c.glyph);
    // The decoded width must equal GetWidth for the same byte; for simple fonts the vertical width
    // is always 0.
    EXPECT_EQ(d.width, font->GetWidth(c.byte));
    EXPECT_EQ(d.verticalWidth, 0.0);
    EXPECT_FALSE(font->DecodeChar(text, 2, d));  // past the end
  }
}

// The fixture's Helvetica and ZapfDingbats codes decode to what pdftotext extracts.
TEST(SimpleFont, DecodeAgreesWithPdftotext) {
  const std::string path = std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/decode.pdf";
  if (!vxtest::HaveTool("pdftotext")) GTEST_SKIP() << "no pdftotext";
  std::string text;
  // Runs pdftotext on the fixture, writing UTF-8 text to stdout ("-"), which RunCommand captures
  // into text.
  ASSERT_EQ(vxtest::RunCommand("pdftotext -enc UTF-8 '" + path + "' -", &text), 0);
  TvxPDBaseDoc doc;
  doc.Open(std::make_shared<TMemoryStream>(vxtest::ReadFile(path)), "");
  std::string ours;
  // Object 4 shows the apostrophe byte and object 5 shows 0x21 0x22. Each object's output ends in
  // a newline, to line up with the lines pdftotext prints.
  const std::pair<int, std::string> shown[] = {{4, "\x27"}, {5, "!\x22"}};
  for (const auto& [num, bytes] : shown) {
    const auto font =
        TvxPDFont::CreateFont(nullptr, nullptr, "F", DictionaryOf(doc.GetObject(num)));
    ASSERT_TRUE(font);
    for (size_t i = 0; i < bytes.size(); ++i) {
      TvxDecodedChar d;
      ASSERT_TRUE(font->DecodeChar(bytes, i, d));
      // Each code is taken as one UTF-16 unit before conversion. The codes here, such as 0x2019
      // and 0x2701, all fit in one.
      ours += WideToUtf8(std::u16string(1, static_cast<char16_t>(d.code)));
    }
    ours += "\n";
  }
  // Compared as a prefix, so whatever pdftotext writes after these lines, such as its page-break
  // form feed, does not matter.
  EXPECT_EQ(text.substr(0, ours.size()), ours);
}

TEST(SimpleFont, FontProgramIsReadOnceAndKeyed) {
  // A Type 1 header followed by 5000 filler bytes, so the program is far longer than its
  // compressed stream.
  const std::string program = "%!PS-AdobeFont-1.0: Foo\n" + std::string(5000, 'x');
  FontDoc doc({{1, "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>"},
               {2, "<< /FontFile 3 0 R >>"},
               {3, Stream("/Filter /FlateDecode", Deflate(program))}});
  const auto font = doc.Font(1);
  TvxStream* s = font->GetFontProgram();
  ASSERT_NE(s, nullptr);
  const Bytes bytes = s->ReadAll();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), program);
  EXPECT_EQ(font->GetFontProgram(), s);  // the same stream, back at the start
  EXPECT_EQ(s->GetPos(), 0);
  // The key is MurmurHash2 with seed 0x9747b28c over the decoded program, so two fonts with the
  // same program bytes get the same key however they were compressed.
  EXPECT_EQ(font->GetFontProgramKey(), MurmurHash2(reinterpret_cast<const uint8_t*>(program.data()),
                                                   program.size(), 0x9747b28c));
  EXPECT_EQ(font->GetFontProgramBytes()->size(), program.size());

  // A standard font without a descriptor has no program, and its key is 0.
  FontDoc plain({{1, "<< /Subtype /Type1 /BaseFont /Helvetica >>"}});
  EXPECT_EQ(plain.Font(1)->GetFontProgram(), nullptr);
  EXPECT_EQ(plain.Font(1)->GetFontProgramKey(), 0u);
}

// Streams that cannot be used leave the font without them; nothing raises and the font stays.
TEST(SimpleFont, DamagedStreamsAreTakenAsAbsent) {
  // 16 MiB plus one byte of zeros (16777217 bytes), which deflate to a small stream. The ToUnicode
  // map built from it must be refused.
  const std::string bomb = Deflate(std::string((size_t{16} << 20) + 1, '\0'));
  FontDoc doc({{1, "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R /ToUnicode 4 0 R >>"},
               {2, "<< /FontFile 3 0 R >>"},
               {3, "<< /Length 3 >>"},  // not a stream
               {4, Stream("/Filter /FlateDecode", bomb)},
               {5, "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 6 0 R >>"},
               {6, Stream("/Filter /FlateDecode", "not flate data")},
               {7, "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 8 0 R >>"},
               {8, Stream("", "/CIDInit /ProcSet findresource begin")}});
  const auto font = doc.Font(1);
  ASSERT_TRUE(font);
  // The state stays esEmbedded because the descriptor names a /FontFile, even though object 3 is
  // not a stream and no program is returned.
  EXPECT_EQ(font->GetEmbeddedState(), esEmbedded);
  EXPECT_EQ(font->GetFontProgram(), nullptr);
  EXPECT_FALSE(font->HasToUnicode());
  const auto broken = doc.Font(5);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->HasToUnicode());
  // Object 8 holds only the first line of a CMap, yet the font still reports a ToUnicode map; a
  // stream that can be read counts.
  EXPECT_TRUE(doc.Font(7)->HasToUnicode());
  EXPECT_GE(doc.doc().GetDiagnostics().Entries().size(), 2u);  // the program and the map
}

TEST(SimpleFont, OversizedProgramCountsAsNotEmbedded) {
  // One byte more than kMaxFontProgramBytes, so the decoded program is just over the limit.
  const std::string bomb = Deflate(std::string(static_cast<size_t>(kMaxFontProgramBytes) + 1, 'A'));
  FontDoc doc({{1, "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor 2 0 R >>"},
               {2, "<< /FontFile2 3 0 R >>"},
               {3, Stream("/Filter /FlateDecode", bomb)}});
  const auto font = doc.Font(1);
  // Neither the stream nor its bytes are returned once the decoded size exceeds the limit.
  EXPECT_EQ(font->GetFontProgram(), nullptr);
  EXPECT_EQ(font->GetFontProgramBytes(), nullptr);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Font dictionaries with random damage: a font or none, never an exception or a crash.
TEST(SimpleFont, RandomlyDamagedDictionaries) {
  // Three base dictionaries: a Type 1 font with out-of-range differences and a short /Widths, a
  // TrueType font with an inline descriptor that references object 2, and a Type 3 font.
  const std::string sources[] = {
      "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
      "/Differences [10 /a /b 300 /c] >> /FirstChar 32 /LastChar 40 /Widths [1 2 3 4 5] >>",
      "<< /Subtype /TrueType /BaseFont /ABCDEF+Foo /FontDescriptor << /Flags 4 /FontFile2 2 0 R "
      "/FontBBox [1 2 3 4] /MissingWidth 3.6 /Ascent 5 /Descent 6 >> /ToUnicode 2 0 R >>",
      "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 0 /LastChar 2 /Widths "
      "[1 2 3] /Encoding << /Differences [0 /a /b] >> >>",
  };
  // Object 2 is a four-byte OpenType stream. It serves the second source's /FontFile2 and
  // /ToUnicode, and any reference the damage happens to turn into "2 0 R".
  const std::string stream = "<< /Length 4 /Subtype /OpenType >>\nstream\nabcd\nendstream";
  // PDF delimiters, digits and the letters of FontFile and Widths, so damage can make new keys and
  // numbers. The sizeof minus 1 below keeps the terminating NUL out.
  const char alphabet[] = "/<>[]()0123456789 R.-+abcdefFontFileWidths";
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run damages the same way; the
  // arithmetic wraps modulo 2^32.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  // 600 rounds, so each source is damaged 200 times.
  for (int round = 0; round < 600; ++round) {
    std::string dict = sources[round % 3];
    // Replaces 1 to 4 characters. The shift by 8 drops the low bits, which repeat with a short
    // period in this kind of generator.
    for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k)
      dict[(next() >> 8) % dict.size()] = alphabet[(next() >> 8) % (sizeof alphabet - 1)];
    FontDoc doc({{1, dict}, {2, stream}});
    std::unique_ptr<TvxPDFont> font;
    ASSERT_NO_THROW(font = doc.Font(1)) << dict;
    // Getting no font is allowed. When a font is made, all 256 single-byte codes must decode, and
    // reading its program must not throw.
    if (!font) continue;
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = static_cast<char>(b);
    TvxDecodedChar d;
    for (size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(font->DecodeChar(all, i, d));
    ASSERT_NO_THROW(font->GetFontProgram());
  }
}

}  // namespace
}  // namespace vx
