/*
 * Loads PDF fixture files into TvxPDDocument and checks what the document reports: catalog errors,
 * the info dictionary and header version, page sizes and rotations, encrypted files opened with
 * each password, decrypted object contents, and how long stream data lives. Load and ErrorOf are
 * shared by every test. Load sets the password before reading. ErrorOf turns a thrown Exception
 * into "ClassName: Message" text, so a failure can be compared in one expectation. The encryption
 * tests are driven by whitespace-separated table files in the security directory, read row by row.
 */
#include "engine/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/doc_info.h"
#include "engine/model/page_tree.h"
#include "model/pdf_builder.h"

namespace vx {
namespace {

// Adjacent string literals join at compile time, so RASTRIX_TEST_DATA_DIR must expand to a string
// literal.
const std::string kDocs = RASTRIX_TEST_DATA_DIR "/documents/";
const std::string kSecurity = RASTRIX_TEST_DATA_DIR "/security/";

// SetSecurity comes before Load, so the password is already set while the file is read. Without a
// password argument an empty one is set. Exceptions from Load reach the caller.
std::unique_ptr<TvxPDDocument> Load(const std::string& path, const std::string& password = {}) {
  auto doc = std::make_unique<TvxPDDocument>();
  doc->SetSecurity(TvxPDPermissions{}, password);
  doc->Load(std::make_shared<TFileStream>(path, TFileStream::Mode::Read));
  return doc;
}

// Returns an empty string when loading succeeds. Only exceptions derived from Exception are
// caught; any other kind passes through and fails the test.
std::string ErrorOf(const std::string& path, const std::string& password = {}) {
  try {
    Load(path, password);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "";
}

// A missing catalog and a catalog that is not a dictionary give the same class and message, so
// these texts cannot tell the two cases apart.
TEST(Document, CatalogErrorsCarryTheirMessages) {
  EXPECT_EQ(ErrorOf(kDocs + "no_root.pdf"), "ExBadRootObj: Catalog not found");
  EXPECT_EQ(ErrorOf(kDocs + "root_not_dict.pdf"), "ExBadRootObj: Catalog not found");
  EXPECT_EQ(ErrorOf(kDocs + "no_pages.pdf"), "ExNoPageTreeObj: No Page Entry in Catalog");
}

TEST(Document, ProducerStampsAndVersion) {
  auto doc = Load(kDocs + "info.pdf");
  TvxPDDictionary* info = doc->GetDocInfo()->GetDictionary();
  ASSERT_NE(info, nullptr);
  auto* producer = dynamic_cast<TvxPDString*>(info->GetValue("Producer"));
  ASSERT_NE(producer, nullptr);
  EXPECT_EQ(producer->GetValue(), "Brenvoss Folioforge 5.0.0.16");
  EXPECT_FALSE(producer->IsHex());
  auto* date = dynamic_cast<TvxPDString*>(info->GetValue("CreationDate"));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->GetValue(), "D:2020");  // a hex date is kept as its text
  EXPECT_EQ(doc->GetMinorVersion(), 4);

  // Without /Info the document makes one, numbered above every object of the file.
  auto letter = Load(kDocs + "letter.pdf");
  TvxPDDictionary* made = letter->GetDocInfo()->GetDictionary();
  ASSERT_NE(made, nullptr);
  // The made dictionary gets number 4 and is registered with the base document, so GetObject(4)
  // returns this same pointer.
  EXPECT_EQ(made->GetObjNum(), 4);
  EXPECT_EQ(static_cast<TvxPDString*>(made->GetValue("Producer"))->GetValue(),
            "Brenvoss Folioforge 5.0.0.16");
  EXPECT_EQ(letter->GetBaseDoc()->GetObject(4), made);
  EXPECT_EQ(letter->GetMinorVersion(), 7);
  EXPECT_EQ(Load(kDocs + "version9.pdf")->GetMinorVersion(), 0);
}

// pdfinfo.json is only searched for each fixture name as a quoted key. The expected sizes and
// rotations are the table below; they are not parsed from the JSON.
TEST(Document, PagesAgreeWithPdfinfo) {
  std::ifstream f(kDocs + "pdfinfo.json");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string json = ss.str();
  // Sizes and rotations of the two multi-page fixtures, as pdfinfo reported them.
  struct Page {
    double w, h;
    int rot;
  };
  // The 45 on the ninth page of rotations.pdf shows that NormalizeRotation leaves a rotation that
  // is not a multiple of 90 as it is.
  const std::map<std::string, std::vector<Page>> expected = {
      {"inherit.pdf", {{200, 280, 90}, {200, 280, 0}, {100, 50, 90}}},
      {"rotations.pdf",
       {{200, 100, 0}, {200, 100, 90}, {200, 100, 270}, {200, 100, 180}, {200, 100, 270},
        {200, 100, 0}, {200, 100, 90}, {200, 100, 0}, {200, 100, 45}, {200, 100, 0}}},
  };
  for (const auto& [name, pages] : expected) {
    SCOPED_TRACE(name);
    ASSERT_NE(json.find("\"" + name + "\""), std::string::npos);
    auto doc = Load(kDocs + name);
    ASSERT_EQ(doc->GetPageCount(), static_cast<int32_t>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
      // Pages are numbered from 1 here, so index i in the table is page i + 1.
      TvxPDPage* page = doc->GetPage(static_cast<int32_t>(i + 1));
      double w, h;
      page->GetSize(w, h);
      // Exact equality on doubles holds because every expected size is a whole number.
      EXPECT_EQ(w, pages[i].w) << i;
      EXPECT_EQ(h, pages[i].h) << i;
      EXPECT_EQ(NormalizeRotation(page->GetRotate()), pages[i].rot) << i;
    }
  }
}

TEST(Document, OverstatedCountAndSecondCatalog) {
  auto doc = Load(kDocs + "overstated_count.pdf");
  // The count is the number of pages actually reached, and a page past it gives nullptr rather
  // than an exception.
  EXPECT_EQ(doc->GetPageCount(), 2);
  EXPECT_EQ(doc->GetPage(3), nullptr);
  auto two = Load(kDocs + "two_catalogs.pdf");
  // Reading object 5 first brings the second /Catalog object into memory before GetCatalog is
  // asked; the catalog must still be object 1.
  two->GetBaseDoc()->GetObject(5);  // another object typed /Catalog
  EXPECT_EQ(two->GetBaseDoc()->GetCatalog()->GetObjNum(), 1);
  EXPECT_EQ(two->GetPageCount(), 1);
  // A negative object number gives nullptr.
  EXPECT_EQ(two->GetBaseDoc()->GetObject(-1), nullptr);
}

// The security fixtures: each file with each password opens or asks for a password, with the
// permissions qpdf reports.
TEST(Document, EncryptedFilesOpenWithTheRightPasswords) {
  // Each row holds a fixture name, a password ("-" for none), which password matched ("none",
  // "owner" or another word), a recovered field that is read but never compared, and eight 0/1
  // permission digits.
  std::ifstream f(kSecurity + "auth.tsv");
  std::string line;
  int rows = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string fixture, password, match, recovered, perms;
    in >> fixture >> password >> match >> recovered >> perms;
    if (password == "-") password.clear();
    SCOPED_TRACE(fixture + " / " + password);
    const std::string path = kSecurity + fixture + ".pdf";
    if (match == "none") {
      EXPECT_EQ(ErrorOf(path, password),
                "ExPasswordRequired: Encrypted PDF: Password required for loading");
      continue;
    }
    auto doc = Load(path, password);
    // Rows with match "none" have already continued, so rows counts only files that opened.
    ++rows;
    EXPECT_TRUE(doc->IsEncrypted());
    EXPECT_EQ(doc->IsOwner(), match == "owner");
    EXPECT_GE(doc->GetPageCount(), 1);
    TvxPDPermissions p;
    doc->GetPermissions(p);
    // qpdf's order: accessibility copy print highres assembly forms annotations modify.
    const std::string ours = std::string() + (p.Accessibility ? "1" : "0") + (p.Copy ? "1" : "0") +
                             (p.Print ? "1" : "0") + (p.HighResPrint ? "1" : "0") +
                             (p.Assembly ? "1" : "0") + (p.FormFill ? "1" : "0") +
                             (p.Annotations ? "1" : "0") + (p.Modify ? "1" : "0");
    // For r2_ fixtures only positions 1–2 (copy, print) and 6–7 (annotations, modify) of the order
    // above are compared; the other four digits may differ.
    if (fixture.rfind("r2_", 0) == 0) {
      // 40-bit files know only print, modify, copy and annotations.
      EXPECT_EQ(ours.substr(1, 2), perms.substr(1, 2));
      EXPECT_EQ(ours.substr(6), perms.substr(6));
    } else {
      EXPECT_EQ(ours, perms);
    }
  }
  // At least 11 rows must have opened, so an empty or unreadable table cannot pass.
  EXPECT_GT(rows, 10);
  // rfind with start 0 is a prefix test: only the exception class is checked, not the rest of its
  // message.
  EXPECT_EQ(ErrorOf(kSecurity + "aes128.pdf", "user").rfind("ExUnsupportedEncryption", 0), 0u);
}

// Two lowercase digits per byte, high nibble first, so a byte of value 74 gives "4a". The output
// is twice the input length.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Recursion stops past depth 8, so strings nested deeper than that are not collected. The raw
// getters return each value as stored.
void CollectStrings(TvxPDBaseObject* o, std::vector<std::string>& out, int depth = 0) {
  if (!o || depth > 8) return;
  if (o->IsString()) out.push_back(Hex(static_cast<TvxPDString*>(o)->GetValue()));
  if (auto* d = dynamic_cast<TvxPDDictionary*>(o))
    for (int32_t i = 0; i < d->GetCount(); ++i) CollectStrings(d->GetValueAtRaw(i), out, depth + 1);
  if (auto* a = dynamic_cast<TvxPDArray*>(o))
    for (int32_t i = 0; i < a->GetCount(); ++i) CollectStrings(a->GetItemRaw(i), out, depth + 1);
}

// Every object the security fixtures list reads, through the whole document, as qpdf
// decrypted it: stream data and strings.
TEST(Document, DecryptedObjectsEqualQpdfs) {
  // Each row holds a fixture, an object number, a generation, an encrypted hex value and a plain
  // hex value. The generation and encrypted columns are read but not used.
  std::ifstream f(kSecurity + "objects.tsv");
  std::string line;
  std::map<std::string, std::unique_ptr<TvxPDDocument>> docs;
  int checked = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string fixture, encrypted, plain;
    int num = 0, gen = 0;
    in >> fixture >> num >> gen >> encrypted >> plain;
    SCOPED_TRACE(fixture + " object " + std::to_string(num));
    // Each fixture is loaded once with the owner password and kept in the map for all of its rows.
    auto& doc = docs[fixture];
    if (!doc) doc = Load(kSecurity + fixture + ".pdf", "owner");
    TvxPDBaseObject* obj = doc->GetBaseDoc()->GetObject(num);
    ASSERT_NE(obj, nullptr);
    if (auto* stream = dynamic_cast<TvxPDStream*>(obj)) {
      // Reset rewinds the stream so that ReadAll returns the data from its start.
      stream->Reset();
      const Bytes data = stream->GetStream()->ReadAll();
      EXPECT_EQ(Hex(std::string(data.begin(), data.end())), plain);
    } else {
      std::vector<std::string> strings;
      CollectStrings(obj, strings);
      // For an object that is not a stream, the plain value only needs to equal one string found
      // anywhere inside the object.
      EXPECT_NE(std::find(strings.begin(), strings.end(), plain), strings.end());
    }
    ++checked;
  }
  // Exactly 36 rows must be checked; an ASSERT failure above ends the test early, before this
  // point.
  EXPECT_EQ(checked, 36);
}

// Stream data handed out by a document may be kept after the document and the caller's
// stream are gone (a decoded image kept for later, say): the windows onto the file must keep
// the file's bytes alive rather than point at a freed stream.
TEST(Document, StreamDataOutlivesTheDocumentAndItsSource) {
  vxtest::PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.Obj(4, "<< /Length 5 >>\nstream\nhello\nendstream");
  const std::string bytes = b.Finish(b.Table(5, "/Root 1 0 R"));
  auto doc = std::make_unique<TvxPDDocument>();
  auto source = std::make_shared<TMemoryStream>(bytes);
  doc->Load(source);
  // Dropping the caller's pointer right after Load leaves the document's own references as the
  // only thing keeping the source alive.
  source.reset();
  auto* stream = dynamic_cast<TvxPDStream*>(doc->GetBaseDoc()->GetObject(4));
  ASSERT_NE(stream, nullptr);
  // Share gives data its own hold on the stream, so it is still usable after doc.reset() below.
  StreamRef data = StreamRef::Share(stream->GetStream());
  doc.reset();
  data->Reset();
  const Bytes read = data->ReadAll();
  // "hello" is the exact /Length 5 bytes between the stream keywords.
  EXPECT_EQ(std::string(read.begin(), read.end()), "hello");
  data = nullptr;
}

}  // namespace
}  // namespace vx
