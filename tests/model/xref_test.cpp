/*
 * Tests how the reader finds and reads cross-reference data: the startxref search, classic tables,
 * cross-reference streams, hybrid files, chains of revisions through /Prev, per-object decryption
 * and objects inside object streams. PdfBuilder assembles each file as text and records object
 * offsets. ReaderDoc opens the file, and OpenError and ObjectText turn the outcomes into strings
 * that the tests compare. The hostile cases require every file either to open or to raise an
 * engine exception within a CPU-time bound, and every later fetch to return an object or nothing.
 */
#include "engine/model/xref.h"

#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "engine/base/file_stream.h"
#include "engine/model/containers.h"
#include "engine/model/reader.h"
#include "model/pd_describe.h"
#include "model/pdf_builder.h"
#include "model/reader_doc.h"
#include "support/cpu_stopwatch.h"

namespace vx {
namespace {

using vxtest::Describe;
using vxtest::PdfBuilder;
using vxtest::ReaderDoc;

// Opens the document: the class name of the exception raised, or "" when it opened.
std::string OpenError(ReaderDoc& doc) {
  // Only exceptions derived from Exception are caught; any other kind propagates and fails the
  // test.
  try {
    doc.Open();
    return "";
  } catch (const Exception& e) {
    return e.ClassName();
  }
}

// "nil" covers every case where the reader returns no object: free, unlisted, out of range, or an
// entry that does not lead to its object.
std::string ObjectText(ReaderDoc& doc, int32_t num) {
  const PDObjectPtr obj = doc.Reader().GetObject(num);
  return obj ? Describe(obj.get()) : "nil";
}

// A catalog and a classic table; the tail after "trailer" is the case's.
struct OneTable {
  // Table writes the section and its trailer and returns the section's offset. No startxref is
  // written, so each case appends its own tail.
  OneTable() {
    pdf.Obj(1, "<< /Type /Catalog >>");
    table = pdf.Table(2, "/Root 1 0 R");
  }
  PdfBuilder pdf;
  int64_t table;
};

TEST(StartXRef, FindsTheOffsetOrRaises) {
  OneTable base;
  const std::string t = std::to_string(base.table);
  // 2000 bytes after %%EOF push the keyword further back than the last 1024 bytes, so the search
  // has to look past them.
  const std::string padding(2000, ' ');
  struct Case {
    const char* name;
    std::string tail;
    const char* error;
  } cases[] = {
      {"plain", "startxref\n" + t + "\n%%EOF\n", ""},
      {"upper case", "STARTXREF\r\n" + t + "\r\n%%EOF", ""},
      {"blanks around the number", "startxref\n  " + t + "  \n%%EOF", ""},
      {"only earlier than the last 1024 bytes", "startxref\n" + t + "\n%%EOF\n%" + padding, ""},
      // An incremental update appends a newer startxref: the last one counts.
      {"last of two", "startxref\n5\n%%EOF\nstartxref\n" + t + "\n%%EOF\n", ""},
      {"inside a longer word", "startxrefs\n" + t + "\n%%EOF", "ExStartXrefNotFound"},
      {"after a letter", "xstartxref\n" + t + "\n%%EOF", "ExStartXrefNotFound"},
      {"missing", "%%EOF\n", "ExStartXrefNotFound"},
      {"offset 0", "startxref\n0\n%%EOF", "ExStartXrefNotFound"},
      {"not a number", "startxref\nabc\n%%EOF", "ExStartXrefNotFound"},
      {"nothing after it", "startxref", "ExStartXrefNotFound"},
      {"negative", "startxref\n-5\n%%EOF", "ExImproperCrossRefTableOrStream"},
      {"past the end", "startxref\n99999999\n%%EOF", "ExImproperCrossRefTableOrStream"},
      {"not a section", "startxref\n9\n%%EOF", "ExImproperCrossRefTableOrStream"},
  };
  for (const Case& c : cases) {
    ReaderDoc doc(base.pdf.text + c.tail);
    EXPECT_EQ(OpenError(doc), c.error) << c.name;
    // An empty error string means the case should open, which `!*c.error` tests without building a
    // std::string.
    if (!*c.error) {
      EXPECT_EQ(doc.Reader().GetXRef()->FindStartXRef(), base.table) << c.name;
      EXPECT_EQ(ObjectText(doc, 1), "<<Type:/Catalog>>") << c.name;
    } else {
      // After a failed open the reader keeps no cross-reference table, even a partly read one.
      EXPECT_EQ(doc.Reader().GetXRef(), nullptr) << c.name;
    }
  }
  // Empty input fails with its own exception, not the startxref one.
  ReaderDoc empty("");
  EXPECT_EQ(OpenError(empty), "ExInvalidPDFFile");
}

TEST(StartXRef, KeywordAcrossTheSearchChunks) {
  // The keyword straddles every boundary the backward search could place.
  OneTable base;
  const std::string tail = "startxref\n" + std::to_string(base.table) + "\n%%EOF\n";
  // Each pad shifts the keyword's distance from the end of the file by a byte or more, so that for
  // some pads it lies across a boundary between chunks of the backward search.
  for (size_t pad : {1014u, 1015u, 1016u, 1024u, 66550u, 66560u, 66570u}) {
    ReaderDoc doc(base.pdf.text + tail + "%" + std::string(pad, 'x'));
    EXPECT_EQ(OpenError(doc), "") << pad;
  }
}

TEST(XRefReading, EntriesOfTablesAndStreams) {
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "(two)");
  pdf.Obj(3, "[3]", 2);
  const int64_t at = pdf.Pos();
  // Three subsections: a free head, three entries from 1, and an empty "7 0" after a comment line.
  // This checks that comments and empty subsections are accepted.
  pdf.text += "xref\n0 1\n" + PdfBuilder::Entry(0, 65535, 'f') + "1 3\n" +
              PdfBuilder::Entry(pdf.offsets[1], 0, 'n') +
              PdfBuilder::Entry(pdf.offsets[2], 0, 'n') +
              PdfBuilder::Entry(pdf.offsets[3], 2, 'n') + "% a comment\n7 0\n" +
              "trailer << /Size 4 /Root 1 0 R >>\n";
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  const TvxPDXRef* xref = doc.Reader().GetXRef();
  EXPECT_TRUE(xref->IsClean());
  EXPECT_EQ(xref->GetCount(), 1024);
  EXPECT_EQ(xref->GetMaxObjNum(), 6);  // the empty subsection 7 0 counts as 7 + 0 - 1
  EXPECT_EQ(ObjectText(doc, 2), "(two)");
  const PDObjectPtr three = doc.Reader().GetObject(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetGenNum(), 2);
  // -1 is negative, 0 is the free head, 4 lies past the sections, and 1024 and 5000 are at or past
  // the table's count.
  for (int32_t n : {-1, 0, 4, 1024, 5000}) EXPECT_EQ(ObjectText(doc, n), "nil") << n;
}

TEST(XRefReading, EntryMustLeadToItsObject) {
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  const int64_t twelve = pdf.Obj(12, "(twelve)");
  pdf.Obj(14, "(gen 0)");
  // Objects 15 and 16 get correct offsets, but what follows their headers is not an object.
  pdf.Obj(15, ">");          // an error token
  pdf.Obj(16, "endobj");     // no object at all
  // Entry 13 gets object 12's offset, so the header found there names the wrong number.
  pdf.offsets[13] = twelve;  // 13 points at the header of 12
  const int64_t at = pdf.Pos();
  pdf.text += "xref\n0 17\n";
  for (int n = 0; n < 17; ++n) {
    const auto it = pdf.offsets.find(n);
    if (n == 14) {
      pdf.text += PdfBuilder::Entry(it->second, 1, 'n');  // the header says generation 0
    } else {
      // Numbers without an offset, such as 2, are listed as free.
      pdf.text += it == pdf.offsets.end() ? PdfBuilder::Entry(0, 0, 'f')
                                          : PdfBuilder::Entry(it->second, 0, 'n');
    }
  }
  pdf.text += "trailer << /Size 17 /Root 1 0 R >>\n";
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  EXPECT_EQ(ObjectText(doc, 12), "(twelve)");
  // Each of these fails a different way: a wrong number in the header, a wrong generation, an
  // error token, no object at all, and a free entry.
  for (int32_t n : {13, 14, 15, 16, 2}) EXPECT_EQ(ObjectText(doc, n), "nil") << n;
}

TEST(XRefReading, StreamWithoutTypeFieldAndObjectStreams) {
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  // The first object starts 3 bytes after /First: its header offset says so.
  pdf.Obj(2, PdfBuilder::ObjStm({{3, "(three)"}, {4, "[4 0 R]"}}, "", 3));
  // An object stream that holds no objects, so any entry pointing into it finds nothing.
  pdf.Obj(5, "<< /Type /ObjStm /N 0 /First 0 /Length 0 >>\nstream\n\nendstream");
  // The older section: the objects in object streams and number 6.
  const int64_t older = pdf.XRefStream(8, {{2, 2, 0}, {2, 2, 1}, {1, pdf.offsets[5], 0}, {2, 5, 0}},
                                       {1, 2, 1}, "/Size 9 /Index [3 4]");
  // The newer one, with /W [0 2 0]: every entry in use at generation 0.
  const int64_t at =
      pdf.XRefStream(7, {{1, 0, 0}, {1, pdf.offsets[1], 0}, {1, pdf.offsets[2], 0}}, {0, 2, 0},
                     "/Size 8 /Index [0 3] /Root 1 0 R /Prev " + std::to_string(older));
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  const TvxPDXRef* xref = doc.Reader().GetXRef();
  EXPECT_TRUE(xref->IsClean());
  EXPECT_EQ(xref->GetEntry(1)->GetType(), 1);
  EXPECT_EQ(xref->GetEntry(1)->GetGeneration(), 0);
  // The highest number comes from the listed entries, 6, not from either /Size and not from the
  // numbers of the two cross-reference streams, 7 and 8.
  EXPECT_EQ(xref->GetMaxObjNum(), 6);
  EXPECT_EQ(ObjectText(doc, 3), "(three)");
  EXPECT_EQ(ObjectText(doc, 4), "[4 0 R]");
  const PDObjectPtr four = doc.Reader().GetObject(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->GetObjNum(), 4);
  // For a compressed entry the third field is the index in the object stream; the object still
  // gets generation 0.
  EXPECT_EQ(four->GetGenNum(), 0);       // not its index in the object stream
  EXPECT_EQ(ObjectText(doc, 6), "nil");  // /N 0
  // The newest stream's dictionary is the trailer.
  EXPECT_EQ(Describe(doc.Reader().GetTrailerCopy()->GetValueRaw("Root")), "1 0 R");
}

TEST(XRefReading, HybridTableWinsOverItsStream) {
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "(from the table)");
  pdf.Obj(3, PdfBuilder::ObjStm({{2, "(from the stream)"}, {4, "(only in the stream)"}}));
  // The stream lists 2 and 4 as compressed and 3 at offset 0, while the table, read through
  // /XRefStm, lists 2 and 3 at their real offsets.
  const int64_t stm =
      pdf.XRefStream(5, {{2, 3, 0}, {1, 0, 0}, {2, 3, 1}}, {1, 2, 1}, "/Size 5 /Index [2 3]");
  const int64_t table = pdf.Table(4, "/Root 1 0 R /XRefStm " + std::to_string(stm));
  ReaderDoc doc(pdf.Finish(table));
  ASSERT_EQ(OpenError(doc), "");
  EXPECT_EQ(ObjectText(doc, 2), "(from the table)");
  EXPECT_EQ(ObjectText(doc, 4), "(only in the stream)");
  // Entry 3 keeps the table's type 1, not the stream's entry for it.
  EXPECT_EQ(doc.Reader().GetXRef()->GetEntry(3)->GetType(), 1);
}

TEST(XRefReading, EncryptedObjectsAreDecryptedWithTheirOwnNumbers) {
  auto xored = [](std::string s, int32_t num) {
    // Each object's bytes are XORed with the test key for that object's own number, so decrypting
    // with any other number gives different bytes.
    for (char& c : s) c = static_cast<char>(c ^ vxtest::TestDoc::Key(num));
    return s;
  };
  auto hex = [](const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
    return out;
  };
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, "[<" + hex(xored("secret", 2)) + ">]");
  const std::string content = xored("BT ET", 3);
  pdf.Obj(3, "<< /Length 5 >>\nstream\n" + content + "\nendstream");
  // The object stream's data are encrypted as a whole; the objects inside are plain.
  std::string objstm = PdfBuilder::ObjStm({{5, "(plain)"}});
  // The 7 skips past "stream\n", so only the data between the keywords are XORed, with object
  // stream 4's key.
  const size_t data = objstm.find("stream\n") + 7;
  const size_t dataEnd = objstm.rfind("\nendstream");
  objstm.replace(data, dataEnd - data, xored(objstm.substr(data, dataEnd - data), 4));
  pdf.Obj(4, objstm);
  const int64_t at = pdf.Pos();
  pdf.XRefStream(6,
                 {{0, 0, 0},
                  {1, pdf.offsets[1], 0},
                  {1, pdf.offsets[2], 0},
                  {1, pdf.offsets[3], 0},
                  {1, pdf.offsets[4], 0},
                  {2, 4, 0}},
                 {1, 2, 1}, "/Size 6 /Root 1 0 R");
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  // The flag is set only after Open; every fetch below is expected to come back decrypted.
  doc.encrypted = true;
  EXPECT_EQ(ObjectText(doc, 2), "[(secret)]");
  // Object 5 was written in plain text inside object stream 4's encrypted data, so it reads
  // correctly only if it is not decrypted a second time with its own number.
  EXPECT_EQ(ObjectText(doc, 5), "(plain)");
  const PDObjectPtr stream = doc.Reader().GetObject(3);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->IsStream());
  auto& s = static_cast<TvxPDStream&>(*stream);
  s.Reset();
  const Bytes bytes = s.GetStream()->ReadAll();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "BT ET");
}

TEST(XRefReading, BrokenLaterSectionKeepsWhatWasRead) {
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  const int64_t bad = pdf.Pos();
  // An older section whose second entry is garbage, reached only through the newer table's /Prev.
  pdf.text += "xref\n0 2\n0000000000 65535 f \ngarbage\n";
  const int64_t table = pdf.Table(2, "/Root 1 0 R /Prev " + std::to_string(bad));
  ReaderDoc doc(pdf.Finish(table));
  ASSERT_EQ(OpenError(doc), "");
  // The reader keeps what it read and flags the table as not clean instead of failing the open.
  EXPECT_FALSE(doc.Reader().GetXRef()->IsClean());
  EXPECT_EQ(ObjectText(doc, 1), "<<Type:/Catalog>>");
}

TEST(XRefReading, ReaderWithoutFile) {
  TvxPDXRef writerTable;
  // A table built for writing has no file behind it, so fetching raises instead of returning null.
  EXPECT_THROW(writerTable.FetchObject(1), PDBaseExceptions::ExInvalidStream);
  TvxPDReader reader(nullptr);
  EXPECT_EQ(reader.GetObject(1), nullptr);
  EXPECT_EQ(reader.GetTrailerCopy(), nullptr);
  EXPECT_EQ(reader.GetXRef(), nullptr);
}

TEST(XRefReading, ObjectStreamObjectsInAnyOrder) {
  // Objects of an object stream are parsed as far as requests reach: asking for the last one
  // first, then going back, and asking for one already handed out must all give the object.
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, PdfBuilder::ObjStm({{10, "(ten)"}, {11, "[11 0 R]"}, {12, "<< /Twelve 12 >>"}}));
  const int64_t at = pdf.Pos();
  pdf.XRefStream(
      3,
      {{0, 0, 0}, {1, pdf.offsets[1], 0}, {1, pdf.offsets[2], 0}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2}},
      {1, 4, 2}, "/Size 13 /Root 1 0 R /Index [0 3 10 3]");
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  EXPECT_EQ(ObjectText(doc, 12), "<<Twelve:12>>");
  EXPECT_EQ(ObjectText(doc, 10), "(ten)");
  EXPECT_EQ(ObjectText(doc, 11), "[11 0 R]");
  EXPECT_EQ(ObjectText(doc, 10), "(ten)");
  EXPECT_EQ(ObjectText(doc, 12), "<<Twelve:12>>");
}

TEST(XRefReading, ObjectStreamsFetchedInTurn) {
  // More object streams than are kept parsed, read round and round.
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  std::vector<PdfBuilder::Row> rows = {{0, 0, 0}, {1, 0, 0}};
  // Two more object streams than the cache holds, so each round has to parse again the streams
  // evicted since the last use.
  const int streams = static_cast<int>(TvxPDXRef::kCachedObjectStreams) + 2;
  for (int s = 0; s < streams; ++s) {
    const int num = 2 + s;
    pdf.Obj(num, PdfBuilder::ObjStm({{100 + 2 * s, "(a" + std::to_string(s) + ")"},
                                     {101 + 2 * s, "(b" + std::to_string(s) + ")"}}));
  }
  for (int s = 0; s < streams; ++s) rows.push_back({1, pdf.offsets[2 + s], 0});
  const int64_t at = pdf.Pos();
  // The first subsection is sized before the compressed rows are added, so it covers entry 0,
  // entry 1 and the object streams' own entries. The compressed rows then fill the second
  // subsection, which starts at 100.
  std::string index =
      "/Index [0 " + std::to_string(rows.size()) + " 100 " + std::to_string(2 * streams) + "]";
  for (int s = 0; s < streams; ++s) {
    rows.push_back({2, 2 + s, 0});
    rows.push_back({2, 2 + s, 1});
  }
  pdf.XRefStream(99, rows, {1, 2, 1}, "/Size 200 /Root 1 0 R " + index);
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  for (int round = 0; round < 2; ++round)
    for (int s = 0; s < streams; ++s) {
      EXPECT_EQ(ObjectText(doc, 100 + 2 * s), "(a" + std::to_string(s) + ")");
      EXPECT_EQ(ObjectText(doc, 101 + 2 * s), "(b" + std::to_string(s) + ")");
    }
}

// Hostile files: each must open or raise one of the engine's exceptions, quickly, and every
// object asked for afterwards must come back or be absent.
TEST(XRefHostile, EndsQuicklyWithoutCrashing) {
  struct Case {
    const char* name;
    std::string file;
    const char* error;  // "" when it opens
  };
  std::vector<Case> cases;
  // Every table is number 2's section with /Root added, so each case only supplies its /Prev or
  // /XRefStm.
  auto table = [](PdfBuilder& pdf, const std::string& trailer) {
    return pdf.Table(2, "/Root 1 0 R " + trailer);
  };
  {  // /Prev to itself
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    const int64_t at = pdf.Pos();
    // /Prev names the section itself, so following it must not loop forever.
    table(pdf, "/Prev " + std::to_string(at));
    cases.push_back({"prev to itself", pdf.Finish(at), ""});
  }
  {  // two tables naming each other
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    const int64_t a = pdf.Pos();
    const int64_t b = a + 200;
    table(pdf, "/Prev " + std::to_string(b));
    // The spaces move the end of the file to `b`, where the second table starts; this assumes that
    // the first table fits in 200 bytes.
    pdf.text.resize(static_cast<size_t>(b), ' ');
    table(pdf, "/Prev " + std::to_string(a));
    cases.push_back({"prev cycle", pdf.Finish(a), ""});
  }
  {  // /XRefStm naming its own table, which also names a stream whose /Prev leads back
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    const int64_t at = pdf.Pos();
    // /XRefStm names a classic table, not a stream.
    table(pdf, "/XRefStm " + std::to_string(at) + " /Prev " + std::to_string(at));
    cases.push_back({"xrefstm to its own table", pdf.Finish(at), ""});
  }
  {
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    const int64_t stm = pdf.Pos();
    const int64_t tab = stm + 120;
    pdf.XRefStream(2, {{1, pdf.offsets[1], 0}}, {1, 2, 1},
                   "/Size 3 /Index [1 1] /Prev " + std::to_string(tab));
    // Here a stream and a table name each other, through the stream's /Prev and the table's
    // /XRefStm and /Prev.
    pdf.text.resize(static_cast<size_t>(tab), ' ');
    table(pdf, "/XRefStm " + std::to_string(stm) + " /Prev " + std::to_string(stm));
    cases.push_back({"xrefstm and prev to one stream", pdf.Finish(tab), ""});
  }
  // Counts and widths no file can back.
  const char* counts[] = {"0 2147483647", "2147483640 5", "0 99999999999999999999",
                          "-1 2",         "1 -2",         "0 1.5"};
  for (const char* header : counts) {
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    const int64_t at = pdf.Pos();
    pdf.text += std::string("xref\n") + header + "\n" + PdfBuilder::Entry(0, 0, 'f') +
                "trailer << /Size 2 /Root 1 0 R >>\n";
    // As the newest section, a section with an impossible header fails the open.
    cases.push_back({header, pdf.Finish(at), "ExImproperCrossRefTableOrStream"});
    // The same as an older section: the file opens with what the newer one listed.
    const int64_t newer = pdf.Table(2, "/Root 1 0 R /Prev " + std::to_string(at));
    cases.push_back({header, pdf.Finish(newer), ""});
  }
  const char* streamDicts[] = {"/Size 2147483647",
                               "/Size 3 /W [1 2000000000 1]",
                               "/Size 3 /W [-1 2 1]",
                               "/Size 3 /W [9 9 9]",
                               "/Size 3 /Index [0 2147483647]",
                               "/Size 3 /Index [2147483000 1000]",
                               "/Size -4",
                               "/Size 3 /W [1 2]",
                               "/Size 3 /W 5",
                               "/Size 3 /Index [0 900]"};
  for (const char* extra : streamDicts) {
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    // XRefStream writes a /W of its own first; a later /W replaces it in lookups.
    const int64_t at = pdf.XRefStream(2, {{0, 0, 0}, {1, pdf.offsets[1], 0}, {1, 0, 0}}, {1, 2, 1},
                                      std::string(extra) + " /Root 1 0 R");
    cases.push_back({extra, pdf.Finish(at), "ExImproperCrossRefTableOrStream"});
  }
  {  // every entry in use, no data: a million entries from nothing
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    // Zero widths with no data would make every one of the /Size entries a type 1 entry; the count
    // must stay within MaxEntries.
    const int64_t at = pdf.XRefStream(2, {}, {0, 0, 0}, "/Size 1000000 /Root 1 0 R");
    cases.push_back({"no widths", pdf.Finish(at), ""});
  }
  {  // a chain of ten thousand tiny sections
    PdfBuilder pdf;
    pdf.Obj(1, "<< /Type /Catalog >>");
    int64_t prev = -1;
    // Each table's /Prev names the one before it, and the first has none.
    for (int i = 0; i < 10000; ++i)
      prev = table(pdf, prev < 0 ? "" : "/Prev " + std::to_string(prev));
    cases.push_back({"long chain", pdf.Finish(prev), ""});
  }

  for (const Case& c : cases) {
    // The stopwatch measures CPU time, so the 30-second bound does not depend on how busy the
    // machine is.
    const vxtest::CpuStopwatch cpu;
    ReaderDoc doc(c.file);
    const std::string error = OpenError(doc);
    EXPECT_EQ(error, c.error) << c.name;
    if (error.empty()) {
      const TvxPDXRef* xref = doc.Reader().GetXRef();
      EXPECT_LE(xref->GetCount(), xref->MaxEntries()) << c.name;
      // Results are ignored: a fetch may return anything, as long as it neither crashes nor
      // throws.
      for (int32_t n = 0; n < std::min(xref->GetCount(), 64); ++n) doc.GetObject(n);
    }
    EXPECT_LT(cpu.Seconds(), 30.0) << c.name;
  }
}

TEST(XRefHostile, ObjectStreamsThatCannotBeBuilt) {
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  // 2 lies in itself; 3 and 4 lie in each other.
  pdf.Obj(5, PdfBuilder::ObjStm({{6, "(six)"}}, "", 0));
  // 7's /Length is object 7 itself; 8's /Length lies in object stream 9, which must be
  // built while 8 is; 10 announces a billion objects.
  const std::string seven = PdfBuilder::ObjStm({{11, "(eleven)"}});
  // The /Length value is replaced up to the next space, so object 7's length is a reference to
  // object 7 itself.
  pdf.Obj(7, seven.substr(0, seven.find("/Length")) + "/Length 7 0 R" +
                 seven.substr(seven.find(" ", seven.find("/Length") + 8)));
  const std::string eight = PdfBuilder::ObjStm({{12, "(twelve)"}});
  const size_t len = eight.find("/Length");
  const size_t lenEnd = eight.find(" ", len + 8);
  pdf.Obj(8, eight.substr(0, len) + "/Length 13 0 R" + eight.substr(lenEnd));
  // Object 13 holds eight's original length as text, so 8 can only be read once object stream 9 is
  // built, while 8 is still being built.
  pdf.Obj(9, PdfBuilder::ObjStm({{13, eight.substr(len + 8, lenEnd - len - 8)}, {14, "(14)"}}));
  pdf.Obj(10,
          "<< /Type /ObjStm /N 1000000000 /First 1000000000 /Length 8 >>\nstream\n1 0 2 0 "
          "\n\nendstream");
  // 17 is a plain stream whose /Length is object 17.
  pdf.Obj(17, "<< /Length 17 0 R >>\nstream\nabc\nendstream");
  const int64_t at = pdf.Pos();
  // Row n is entry n: 2 lies in itself, 3 and 4 in each other, 15 in object 10, 16 in itself, and
  // 11 to 14 in the streams described above.
  std::vector<PdfBuilder::Row> rows = {{0, 0, 0},
                                       {1, pdf.offsets[1], 0},
                                       {2, 2, 0},
                                       {2, 4, 0},
                                       {2, 3, 0},
                                       {1, pdf.offsets[5], 0},
                                       {2, 5, 0},
                                       {1, pdf.offsets[7], 0},
                                       {1, pdf.offsets[8], 0},
                                       {1, pdf.offsets[9], 0},
                                       {1, pdf.offsets[10], 0},
                                       {2, 7, 0},
                                       {2, 8, 0},
                                       {2, 9, 0},
                                       {2, 9, 1},
                                       {2, 10, 0},
                                       {2, 16, 0},
                                       {1, pdf.offsets[17], 0}};
  pdf.XRefStream(20, rows, {1, 2, 1}, "/Size 21 /Index [0 18] /Root 1 0 R");
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  const vxtest::CpuStopwatch cpu;
  EXPECT_EQ(ObjectText(doc, 6), "(six)");
  for (int32_t n : {2, 3, 4, 11, 15, 16}) EXPECT_EQ(ObjectText(doc, n), "nil") << n;
  EXPECT_EQ(ObjectText(doc, 12), "(twelve)");
  EXPECT_EQ(ObjectText(doc, 14), "(14)");
  // Object 17's /Length refers to object 17 itself, so no length can be resolved and the fetch
  // returns nothing.
  EXPECT_EQ(doc.GetObject(17), nullptr);
  EXPECT_LT(cpu.Seconds(), 30.0);
}

TEST(XRefHostile, ChainOfObjectStreamsInsideEachOther) {
  // Object stream k claims to lie in object stream k + 1, two hundred deep.
  PdfBuilder pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  // None of the objects 2 to 201 is a real object: each entry names an object stream that has to
  // be fetched through another compressed entry.
  std::vector<PdfBuilder::Row> rows = {{0, 0, 0}, {1, pdf.offsets[1], 0}, {2, 2, 0}};
  for (int k = 2; k < 202; ++k) rows.push_back({2, k + 1, 0});
  const int64_t at = pdf.Pos();
  pdf.XRefStream(300, rows, {1, 2, 1}, "/Size 301 /Index [0 202] /Root 1 0 R");
  ReaderDoc doc(pdf.Finish(at));
  ASSERT_EQ(OpenError(doc), "");
  // Every thirteenth number is sampled; each must come back as nil without unbounded recursion.
  for (int32_t n = 2; n < 202; n += 13) EXPECT_EQ(ObjectText(doc, n), "nil") << n;
}

}  // namespace
}  // namespace vx
