/*
 * Tests TvxPDLexer one token at a time. Each input is read from memory, Describe turns every token
 * GetObj returns into short text, and the tokens joined by "|" are compared with an expected
 * string. Further tests cover the 127-byte cap on names and words, line skipping with positions,
 * and a damage test. That test requires random or truncated input to reach EOF within one token
 * per byte plus one.
 */
#include "engine/model/lexer.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/base/memory_stream.h"
#include "engine/base/utils.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// Kinds are tested in this order, and a kind not listed gives "?". Reals go through FloatToPDFStr,
// so "-.5" shows as "-0.5".
std::string Describe(const TvxPDBaseObject& o) {
  if (o.IsInteger()) return "int:" + std::to_string(static_cast<const TvxPDInteger&>(o).GetValue());
  if (o.IsReal()) return "real:" + FloatToPDFStr(static_cast<const TvxPDReal&>(o).GetValue());
  if (o.IsCommand()) return "cmd:" + static_cast<const TvxPDCommand&>(o).GetValue();
  if (o.IsName()) return "name:" + static_cast<const TvxPDName&>(o).GetValue();
  if (o.IsBoolean()) return static_cast<const TvxPDBoolean&>(o).GetValue() ? "true" : "false";
  if (o.IsNull()) return "null";
  if (o.IsError()) return "error";
  if (o.IsEOF()) return "eof";
  if (o.IsString()) {
    const auto& s = static_cast<const TvxPDString&>(o);
    return (s.IsHex() ? "hex:" : "str:") + s.GetValue();
  }
  return "?";
}

// Every token up to and including the end of data, joined by "|".
std::string Tokens(const std::string& input) {
  TvxPDLexer lexer(TvxMemoryStream::FromBytes(Bytes(input.begin(), input.end())));
  std::string out;
  // The cap of 1000 ends the loop if EOF never arrives.
  for (int i = 0; i < 1000; ++i) {
    const PDObjectPtr t = lexer.GetObj();
    out += (out.empty() ? "" : "|") + Describe(*t);
    if (t->IsEOF()) break;
  }
  return out;
}

TEST(Lexer, TokenTable) {
  struct Case {
    std::string input;
    std::string tokens;
  } cases[] = {
      {"abc%comment\rdef", "cmd:abc|cmd:def|eof"},
      {"abc %comment at the end", "cmd:abc|eof"},
      {"12 -12 -.5 .5 4. 1.2-3", "int:12|int:-12|real:-0.5|real:0.5|real:4|real:1.23|eof"},
      {"+5 - --5", "cmd:+5|int:0|int:0|int:-5|eof"},
      {"4294967295 4294967296 2147483648 -4294967295", "int:0|int:0|int:-2147483648|int:1|eof"},
      {"99999999999999999999999", "int:-159383553|eof"},  // 64-bit wrap-around, low 32 bits
      {"-1.5 0.000001", "real:-1.5|real:0.000001|eof"},
      {"(a(b)c)(a\\)b)(\\101)(\\0053)(a\\\nb)(x\\\r\ny)",
       "str:a(b)c|str:a)b|str:A|str:\0053|str:ab|str:xy|eof"},
      {"(\\n\\r\\t\\b\\f\\q\\\\)",
       "str:\n\r\t\b\f"
       "q\\|eof"},
      {"(\\777)(open", "str:\xff|str:open|eof"},
      {"(end\\", "str:end|eof"},
      {"<48 65 6C> <<>>[]", "hex:48656C|cmd:<<|cmd:>>|cmd:[|cmd:]|eof"},
      {"<4x\n8", "hex:4x8|eof"},
      {">a", "error|cmd:a|eof"},
      {"{}", "error|error|eof"},
      {"/Name /A#20B / /x", "name:Name|name:A B|name:|name:x|eof"},
      {"true false null True", "true|false|null|cmd:True|eof"},
      {")x", "cmd:)x|eof"},
      {"a\x80\xff/b", "cmd:a\x80\xff|name:b|eof"},
      {"", "eof"},
  };
  // Among the cases: "1.2-3" reads as one real 1.23, integers wrap to 32 bits (4294967296 gives
  // 0), an octal escape above 255 keeps its low byte, and a hex string keeps non-hex characters.
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.input), c.tokens) << c.input;
}

TEST(Lexer, LongTokensKeep127Bytes) {
  const std::string name(130, 'n');
  // Each cut at 127 bytes loses one byte: 130 bytes give 127 plus 2, and 300 give 127, 127 and 44,
  // which adds up to 298.
  EXPECT_EQ(Tokens("/" + name), "name:" + std::string(127, 'n') + "|cmd:nn|eof");
  const std::string word(300, 'w');
  EXPECT_EQ(Tokens(word), "cmd:" + std::string(127, 'w') + "|cmd:" + std::string(127, 'w') +
                              "|cmd:" + std::string(44, 'w') + "|eof");
  // Strings have no length limit.
  const std::string text(1000, 's');
  EXPECT_EQ(Tokens("(" + text + ")<" + text + ">"), "str:" + text + "|hex:" + text + "|eof");
}

TEST(Lexer, LineSkippingAndPositions) {
  TvxPDLexer lexer(TvxMemoryStream::FromBytes(Bytes{'s', '\r', '\n', 'X', '\r', 'Y', '\n', 'Z'}));
  // The input is s CR LF X CR Y LF Z. Skipping passes CR LF as one line end, which leaves the
  // position at 3, on X; GetChar then reads X and moves on.
  lexer.SkipToNextLine();
  EXPECT_EQ(lexer.GetPos(), 3);
  EXPECT_EQ(lexer.GetChar(), 'X');
  // From the CR at position 4, a lone CR also ends a line, and LookChar peeks at Y without moving.
  lexer.SkipToNextLine();
  EXPECT_EQ(lexer.LookChar(), 'Y');
  lexer.SetPos(7);
  EXPECT_EQ(Describe(*lexer.GetObj()), "cmd:Z");
  lexer.SkipToNextLine();  // at the end: stops there
  EXPECT_EQ(lexer.GetChar(), -1);
}

// Damaged input never crashes and every token but the end of data consumes a byte.
size_t CountTokens(const Bytes& input) {
  // The count includes the EOF token. The loop also stops once n passes size + 1, so a lexer that
  // never reaches EOF still ends here and fails the caller's check.
  TvxPDLexer lexer(TvxMemoryStream::FromBytes(input));
  size_t n = 0;
  for (;;) {
    ++n;
    if (lexer.GetObj()->IsEOF() || n > input.size() + 1) return n;
  }
}

TEST(Lexer, DamagedInputYieldsAtMostLengthPlusOneTokens) {
  // The fixed seed makes the 200 random inputs the same on every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes input(rng() % 400);
    for (auto& b : input) b = static_cast<uint8_t>(rng());
    EXPECT_LE(CountTokens(input), input.size() + 1);
  }
  const std::string text =
      vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/model/content.bin");
  const Bytes content(text.begin(), text.end());
  ASSERT_GT(content.size(), 100u);
  // Every prefix, from empty to the whole file, cuts a real content stream at each possible byte.
  for (size_t len = 0; len <= content.size(); ++len) {
    const Bytes prefix(content.begin(), content.begin() + static_cast<ptrdiff_t>(len));
    ASSERT_LE(CountTokens(prefix), len + 1) << len;
  }
}

}  // namespace
}  // namespace vx
