// The /ToUnicode maps of real fonts, read by the CMap parser, give the text that poppler's
// pdftotext extracts from the same pages.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/fonts/cmap.h"
#include "engine/fonts/cmap_parser.h"
#include "engine/fonts/stream_data.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/lexer.h"
#include "engine/model/page_tree.h"
#include "engine/model/parser.h"
#include "engine/model/typed_access.h"
#include "engine/render/resource.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// Writes one code point as UTF-8 in one to four bytes, picked by its range; e.g. U+4E2D is below
// 0x10000, so it gives three bytes: 0xE4, then 0x80|(0x4E2D>>6&0x3F)=0xB8, then 0x80|0x2D=0xAD.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Drops every byte that isspace accepts, so the comparison ignores pdftotext's blanks and line
// breaks; the cast to unsigned char keeps isspace defined for UTF-8 bytes at or above 0x80.
std::string WithoutWhiteSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// Each font of the page's resources: its /ToUnicode map and its code length (two bytes for
// the Identity-H composite fonts these files use).
struct FontMap {
  // Stays null when the font has no readable /ToUnicode stream; show then adds nothing for that
  // font's strings.
  std::unique_ptr<TvxPDCMapParser> toUnicode;
  int codeBytes = 1;
};

// The text that the page's content stream shows, through each font's /ToUnicode map.
std::string ShownText(TvxPDPage& page) {
  // Stays null when the page has no resources or no /Font dictionary; every Tf is then ignored and
  // the page gives no text.
  TvxPDDictionary* fonts = nullptr;
  if (TvxPDResource* res = page.GetResources())
    fonts = AsDictionary(res->GetObject() ? res->GetObject()->GetValue("Font") : nullptr);
  // Each font is keyed by its resource name and loaded at its first Tf; pointers into a std::map
  // stay valid when later names are inserted, and current relies on that.
  std::map<std::string, FontMap> maps;
  FontMap* current = nullptr;

  std::string text;
  auto show = [&](const TvxPDString* s) {
    if (!s || !current || !current->toUnicode) return;
    const std::string bytes = s->GetText();
    // Only whole codes are read; e.g. with two-byte codes the bytes 00 2A 00 give the single code
    // 0x002A, and the trailing byte is dropped.
    for (size_t i = 0; i + current->codeBytes <= bytes.size(); i += current->codeBytes) {
      int32_t code = static_cast<uint8_t>(bytes[i]);
      if (current->codeBytes == 2) code = code << 8 | static_cast<uint8_t>(bytes[i + 1]);
      // A code with no mapping gives a result that is not positive, and that code adds no text.
      const int32_t u = current->toUnicode->MapCode(code);
      // pdftotext writes the typographic spaces (U+2000..U+200B) as blanks.
      if (u > 0 && !(u >= 0x2000 && u <= 0x200B)) AppendUtf8(text, static_cast<uint32_t>(u));
    }
  };

  // /Contents may be a single stream or an array of streams; in any other form the page shows
  // nothing.
  std::vector<TvxPDStream*> contents;
  TvxPDBaseObject* c = page.GetObject()->GetValue("Contents");
  if (TvxPDStream* s = AsStream(c)) contents.push_back(s);
  if (const TvxPDArray* a = AsArray(c))
    for (int32_t i = 0; i < a->GetCount(); ++i)
      if (TvxPDStream* s = AsStream(a->GetItem(i))) contents.push_back(s);
  for (TvxPDStream* stream : contents) {
    // A stream whose data cannot be read within 64 MiB is skipped, and the other streams still
    // count.
    std::optional<Bytes> data = ReadStreamData(stream, int64_t{64} << 20);
    if (!data) continue;
    TvxPDParser parser(nullptr, std::make_unique<TvxPDLexer>(TvxMemoryStream::FromBytes(*data)),
                       false);
    std::vector<PDObjectPtr> operands;
    for (;;) {
      PDObjectPtr o = parser.GetObj();
      // A parse error ends this stream but keeps the text gathered so far.
      if (o->IsEOF() || o->IsError()) break;
      if (!o->IsCommand()) {
        operands.push_back(std::move(o));
        continue;
      }
      const std::string& op = static_cast<TvxPDCommand*>(o.get())->GetValue();
      // Tf takes a font name and a size; only the name is used here.
      if (op == "Tf" && operands.size() >= 2 && AsName(operands[0].get()) && fonts) {
        const std::string name = AsName(operands[0].get())->GetValue();
        // try_emplace caches a font even when it is absent or has no map, so a later Tf for it
        // finds the entry and does not look it up again.
        auto [it, added] = maps.try_emplace(name);
        if (added) {
          TvxPDDictionary* font = AsDictionary(fonts->GetValue(name));
          if (font) {
            it->second.codeBytes = NameOr(font, "Subtype", "") == "Type0" ? 2 : 1;
            // The map stream is read with a 16 MiB limit; if it cannot be read, the font keeps a
            // null map.
            if (auto bytes = ReadStreamData(AsStream(font->GetValue("ToUnicode")), 1 << 24))
              it->second.toUnicode = std::make_unique<TvxPDCMapParser>(TvxPDCMapParser::FromText(
                  std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
          }
        }
        current = &it->second;
      } else if ((op == "Tj" || op == "'") && !operands.empty()) {
        show(AsString(operands.back().get()));
      } else if (op == "\"" && !operands.empty()) {
        show(AsString(operands.back().get()));
      } else if (op == "TJ" && !operands.empty()) {
        // Numbers in a TJ array only move the text position; show skips every item that is not a
        // string.
        if (const TvxPDArray* a = AsArray(operands.back().get()))
          for (int32_t i = 0; i < a->GetCount(); ++i) show(AsString(a->GetItem(i)));
      }
      // Operands are cleared after every operator, handled or not, so they never carry over to the
      // next one.
      operands.clear();
    }
  }
  return text;
}

TEST(ToUnicodeText, MatchesPdftotext) {
  if (!vxtest::HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  std::vector<std::string> files = {
      std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/cid/identity_truetype.pdf",
      std::string(RASTRIX_TEST_DATA_DIR) + "/fonts/cid/identity_cff.pdf",
  };
  // The CJK file from the corpus is tested only when the corpus is present.
  const std::string cjk = std::string(RASTRIX_CORPUS_DIR) + "/pdf/issue19360.pdf";
  if (std::filesystem::exists(cjk)) files.push_back(cjk);
  for (const std::string& file : files) {
    auto doc = std::make_unique<TvxPDDocument>();
    doc->Load(std::make_shared<TFileStream>(file, TFileStream::Mode::Read));
    ASSERT_EQ(doc->GetPageCount(), 1) << file;
    std::string expected;
    // The output file "-" makes pdftotext write to standard output, which RunCommand captures as
    // the expected text.
    ASSERT_EQ(vxtest::RunCommand("pdftotext -enc UTF-8 '" + file + "' -", &expected), 0);
    const std::string shown = ShownText(*doc->GetPage(1));
    // The minimum length stops the test from passing when both sides are empty.
    EXPECT_GT(shown.size(), 20u) << file;
    EXPECT_EQ(WithoutWhiteSpace(shown), WithoutWhiteSpace(expected)) << file;
  }
}

}  // namespace
}  // namespace vx
