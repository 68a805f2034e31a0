// Builds a one-page file around a font made from the input and renders the page into a bitmap
// in memory, so the input goes through font construction, DecodeChar on the shown string and
// the outline processor (FreeType on the embedded program).
//
// Input: uint8 kind (modulo the kinds below), uint8 L (its low six bits the string's length: a
// longer string would draw the same glyphs again), L bytes of the shown string, then the font
// program (the rest). Each kind names the program with its own dictionary entry: a Type 1
// font (/FontFile), a TrueType font (/FontFile2), a compact Type 1 font (/FontFile3 /Type1C),
// a simple OpenType font (/FontFile3 /OpenType), and composite fonts over a TrueType program
// (Identity-H) and over a compact CID program (vertical Identity-V with /W2, /CIDFontType0C).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/component/pdf_document.h"
#include "fuzz_support.h"

namespace {

struct Kind {
  const char* font;      // the font dictionary, %d for the descriptor's object number
  const char* fileKey;   // the descriptor's entry naming the program
  const char* fileDict;  // the program stream's own entries
};

const Kind kKinds[] = {
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /FirstChar 32 /LastChar 40 "
     "/Widths [250 300 350 400 450 500 550 600 650] /Encoding /WinAnsiEncoding "
     "/FontDescriptor %d 0 R >>",
     "/FontFile", "/Length1 0 /Length2 0 /Length3 0"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 0 /LastChar 2 "
     "/Widths [500 600 700] /Encoding << /Differences [65 /A /B /space] >> "
     "/FontDescriptor %d 0 R >>",
     "/FontFile2", ""},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /FontDescriptor %d 0 R >>", "/FontFile3",
     "/Subtype /Type1C"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /MacRomanEncoding "
     "/FontDescriptor %d 0 R >>",
     "/FontFile3", "/Subtype /OpenType"},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts "
     "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDToGIDMap /Identity "
     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
     "/W [1 [500 600] 3 10 700] /FontDescriptor %d 0 R >>] >>",
     "/FontFile2", ""},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-V /DescendantFonts "
     "[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F "
     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
     "/W2 [1 [-1000 500 880]] /DW2 [880 -1000] /FontDescriptor %d 0 R >>] >>",
     "/FontFile3", "/Subtype /CIDFontType0C"},
};

// The shown string as a literal string with every byte escaped.
std::string Literal(const vx::Bytes& text) {
  std::string out = "(";
  char octal[8];
  for (uint8_t c : text) {
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    out += octal;
  }
  return out + ")";
}

std::string Document(const Kind& kind, const vx::Bytes& text, const vx::Bytes& program) {
  char font[1024];
  std::snprintf(font, sizeof font, kind.font, 6);
  const std::string shown = Literal(text);
  const std::string content = "BT /F 24 Tf 5 40 Td " + shown + " Tj 0 -20 Td 2 Tr [" + shown +
                              " -300 " + shown + "] TJ 7 Tr " + shown + " ' ET";
  const std::string objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 60] "
      "/Resources << /Font << /F 5 0 R >> >> /Contents 4 0 R >>",
      vxfuzz::StreamObject(content, ""),
      font,
      std::string("<< /Type /FontDescriptor /FontName /F /Flags 4 /FontBBox [0 -200 1000 900] "
                  "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 ") +
          kind.fileKey + " 7 0 R >>",
      vxfuzz::StreamObject(std::string(program.begin(), program.end()), kind.fileDict),
  };
  return vxfuzz::PdfFile(objs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{4} << 20)) return 0;
  vxfuzz::InputReader input(data, size);
  const Kind& kind = kKinds[input.U8() % (sizeof kKinds / sizeof kKinds[0])];
  const vx::Bytes text = input.Take(input.U8() & 63);
  const std::string file = Document(kind, text, input.Rest());
  vx::TMemoryStream stream(vx::Bytes(file.begin(), file.end()));
  vx::TvxPDFDocument pdf;
  pdf.OnPassword = [](vx::TvxCustomPDFDocument*, std::string&, bool& cont, int) { cont = false; };
  try {
    if (!pdf.LoadFromStream(stream) || pdf.PageCount() != 1) __builtin_trap();
    if (!pdf.RenderToBitmap(1, 72, 72, 0)) __builtin_trap();
  } catch (const vx::Exception&) {
    // An engine exception that reaches the caller is an answer.
  }
  return 0;
}
