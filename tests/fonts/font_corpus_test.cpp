// The fonts of the real-world corpus against poppler's pdffonts: for every font it lists, the
// font made from the same object has the same kind, embedded state and /ToUnicode presence,
// but for the differences listed below. Skips without the corpus or pdffonts.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/fonts/font.h"
#include "engine/model/base_doc.h"
#include "engine/model/typed_access.h"
#include "support/corpus.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// pdffonts' name of each font kind.
const char* const kKindNames[] = {"",
                                  "Type 1",
                                  "Type 1C",
                                  "Type 1C (OT)",
                                  "Type 3",
                                  "TrueType",
                                  "TrueType (OT)",
                                  "CID Type 0",
                                  "CID Type 0C",
                                  "CID Type 0C (OT)",
                                  "CID TrueType",
                                  "CID TrueType (OT)"};

// Fonts where this engine rightly differs from pdffonts, by file and object, with the reason.
const std::map<std::pair<std::string, int>, std::string> kKnownDifferences = {
    {{"issue11740_reduced.pdf", 8},
     "a Type0 font that pdffonts lists by its descendant's program (Type 1); composite fonts are "
     "made by the CID font"},
    {{"issue4668.pdf", 89},
     "a TrueType dictionary whose /FontFile3 says Type1C: the descriptor decides the kind; "
     "pdffonts warns of the mismatch and keeps TrueType"},
    {{"issue7598.pdf", 7},
     "a /FontFile3 /Type1C holding an OpenType file: pdffonts looks into the program, this "
     "engine goes by the dictionaries"},
};

struct Row {
  std::string type;
  bool emb = false, uni = false;
  int objNum = 0;
};

// The rows of pdffonts' table, cut by the widths of its dashed line.
std::vector<Row> PdfFonts(const std::string& path, const std::string& password) {
  std::vector<std::string> command = {"pdffonts"};
  if (!password.empty()) command.insert(command.end(), {"-upw", password});
  command.push_back(path);
  std::string out;
  if (vxtest::RunProgram(command, &out) != 0) return {};
  std::istringstream in(out);
  std::string line, dashes;
  std::getline(in, line);
  std::getline(in, dashes);
  std::vector<size_t> starts = {0};
  for (size_t i = 1; i < dashes.size(); ++i)
    if (dashes[i - 1] == ' ' && dashes[i] == '-') starts.push_back(i);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    if (starts.size() != 7 || line.size() < starts[6]) continue;
    auto cell = [&](size_t k) {
      std::string s = line.substr(
          starts[k], k + 1 < starts.size() ? starts[k + 1] - starts[k] : std::string::npos);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(0, 1);
      return s;
    };
    Row r;
    r.type = cell(1);
    r.emb = cell(3) == "yes";
    r.uni = cell(5) == "yes";
    r.objNum = std::atoi(cell(6).c_str());
    rows.push_back(r);
  }
  return rows;
}

TEST(FontCorpus, KindsEmbeddingAndToUnicodeAgreeWithPdffonts) {
  if (!vxtest::HaveTool("pdffonts")) GTEST_SKIP() << "no pdffonts";
  int fonts = 0, composite = 0, agreeing = 0, known = 0;
  const bool present = vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file,
                                                     TvxPDFDocument&) {
    const vxtest::Json& e = file.expected;
    if (!e["opens"].boolean || e["encryption"].text == "aes" || e["encryption"].text == "unknown")
      return;
    const std::string& name = file.name;
    const std::string password = e.Has("password") ? e["password"].text : "";
    const std::string path = file.path.string();
    const std::vector<Row> rows = PdfFonts(path, password);
    if (rows.empty()) return;
    TvxPDBaseDoc doc;
    try {
      doc.Open(std::make_shared<TMemoryStream>(vxtest::ReadFile(path)), password);
    } catch (const EScrivlet&) {
      return;  // refused by the reader (see the document corpus test)
    }
    for (const Row& r : rows) {
      if (r.type.rfind("CID", 0) == 0) {
        ++composite;  // composite fonts are made by the CID font
        continue;
      }
      // A font dictionary written inside a resource dictionary has no object number to find
      // it by.
      if (r.objNum == 0) continue;
      if (kKnownDifferences.count({name, r.objNum})) {
        ++known;
        continue;
      }
      ++fonts;
      const auto font =
          TvxPDFont::CreateFont(nullptr, nullptr, "F", DictionaryOf(doc.GetObject(r.objNum)));
      std::string what;
      if (!font) {
        what = "no font";
      } else {
        if (kKindNames[font->GetFontKind()] != r.type)
          what += std::string(" kind ") + kKindNames[font->GetFontKind()] + " / " + r.type;
        // pdffonts counts a Type 3 font's glyph procedures as embedded; a Type 3 font has no
        // font program to embed.
        const bool emb = r.emb && r.type != "Type 3";
        if (font->IsEmbedded() != emb)
          what += font->IsEmbedded() ? " embedded / no" : " not embedded / yes";
        if (font->HasToUnicode() != r.uni)
          what += font->HasToUnicode() ? " ToUnicode / no" : " no ToUnicode / yes";
      }
      if (what.empty()) {
        ++agreeing;
      } else {
        std::cout << name << " object " << r.objNum << ":" << what << "\n";
      }
    }
  });
  if (!present) GTEST_SKIP() << "no corpus";
  std::cout << fonts << " simple fonts, " << agreeing << " agree; " << known
            << " known differences; " << composite << " composite\n";
  EXPECT_GT(fonts, 300);
  EXPECT_EQ(known, static_cast<int>(kKnownDifferences.size()));
  EXPECT_EQ(agreeing, fonts);
}

}  // namespace
}  // namespace vx
