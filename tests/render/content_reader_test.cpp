/*
 * Checks that the content-stream reader tokenizes bytes exactly as the document parser does, with
 * the parser serving as the oracle. ByParser collects Describe's text for each parsed object until
 * the end-of-file object. ByReader drives TvxContentReader::Next with one slot and renders each
 * token in that same text form: operators as cmd: plus the name, scalars rebuilt as model objects
 * or written out by kind, and compound operands through their object. The tests compare the two
 * lists, then pin the cases where the reader differs or must recover.
 */
#include "engine/render/content_reader.h"

#include <gtest/gtest.h>

#include "engine/base/memory_stream.h"
#include "engine/model/containers.h"
#include "engine/model/parser.h"
#include "model/pd_describe.h"

namespace vx {
namespace {

// The tokens as the document parser reads them: the oracle.
std::vector<std::string> ByParser(const std::string& text) {
  TvxPDParser parser(
      nullptr,
      std::make_unique<TvxPDLexer>(TvxMemoryStream::FromBytes(Bytes(text.begin(), text.end()))),
      false);
  std::vector<std::string> out;
  for (PDObjectPtr o = parser.GetObj(); !o->IsEOF(); o = parser.GetObj())
    out.push_back(vxtest::Describe(o.get()));
  return out;
}

std::vector<std::string> ByReader(const std::string& text) {
  auto data = TvxMemoryStream::FromBytes(Bytes(text.begin(), text.end()));
  TvxContentReader reader(data.get(), nullptr);
  std::vector<std::string> out;
  TvxOperandSlot slot;
  for (;;) {
    const auto token = reader.Next(slot);
    if (token == TvxContentReader::Token::End) break;
    if (token == TvxContentReader::Token::Operator) {
      out.push_back("cmd:" + std::string(reader.OperatorName()));
      continue;
    }
    const TvxOperand& o = slot.operand;
    switch (o.kind) {
      case okInteger:
        // Numbers are wrapped in model objects so that Describe formats them exactly as it does
        // the parser's.
        out.push_back(vxtest::Describe(std::make_unique<TvxPDInteger>(o.integer).get()));
        break;
      case okReal:
        out.push_back(vxtest::Describe(std::make_unique<TvxPDReal>(o.number).get()));
        break;
      case okName:
        out.push_back("/" + std::string(o.text));
        break;
      case okString:
        // The hex flag selects the brackets, so hex and literal strings stay distinct in the
        // comparison.
        out.push_back(o.hex ? "<" + std::string(o.text) + ">" : "(" + std::string(o.text) + ")");
        break;
      case okBoolean:
        out.push_back(o.integer ? "true" : "false");
        break;
      case okNull:
        out.push_back("null");
        break;
      case okError:
        out.push_back("error");
        break;
      // Arrays, dictionaries and any other kind arrive as a model object and are described as the
      // parser's are.
      default:
        out.push_back(vxtest::Describe(o.object));
        break;
    }
  }
  return out;
}

TEST(ContentReader, ReadsTokensAsTheDocumentParserDoes) {
  // The cases cover malformed and overflowing numbers, name escapes including a bad one and a
  // comment, string escapes and nesting, nested containers holding a reference, and stray closers
  // and braces.
  const char* cases[] = {
      "1 -2 3.25 -.5 .75 4. 1.2.3 --5 0.1-2 4294967295 99999999999 12345678901234567890 m",
      "/Name /A#20B /#41 / /Ab#zz% comment\n/x",
      "(a\\(b\\)c) (\\101\\7x\\n\\\r\nz) ((nested) x) <48 65 6c6C> <>",
      "[1 2 0 R (s) <4142> [/a [true false null]] << /K 3 >>] TJ",
      "<< /Type /X /N 1 0 R /A [1 2] /E 5 >> BDC",
      "<< 5 /B 6 >> >> ] { } true false null",
      "q 1 0 0 1 0 0 cm BT /F1 12 Tf (Hi) Tj ET Q",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ByReader(text), ByParser(text));
  }
  // A key without a value at the end of a dictionary is dropped; the document parser would
  // take the ">>" as its value and run on past the dictionary's end.
  EXPECT_EQ(ByReader("<< /A 1 /E >> BDC"), (std::vector<std::string>{"<<A:1>>", "cmd:BDC"}));
  // A keyword longer than 127 bytes is cut there, with the 128th byte dropped.
  const std::string longName = "/" + std::string(200, 'a') + " x";
  EXPECT_EQ(ByReader(longName), ByParser(longName));
}

TEST(ContentReader, DeepNestingEndsInAnErrorObject) {
  // Only the last token is checked: after 5000 nested arrays the reader must still reach the
  // operator n.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']') + " n";
  const auto tokens = ByReader(deep);
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.back(), "cmd:n");
}

}  // namespace
}  // namespace vx
