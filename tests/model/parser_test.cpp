#include "engine/model/parser.h"

#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "model/pd_describe.h"
#include "support/pd_test_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

using vxtest::Describe;
using vxtest::TestDoc;

std::unique_ptr<TvxPDParser> ParserOver(const std::string& text, TvxPDBaseDoc* doc = nullptr,
                                        bool allowStreams = false) {
  auto lexer =
      std::make_unique<TvxPDLexer>(TvxMemoryStream::FromBytes(Bytes(text.begin(), text.end())));
  return std::make_unique<TvxPDParser>(doc, std::move(lexer), allowStreams);
}

// Every object up to the end of data, joined by " | ".
std::string Parse(const std::string& text) {
  auto parser = ParserOver(text);
  std::string out;
  for (int i = 0; i < 100; ++i) {
    const PDObjectPtr o = parser->GetObj();
    if (o->IsEOF()) break;
    out += (out.empty() ? "" : " | ") + Describe(o.get());
  }
  return out;
}

TEST(Parser, ParseTable) {
  struct Case {
    const char* text;
    const char* objects;
  } cases[] = {
      {"[1 2 R 3]", "[1 2 R 3]"},
      {"[1 2 3]", "[1 2 3]"},
      {"1 2 R 4 0 R", "1 2 R | 4 0 R"},
      {"1 2", "1 | 2"},
      {"1 R", "1 | cmd:R"},
      {"1 2.0 R", "1 | 2 | cmd:R"},
      {"<< /A 1 /B >> /C 2 >>", "<<A:1 B:cmd:>> C:2>>"},
      {"<< 5 /A 1 >>", "<<A:1>>"},
      {"<< /A } /B 2 >>", "<<>> | /B | 2 | cmd:>>"},
      {"<< /A 1 /B", "<<A:1>>"},
      {"<< /A [1 { 2] /B (x) >>", "<<A:[1 error 2] B:(x)>>"},
      {"[1 2", "[1 2]"},
      {"[[<< /K [true null] /N /x#20y >>] <41>]", "[[<<K:[true null] N:/x y>>] <41>]"},
      {"} ] q", "error | cmd:] | cmd:q"},
      {"<< /S 1 >> stream\nabc", "<<S:1>> | cmd:stream | cmd:abc"},  // streams not allowed
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.objects) << c.text;
}

TEST(Parser, DeepNestingEndsInErrorObjects) {
  const std::string text(100000, '[');
  auto parser = ParserOver(text);
  PDObjectPtr o = parser->GetObj();
  int depth = 0;
  const TvxPDBaseObject* cur = o.get();
  while (cur && cur->IsArray() && static_cast<const TvxPDArray*>(cur)->GetCount() > 0) {
    ++depth;
    cur = static_cast<const TvxPDArray*>(cur)->GetItemRaw(0);
  }
  EXPECT_EQ(depth, TvxPDParser::kMaxNesting);
  ASSERT_TRUE(cur->IsError());
  EXPECT_TRUE(parser->GetObj()->IsEOF());

  std::string dicts;
  for (int i = 0; i < 5000; ++i) dicts += "<< /A ";
  EXPECT_TRUE(ParserOver(dicts)->GetObj()->IsDictionary());
}

TEST(Parser, DeepNestingAcrossChainedLengthsStaysBounded) {
  // Every object nests as deep as allowed and then names the next object as its /Length:
  // loading one loads the next, and so on, until the document stops answering.
  std::string file = "%PDF-1.4\n";
  const int kObjects = TvxPDBaseDoc::kMaxLoadDepth + 4;
  for (int n = 1; n <= kObjects; ++n) {
    file += std::to_string(n) + " 0 obj\n";
    for (int i = 1; i < TvxPDParser::kMaxNesting; ++i) file += "[";
    file += "<< /Length " + std::to_string(n + 1) + " 0 R >> stream\nxx\nendstream\nendobj\n";
  }
  file += std::to_string(kObjects + 1) + " 0 obj\n2\nendobj\n";
  TestDoc doc(file);
  EXPECT_NE(doc.GetObject(1), nullptr);
  EXPECT_LE(doc.loads, TvxPDBaseDoc::kMaxLoadDepth);
}

TEST(Parser, InlineImageDataIsLeftForTheInterpreter) {
  const std::string text = std::string("q BI /W 1 /H 1 ID ") + '\0' + "\xff" + "EI\nQ 5";
  auto parser = ParserOver(text);
  std::string seen;
  for (;;) {
    const PDObjectPtr o = parser->GetObj();
    seen += Describe(o.get()) + " ";
    if (o->EqualsCommand("ID")) break;
  }
  EXPECT_EQ(seen, "cmd:q cmd:BI /W 1 /H 1 cmd:ID ");
  // The interpreter reads the data and the end keyword straight from the stream.
  std::string data;
  while (data.size() < 2 || data.substr(data.size() - 2) != "EI") {
    const int c = parser->GetStream()->GetChar();
    ASSERT_GE(c, 0);
    data.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(data, std::string("\0\xff"
                              "EI",
                              4));
  EXPECT_EQ(Describe(parser->GetObj().get()), "cmd:Q");
  EXPECT_EQ(Describe(parser->GetObj().get()), "5");
}

TEST(Parser, DuplicateKeysAndResolvedLengths) {
  TestDoc doc;
  doc.Put(7, std::make_unique<TvxPDInteger>(42));
  PDObjectPtr o = ParserOver("<< /A 1 /L 7 0 R /A 2 >>", &doc)->GetObj();
  auto& d = static_cast<TvxPDDictionary&>(*o);
  EXPECT_EQ(Describe(d.GetValue("A")), "2");  // the one added last wins
  EXPECT_EQ(Describe(d.GetValue("L")), "42");
  EXPECT_EQ(Describe(d.GetValueRaw("L")), "7 0 R");
  EXPECT_EQ(d.GetDocument(), &doc);
}

std::string ReadData(TvxPDStream& s) {
  s.Reset();
  std::string out;
  for (int c; (c = s.GetChar()) >= 0;) out.push_back(static_cast<char>(c));
  return out;
}

class StreamObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/model/streams.pdf");
    ASSERT_FALSE(file_.empty());
    doc_ = std::make_unique<TestDoc>(file_);
  }
  // The data of stream object `num` as read through its chain.
  std::string Data(int num) {
    TvxPDBaseObject* o = doc_->GetObject(num);
    if (!o || !o->IsStream()) return "<no stream>";
    return ReadData(static_cast<TvxPDStream&>(*o));
  }
  // Where stream `num`'s data starts.
  size_t DataStart(int num) {
    const size_t obj = file_.find("\n" + std::to_string(num) + " 0 obj");
    return file_.find("stream\r\n", obj) + 8;
  }
  std::string file_;
  std::unique_ptr<TestDoc> doc_;
};

TEST_F(StreamObjects, LengthCases) {
  EXPECT_EQ(Data(1), "0123456789");  // exact
  EXPECT_EQ(Data(4), "0123456789");  // indirect
  // Short: the window covers Length + 5000 bytes, cut at the end of the file.
  EXPECT_EQ(Data(2), file_.substr(DataStart(2)));
  // Long: data start + Length falls inside "endstream", so it is recovered the same way.
  EXPECT_EQ(Data(3), file_.substr(DataStart(3)));
  // Negative: never before the data; recovered like a short length.
  EXPECT_EQ(Data(7), file_.substr(DataStart(7)));
  // Not an integer, or a reference back to the object being read: no stream object.
  EXPECT_EQ(doc_->GetObject(8), nullptr);
  EXPECT_EQ(doc_->GetObject(6), nullptr);
  EXPECT_EQ(doc_->GetObject(10), nullptr);
  EXPECT_FALSE(doc_->IsLoading(6));
  // Missing: the data run to the end of line before endstream.
  EXPECT_EQ(Data(12), "0123456789");
}

TEST_F(StreamObjects, ParsingGoesOnAfterTheData) {
  // A short /Length: the tokens found at data start + Length stay current.
  auto window = MakeRef<TvxMemoryStream>(std::make_shared<TMemoryStream>(file_), 0,
                                         static_cast<int64_t>(file_.size()), true);
  TvxPDParser parser(doc_.get(), std::make_unique<TvxPDLexer>(std::move(window)), true);
  std::string seen;
  for (int i = 0; i < 14; ++i) seen += Describe(parser.GetObj().get()) + " ";
  EXPECT_EQ(seen,
            "1 0 cmd:obj stream<<Length:10>> cmd:endobj 2 0 cmd:obj stream<<Length:8>> 89 cmd:AB "
            "cmd:endstream cmd:endobj 3 ");
}

TEST_F(StreamObjects, FilteredDataIsDecoded) {
  TvxPDBaseObject* o = doc_->GetObject(9);
  ASSERT_TRUE(o && o->IsStream());
  EXPECT_EQ(static_cast<TvxPDStream&>(*o).GetStream()->GetKind(), skFlate);
  std::string want;
  for (int i = 0; i < 4; ++i) want += "Hello, Flate!";
  EXPECT_EQ(Data(9), want);
}

TEST(Parser, EncryptedStringsAndStreams) {
  TestDoc doc;
  doc.encrypted = true;
  const uint8_t k = TestDoc::Key(3);
  std::string cipher = "FEFF";
  for (char& c : cipher) c = static_cast<char>(c ^ k);
  const std::string hex = StringToHex(cipher);
  const std::string text = "[(" + cipher + ") <" + hex + ">]";
  PDObjectPtr o = ParserOver(text, &doc)->GetObj("Crpt", 3, 0);
  // Both decrypt to the same bytes; the hex digits are plain pairs, not "FEFF" text.
  EXPECT_EQ(Describe(o.get()), "[(FEFF) (FEFF)]");
  // Without a file key (inside an object stream) strings stay as they are.
  o = ParserOver("<48>", &doc)->GetObj("", 3, 0);
  EXPECT_EQ(Describe(o.get()), "<48>");
  doc.encrypted = false;
  o = ParserOver("<48>", &doc)->GetObj("Crpt", 3, 0);
  EXPECT_EQ(Describe(o.get()), "<48>");
}

TEST(Parser, EncryptedStreamDataGoesThroughTheDocument) {
  TestDoc doc;
  doc.encrypted = true;
  std::string data = "secret";
  for (char& c : data) c = static_cast<char>(c ^ TestDoc::Key(12));
  const std::string text = "<< /Length 6 >> stream\n" + data + "\nendstream";
  PDObjectPtr o = ParserOver(text, &doc, true)->GetObj("Crpt", 12, 0);
  ASSERT_TRUE(o->IsStream());
  EXPECT_EQ(ReadData(static_cast<TvxPDStream&>(*o)), "secret");
}

}  // namespace
}  // namespace vx
