// Text operators and text showing against a device that records the text calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/fonts/font.h"
#include "engine/model/containers.h"
#include "engine/render/content_stream.h"
#include "engine/render/export_device.h"
#include "engine/render/state.h"
#include "render/trace_fixture.h"

namespace {

using namespace vx;

// Uses %g, so advances read as 2.75 or -14, with up to six significant digits and no trailing
// zeros.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Logs the text calls, one line each; DrawChar as "C code x y dx dy [name]".
class TextRecorder : public TvxPDExportDevice {
 public:
  // DrawPerCharacter makes each glyph reach DrawChar; with OmitType3Text, a Type 3 font's strings
  // still open and close but draw no glyph.
  TextRecorder() {
    MapCIDCodes = true;
    DrawPerCharacter = true;
    OmitType3Text = true;
  }
  std::vector<std::string> log;

  void UpdateFont(TvxPDState* s) override { log.push_back("UpdateFont " + Num(s->GetFontSize())); }
  void UpdateTextMatrix(TvxPDState*) override { log.push_back("UpdateTextMatrix"); }
  void UpdateTextPosition(TvxPDState* s) override {
    log.push_back("Pos " + Num(s->GetTextLineX()) + " " + Num(s->GetTextLineY()));
  }
  void UpdateTextShift(TvxPDState*, double n) override { log.push_back("Shift " + Num(n)); }
  void UpdateCharSpacing(TvxPDState* s) override {
    log.push_back("Tc " + Num(s->GetCharSpacing()));
  }
  void UpdateWordSpacing(TvxPDState* s) override {
    log.push_back("Tw " + Num(s->GetWordSpacing()));
  }
  void BeginTextShow(TvxPDState*) override { log.push_back("Begin"); }
  void EndTextShow(TvxPDState*) override { log.push_back("End"); }
  // Logs only the byte count of the string, so "[2" means two bytes were handed over for that
  // show.
  void BeginString(TvxPDState*, std::string_view b) override {
    log.push_back("[" + std::to_string(b.size()));
  }
  void EndString(TvxPDState*) override { log.push_back("]"); }
  void DrawChar(TvxPDState*, uint16_t code, double x, double y, double dx, double dy,
                std::string_view name) override {
    log.push_back("C " + std::to_string(code) + " " + Num(x) + " " + Num(y) + " " + Num(dx) + " " +
                  Num(dy) + (name.empty() ? "" : " " + std::string(name)));
  }
  void DrawString(TvxPDState* s, std::string_view b, double x, double y) override {
    log.push_back("S " + std::string(b) + " " + Num(x) + " " + Num(y));
  }
  void EndTextObject(TvxPDState*) override { log.push_back("ET"); }
};

// Simple fonts: one byte a code, width 0.25 for the space and 0.5 otherwise; byte 0xA0 is a
// non-breaking space that decodes to code 32. CID fonts: two bytes a code, width 1 both ways;
// the vertical one's glyphs hang from their vertical origin (0.5, 0.88).
// A "stalling" font claims no bytes.
class FakeFont : public TvxPDFont {
 public:
  enum Shape { Simple, Cid, VerticalCid, Stalling, CidMissingGlyph };
  FakeFont(Shape shape, TvxFontKind kind)
      : TvxPDFont(nullptr, nullptr, nullptr, "F1", "Fake", kind), shape_(shape) {}
  bool IsCIDFont() const override {
    return shape_ == Cid || shape_ == VerticalCid || shape_ == CidMissingGlyph;
  }
  bool IsVertical() const override { return shape_ == VerticalCid; }
  // A CID code takes two bytes, big-endian, unless one byte is left: bytes 0x12 0x34 give 4660.
  // The missing-glyph shape forces code 0. A simple font takes one byte, or none for the stalling
  // shape.
  bool DecodeChar(std::string_view text, size_t i, TvxDecodedChar& out) override {
    out = TvxDecodedChar{};
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (IsCIDFont()) {
      out.byteCount = i + 1 < text.size() ? 2 : 1;
      out.code = out.byteCount == 2 ? (b << 8 | static_cast<uint8_t>(text[i + 1])) : b;
      if (shape_ == CidMissingGlyph) out.code = 0;
      out.width = out.verticalWidth = 1;
      if (shape_ == VerticalCid) {
        out.verticalOriginX = 0.5;
        out.verticalOriginY = 0.88;
      }
      return true;
    }
    out.byteCount = shape_ == Stalling ? 0 : 1;
    out.code = b == 0xA0 ? 32 : b;
    out.width = out.code == 32 ? 0.25 : 0.5;
    return true;
  }

 private:
  Shape shape_;
};

// Runs the content streams one after another on one state, as a page's contents do.
std::vector<std::string> RunStreams(const std::vector<std::string>& streams, TvxPDFont* font,
                                    double size, TextRecorder& device) {
  // One state passes through every stream. It is handed in before DisplayPage and taken back
  // after, and the font-changed flag is carried over in the same way, so each stream starts where
  // the previous one left off.
  auto state = TvxPDState::Create(0, 72, 72, nullptr);
  state->SetFont(font);
  state->SetFontSize(size);
  bool fontChanged = false;
  for (const auto& text : streams) {
    TvxPDStream stream(TvxMemoryStream::FromBytes(Bytes(text.begin(), text.end())),
                       std::make_unique<TvxPDDictionary>());
    TvxPDContentStream cs(nullptr, nullptr, &stream);
    cs.SetState(std::move(state));
    cs.SetFontChanged(fontChanged);
    cs.DisplayPage(&device, 1, 72, 72, 0, nullptr, nullptr);
    state = cs.TakeState();
    fontChanged = cs.IsFontChanged();
  }
  return device.log;
}

// Joins with "; ", so an empty log gives an empty string.
std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

// Traced for Tc 1, Tw 2, Tz 50 at size 10: the space advances (0.25 × 10 + 1 + 2) × 0.5 = 2.75,
// and "A" advances (0.5 × 10 + 1) × 0.5 = 3.
TEST(TextOperators, RecordedCalls) {
  struct Case {
    const char* what;
    FakeFont::Shape shape;
    bool hasFont;
    // At size -12 under Tz 50, "A" steps 0.5 × -12 × 0.5 = -3; the TJ number 500 then moves the
    // second "A" a further 6 back, to -9.
    double size;
    // The streams run in turn on one state: after the invalid digit ends the first stream, the
    // second stream draws "C" at x 5, the point left by "A".
    std::vector<std::string> streams;
    // Null marks the Type 3 case, which is checked against the fixed "Begin; [2; ]; End" instead.
    const char* expected;
  };
  // Odd hex <ABCDE> gives AB = 171, CD = 205 and a lone E = 14. CID hex <12 3456> skips the blank:
  // 1234 = 4660, and 56 is read as 0056 = 86. Each code is a string of its own.
  const Case cases[] = {
      {"Tj before any font shows nothing",
       FakeFont::Simple,
       false,
       10,
       {"BT (A) Tj [(A) 5] TJ (A) ' 1 2 (A) \" ET"},
       "UpdateTextMatrix; Pos 0 0; ET"},
      {"advances with Tc, Tw and Tz",
       FakeFont::Simple,
       true,
       10,
       {"BT 1 Tc 2 Tw 50 Tz ( A) Tj ET"},
       "UpdateTextMatrix; Pos 0 0; Tc 1; Tw 2; UpdateFont 10; Begin; [2; C 32 0 0 2.75 0; "
       "C 65 2.75 0 3 0; ]; End; ET"},
      {"TJ numbers at a negative size, without the horizontal scaling",
       FakeFont::Simple,
       true,
       -12,
       {"50 Tz [(A) 500 (A) /X] TJ"},
       "UpdateFont -12; Begin; [1; C 65 0 0 -3 0; ]; Shift 500; [1; C 65 -9 0 -3 0; ]; End"},
      {"odd hex string: the last digit alone",
       FakeFont::Simple,
       true,
       10,
       {"<ABCDE> Tj"},
       "Begin; [1; C 171 0 0 5 0; ]; [1; C 205 5 0 5 0; ]; [1; C 14 10 0 5 0; ]; End"},
      {"CID hex string: four digits a code, the short last group led by zeros",
       FakeFont::Cid,
       true,
       10,
       {"<12 3456> Tj"},
       "Begin; [2; C 4660 0 0 10 0; ]; [2; C 86 10 0 10 0; ]; End"},
      {"word spacing not for a CID that equals 32",
       FakeFont::Cid,
       true,
       10,
       {"5 Tw (\\000 ) Tj"},
       "Tw 5; Begin; [2; C 32 0 0 10 0; ]; End"},
      {"a composite font's glyph 0 stays 0, not the string's code",
       FakeFont::CidMissingGlyph,
       true,
       10,
       {"(\\001\\002) Tj"},
       "Begin; [2; C 0 0 0 10 0; ]; End"},
      {"word spacing not for a non-breaking space decoding to 32",
       FakeFont::Simple,
       true,
       10,
       {"5 Tw (\\240 ) Tj"},
       "Tw 5; Begin; [2; C 32 0 0 2.5 0; C 32 2.5 0 7.5 0; ]; End"},
      {"\" with a hex string",
       FakeFont::Simple,
       true,
       10,
       {"BT 14 TL 1 2 <4120> \" ET"},
       "UpdateTextMatrix; Pos 0 0; UpdateFont 10; Tw 1; Tc 2; Pos 0 -14; Begin; "
       "[1; C 65 0 -14 7 0; ]; [1; C 32 7 -14 5.5 0; ]; End; ET"},
      {"' moves to the next line from the line start",
       FakeFont::Simple,
       true,
       10,
       {"BT 5 6 Td 10 TL (A) ' (A) ' ET"},
       "UpdateTextMatrix; Pos 0 0; Pos 5 6; UpdateFont 10; Pos 5 -4; Begin; [1; C 65 5 -4 5 0; ]; "
       "End; Pos 5 -14; Begin; [1; C 65 5 -14 5 0; ]; End; ET"},
      {"vertical font: Td and TD move alike, T* from the line start, glyphs by their origin",
       FakeFont::VerticalCid,
       true,
       10,
       {"BT 0 7 Td 0 7 TD (\\000A) Tj T* ET"},
       "UpdateTextMatrix; Pos 0 0; Pos 0 7; Pos 0 14; UpdateFont 10; Begin; [2; C 65 -5 5.2 0 -10; "
       "]; End; Pos 0 21; ET"},
      {"vertical font: the advance runs down, further for a negative Tc, closer for Tw on 32",
       FakeFont::VerticalCid,
       true,
       10,
       {"-2 Tc 3 Tw (\\000A\\000A ) Tj"},
       "Tc -2; Tw 3; Begin; [5; C 65 -5 -8.8 0 -12; C 65 -5 -20.8 0 -12; C 32 -5 -32.8 0 -9; ]; "
       "End"},
      {"vertical font: a positive Tc shortens the step down, past zero it climbs",
       FakeFont::VerticalCid,
       true,
       10,
       {"4 Tc (\\000A) Tj 14 Tc (\\000A) Tj"},
       "Tc 4; Begin; [2; C 65 -5 -8.8 0 -6; ]; End; Tc 14; Begin; [2; C 65 -5 -14.8 0 4; ]; End"},
      {"path operators inside a text object leave the text position alone",
       FakeFont::Simple,
       true,
       10,
       {"BT 10 TL 5 6 Td (A) Tj 100 200 m 300 400 l 1 2 3 4 v n (A) Tj 7 8 9 9 re n T* (A) Tj ET"},
       "UpdateTextMatrix; Pos 0 0; Pos 5 6; UpdateFont 10; Begin; [1; C 65 5 6 5 0; ]; End; "
       "Begin; [1; C 65 10 6 5 0; ]; End; Pos 5 -4; Begin; [1; C 65 5 -4 5 0; ]; End; ET"},
      {"a Type 3 font's text is omitted", FakeFont::Simple, true, 10, {"(AB) Tj"}, nullptr},
      {"a decoder that claims no bytes moves on by one",
       FakeFont::Stalling,
       true,
       10,
       {"(AB) Tj"},
       "Begin; [2; C 65 0 0 5 0; C 66 5 0 5 0; ]; End"},
      {"an invalid hex digit ends the content stream",
       FakeFont::Simple,
       true,
       10,
       {"<41> Tj <4G> Tj (B) Tj", "(C) Tj"},
       "Begin; [1; C 65 0 0 5 0; ]; End; Begin; Begin; [1; C 67 5 0 5 0; ]; End"},
      {"the font is carried into the next stream, told again after a matrix change",
       FakeFont::Simple,
       true,
       10,
       {"(A) Tj", "BT 2 0 0 2 0 0 Tm ET", "(B) Tj"},
       "Begin; [1; C 65 0 0 5 0; ]; End; UpdateTextMatrix; Pos 0 0; UpdateTextMatrix; Pos 0 0; ET; "
       "UpdateFont 10; Begin; "
       "[1; C 66 0 0 5 0; ]; End"},
  };
  // Vertical case traced at size 10: the origin (0.5, 0.88) puts the glyph at x = 0 - 5 = -5 and y
  // = 14 - 8.8 = 5.2. The step down is 10 - Tc, so Tc -2 gives -12, Tc 4 gives -6 and Tc 14 gives
  // +4; Tw 3 on a space shortens the step to -9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool type3 = c.expected == nullptr;
    FakeFont font(c.shape, type3 ? fkType3 : fkType1);
    TextRecorder device;
    // With no font, none of Tj, TJ, ' and " reaches the device; only BT and ET are logged.
    const auto log = RunStreams(c.streams, c.hasFont ? &font : nullptr, c.size, device);
    EXPECT_EQ(Join(log), type3 ? "Begin; [2; ]; End" : c.expected);
  }
}

// Without per-character drawing the device gets whole strings and the point stays.
TEST(TextOperators, WholeStringsWithoutPerCharacterDrawing) {
  FakeFont font(FakeFont::Simple, fkType1);
  TextRecorder device;
  device.DrawPerCharacter = false;
  // "C" is drawn at 3 4, like "AB": without per-character drawing the text position does not
  // advance.
  EXPECT_EQ(Join(RunStreams({"BT 3 4 Td (AB) Tj (C) Tj ET"}, &font, 10, device)),
            "UpdateTextMatrix; Pos 0 0; Pos 3 4; UpdateFont 10; Begin; S AB 3 4; End; Begin; S C 3 "
            "4; End; ET");
}

}  // namespace

namespace {

// Tf through the page's resources: an unknown name keeps the font and size in force, and the
// first show after a change tells the device the font first.
TEST(TextOperators, FontsFromResources) {
  // /F9 is unknown, so "B" is shown with /F1 at size 10 and no new UpdateFont. /NoSuch in the
  // second stream keeps /F2 at 12, yet the font is told again before "D".
  vxtest::OnePage page;
  page.streams = {"BT /F1 10 Tf (A) Tj /F9 20 Tf (B) Tj /F2 12 Tf (C) Tj ET",
                  "BT /NoSuch 30 Tf (D) Tj ET"};
  page.resources = "<< /Font << /F1 20 0 R /F2 21 0 R >> >>";
  page.objects[20] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  page.objects[21] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  const vxtest::Traced t = vxtest::Trace(page.Build());
  std::vector<std::string> shown;
  // Keeps only font and string lines, cut before " pos=", so that positions do not enter the
  // comparison.
  for (const std::string& line : t.lines)
    if (line.rfind("UpdateFont", 0) == 0 || line.rfind("DrawString", 0) == 0)
      shown.push_back(line.substr(0, line.find(" pos=")));
  EXPECT_EQ(Join(shown),
            "UpdateFont size=10; DrawString bytes=1; DrawString bytes=1; UpdateFont size=12; "
            "DrawString bytes=1; UpdateFont size=12; DrawString bytes=1");
}

}  // namespace
