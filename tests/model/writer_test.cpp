/*
 * Checks that written objects read back as they were. A one-page document is built in a test
 * document and written by the root's Write, which gives each reached object a number and records
 * its offset in a TvxPDXRef. The test then adds the cross-reference table and trailer by hand,
 * parses the bytes again and compares both object graphs through Deep's expanded text. Further
 * tests cover encrypted output, image data that is still encoded, and writing only modified
 * objects; when the qpdf tool is installed, it also checks the whole file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/filter_stream.h"
#include "engine/model/containers.h"
#include "engine/model/parser.h"
#include "engine/model/xref.h"
#include "model/pd_describe.h"
#include "support/pd_test_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// Parses only the first object of `text`; the object is tied to `doc`, so references in it resolve
// through that document.
PDObjectPtr ParseText(const std::string& text, TvxPDBaseDoc* doc) {
  auto lexer =
      std::make_unique<TvxPDLexer>(TvxMemoryStream::FromBytes(Bytes(text.begin(), text.end())));
  return TvxPDParser(doc, std::move(lexer), false).GetObj();
}

// The object with every reference replaced by what it names (to a fixed depth, as pages
// point back at their parents) and stream objects with their decoded data (how the data is
// encoded, /Length and /Filter, is left out).
std::string Deep(const TvxPDBaseObject* o, int depth = 6) {
  // A null pointer, as from a reference that resolves to nothing, prints as "nil" so that the
  // comparison still runs.
  if (!o) return "nil";
  if (depth == 0) return "...";
  if (o->IsArray()) {
    const auto* a = static_cast<const TvxPDArray*>(o);
    std::string out = "[";
    for (int32_t i = 0; i < a->GetCount(); ++i) out += " " + Deep(a->GetItem(i), depth - 1);
    return out + " ]";
  }
  if (o->IsDictionary()) {
    const auto* d = static_cast<const TvxPDDictionary*>(o);
    std::string out = "<<";
    for (int32_t i = 0; i < d->GetCount(); ++i)
      if (d->GetKey(i) != "Length" && d->GetKey(i) != "Filter")
        out += " " + d->GetKey(i) + ":" + Deep(d->GetValueAt(i), depth - 1);
    return out + " >>";
  }
  if (o->IsStream()) {
    // Reading moves the stream's position, so the const object is cast. Reset rewinds it, so Deep
    // gives the same data on every call, before and after writing.
    auto* s = const_cast<TvxPDStream*>(static_cast<const TvxPDStream*>(o));
    s->Reset();
    std::string data;
    for (int c; (c = s->GetChar()) >= 0;) data.push_back(static_cast<char>(c));
    // The stream's dictionary is printed at the same depth as the stream itself, so a stream costs
    // no extra level.
    return "stream" + Deep(s->GetDictionary(), depth) + "{" + data + "}";
  }
  if (o->IsString()) return "(" + static_cast<const TvxPDString*>(o)->GetText() + ")";
  return vxtest::Describe(o);
}

// Fills `doc` with a one-page document; returns the catalog's number.
int32_t BuildDocument(vxtest::TestDoc& doc) {
  // Object 1 names /Info 5 0 R, so objects 2 to 5 are all reached from the root when it is
  // written.
  doc.Put(1, ParseText("<< /Type /Catalog /Pages 2 0 R /Info 5 0 R >>", &doc));
  doc.Put(2, ParseText("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", &doc));
  doc.Put(3, ParseText("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792.5] /Contents 4 0 R "
                       "/Resources << >> >>",
                       &doc));
  const std::string content = "0 0 m 100 100 l S\n";
  auto dict = std::make_unique<TvxPDDictionary>(&doc);
  dict->Add("Length", std::make_unique<TvxPDInteger>(static_cast<int32_t>(content.size())));
  doc.Put(4,
          std::make_unique<TvxPDStream>(
              TvxMemoryStream::FromBytes(Bytes(content.begin(), content.end())), std::move(dict)));
  // Object 5 covers the awkward cases: escaped parentheses, a hex string, a negative real, a name
  // with a #20 escape, a nested array, and /Self, a reference back to its own object that only the
  // depth limit in Deep stops.
  doc.Put(5, ParseText("<< /Title (Hello \\(world\\)) /Hex <414243> /Real -1.25 /Name /A#20B "
                       "/List [1 (s) true null [2 3]] /Self 5 0 R >>",
                       &doc));
  return 1;
}

// Writes the document reachable from `root` with a cross-reference table and trailer.
std::string WriteDocument(TvxPDBaseObject& root) {
  auto out = TvxMemoryStream::FromBytes({});
  // The second line is a comment of high bytes, which marks the file as binary.
  out->WriteString("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  TvxPDXRef xref;
  // The false flag writes every reached object, not just modified ones. The xref collects each
  // object's number and byte offset as it goes out.
  root.Write(out.get(), false, &xref);
  const int64_t xrefAt = out->GetPos();
  // A single subsection from 0 covers every number up to the highest one written; with five
  // objects it reads "0 6".
  std::string table = "xref\n0 " + std::to_string(xref.GetMaxObjNum() + 1) + "\n";
  table += "0000000000 65535 f\r\n";
  for (int32_t i = 1; i <= xref.GetMaxObjNum(); ++i) {
    // Each entry is 20 bytes: ten offset digits, a space, five generation digits, a space, 'n',
    // and CR LF. With the terminating NUL that is 21, which fits in 24.
    char line[24];
    std::snprintf(line, sizeof line, "%010lld 00000 n\r\n",
                  static_cast<long long>(xref.GetEntry(i)->GetOffset()));
    table += line;
  }
  table += "trailer\n<< /Size " + std::to_string(xref.GetMaxObjNum() + 1) + " /Root " +
           std::to_string(root.GetObjNum()) + " 0 R >>\nstartxref\n" + std::to_string(xrefAt) +
           "\n%%EOF\n";
  out->WriteString(table);
  const auto& bytes = static_cast<TMemoryStream*>(out->GetStream())->Bytes();
  return {bytes.begin(), bytes.end()};
}

TEST(Writer, WrittenDocumentPassesQpdfAndReadsBackEqual) {
  vxtest::TestDoc doc;
  const int32_t rootNum = BuildDocument(doc);
  const std::string before = Deep(doc.GetObject(rootNum));
  const std::string file = WriteDocument(*doc.GetObject(rootNum));

  vxtest::TestDoc reread(file);
  // After writing, the root's number is the one the writer gave it, which need not be the number
  // it was put under, so the reread document is asked for that number.
  const int32_t newRoot = doc.GetObject(rootNum)->GetObjNum();
  EXPECT_EQ(Deep(reread.GetObject(newRoot)), before);
  // Deep drops /Length and /Filter, so the content stream's dictionary prints as empty and only
  // its decoded data are compared.
  EXPECT_NE(before.find("stream<< >>{0 0 m 100 100 l S\n}"), std::string::npos) << before;
  // The content stream went out compressed.
  EXPECT_EQ(file.find("100 100 l"), std::string::npos);
  EXPECT_NE(file.find("/Filter /FlateDecode"), std::string::npos);

  // The skip comes after the round-trip expectations, so those still run on machines without qpdf.
  if (!vxtest::HaveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  vxtest::TempDir dir;
  vxtest::WriteFile(dir.File("out.pdf"), file);
  std::string report;
  EXPECT_EQ(vxtest::RunCommand("qpdf --check '" + dir.File("out.pdf") + "' 2>&1", &report), 0)
      << report;
}

TEST(Writer, EncryptedDocumentReadsBackThroughTheSeam) {
  vxtest::TestDoc doc;
  // The flag is set before the objects are built and written, so their strings and stream data go
  // out encrypted.
  doc.encrypted = true;
  const int32_t rootNum = BuildDocument(doc);
  const std::string before = Deep(doc.GetObject(rootNum));
  const std::string file = WriteDocument(*doc.GetObject(rootNum));
  EXPECT_EQ(file.find("Hello"), std::string::npos);  // strings went out encrypted
  EXPECT_EQ(file.find("100 100 l"), std::string::npos);

  vxtest::TestDoc reread(file);
  // The reread document needs the same flag before any fetch, or the objects would come back
  // undecrypted and differ from `before`.
  reread.encrypted = true;
  EXPECT_EQ(Deep(reread.GetObject(doc.GetObject(rootNum)->GetObjNum())), before);
}

// A still-encoded image stage: it decodes nothing, so only its raw bytes can be saved.
class StillEncoded : public TvxFilterStream {
 public:
  using TvxFilterStream::TvxFilterStream;
  // Reporting a DCT stage tells the writer that the data are still encoded, so it copies the raw
  // bytes instead of re-encoding.
  int GetKind() override { return skDCT; }
};

TEST(Writer, EncodedImageDataIsSavedAsRead) {
  vxtest::TestDoc doc;
  auto dict = std::make_unique<TvxPDDictionary>(&doc);
  dict->Add("Length", std::make_unique<TvxPDInteger>(4));
  dict->Add("Filter", std::make_unique<TvxPDName>("DCTDecode"));
  dict->Add("DecodeParms", ParseText("<< /ColorTransform 0 >>", &doc));
  // The window runs past /Length, as after a recovered length.
  auto image = std::make_unique<TvxPDStream>(
      MakeRef<StillEncoded>(TvxMemoryStream::FromBytes({'J', 'P', 'E', 'G', 'x', 'x'})),
      std::move(dict));
  auto out = TvxMemoryStream::FromBytes({});
  // A stream written directly, with no cross-reference table, gives just its dictionary and data.
  image->Write(out.get(), false, nullptr);
  const auto& bytes = static_cast<TMemoryStream*>(out->GetStream())->Bytes();
  // Only the four bytes that /Length names are written: the two extra bytes of the window are
  // dropped, and /Filter and /DecodeParms are kept as read.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "<</DecodeParms <</ColorTransform 0 >> /Filter /DCTDecode /Length 4 >>\r\nstream\r\n"
            "JPEG");
}

TEST(Writer, OnlyModifiedSkipsUnchangedObjectsAndGivesTheirNumbersBack) {
  vxtest::TestDoc doc;
  doc.Put(1, ParseText("<< /A [1 2] >>", &doc));
  TvxPDBaseObject* obj = doc.GetObject(1);
  // The parser leaves new objects marked modified; clearing the dictionary and its nested array
  // leaves nothing changed to write.
  obj->SetModified(false);
  static_cast<TvxPDArray*>(static_cast<TvxPDDictionary*>(obj)->GetValueRaw("A"))
      ->SetModified(false);
  auto out = TvxMemoryStream::FromBytes({});
  TvxPDXRef xref;
  // With the only-modified flag set, Write returns 0 for an untouched object. The object keeps its
  // number 1, the xref stays empty, and the object is not marked written.
  EXPECT_EQ(obj->Write(out.get(), true, &xref), 0);
  EXPECT_EQ(obj->GetObjNum(), 1);
  EXPECT_EQ(xref.GetMaxObjNum(), 0);
  EXPECT_FALSE(obj->IsWritten());
}

}  // namespace
}  // namespace vx
