/*
 * Turns each rendering callback the engine makes on this device into one text line on the given
 * stream. Local helpers and Num turn matrices, paths, colours, line parameters and image data into
 * the key=value fields. Every call goes through Line, which counts calls and, after writing, can
 * throw on a chosen call number or operation name so that error paths can be tested. depth_ and
 * floor_ follow the save nesting: BeginPage resets them, SaveState and RestoreState move depth_,
 * and DrawForm sets the floor so that a form's own restores cannot go below the depth at which the
 * form began. When RunForms is set, a form's content is run on this device, so its lines appear
 * right after its DrawForm line.
 */
#include "tools/trace/recording_device.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/model/typed_access.h"
#include "engine/render/form.h"
#include "engine/render/image.h"
#include "engine/render/state.h"

namespace vx {

namespace {

// The read limit DrawImage passes to ReadAll: 256 << 20 = 268,435,456 bytes (256 MiB).
constexpr int64_t kMaxHashedImageBytes = int64_t{256} << 20;

// Formats each value with Num and puts commas between them, with none at the end; {1, 0.5} gives
// "1,0.5" and an empty list gives "".
std::string Join(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) {
    if (!s.empty()) s += ',';
    s += TvxRecordingDevice::Num(v);
  }
  return s;
}

// The six entries in a,b,c,d,e,f order, the form that the ctm=, m= and tm= fields use.
std::string MatrixText(const TvxPDMatrix& m) {
  return Join({m.a, m.b, m.c, m.d, m.e, m.f});
}

// The colour space's kind code and its components (without a space: up to the last that is
// not 0).
std::string ComponentsText(const TvxPDColorSpace* space, const TvxColorComponents& c) {
  // With a space, the space's count decides n. Without one, trailing zeros are dropped but at
  // least one component is kept. For example {65536, 0, 0} with no space gives n = 1 and "=1@-1".
  // Components are divided by 65536, so 32768 is written as 0.5.
  size_t n = c.size();
  if (space) {
    n = static_cast<size_t>(space->GetComponentCount());
  } else {
    while (n > 1 && c[n - 1] == 0) --n;
  }
  std::string s = "=";
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += TvxRecordingDevice::Num(c[i] / 65536.0);
  }
  // The space's kind as an int, or -1 when there is no space.
  return s + "@" + (space ? std::to_string(static_cast<int>(space->GetKind())) : "-1");
}

// Dash entries are joined by commas and followed by "@" and the phase, so an empty dash array with
// phase 0 gives "dash=@0".
std::string LineText(const TvxPDState* s) {
  std::string dash;
  for (float d : s->GetLineDash()) dash += (dash.empty() ? "" : ",") + TvxRecordingDevice::Num(d);
  return " w=" + TvxRecordingDevice::Num(s->GetLineWidth()) +
         " cap=" + std::to_string(s->GetLineCap()) + " join=" + std::to_string(s->GetLineJoin()) +
         " miter=" + TvxRecordingDevice::Num(s->GetMiterLimit()) + " dash=" + dash + "@" +
         TvxRecordingDevice::Num(s->GetDashPhase());
}

std::string FillText(const TvxPDState* s) {
  return " fill" + ComponentsText(s->GetFillColorSpace(), s->GetFillColor()) +
         " ca=" + TvxRecordingDevice::Num(s->GetFillOpacity());
}

std::string StrokeText(const TvxPDState* s) {
  return " stroke" + ComponentsText(s->GetStrokeColorSpace(), s->GetStrokeColor()) +
         " CA=" + TvxRecordingDevice::Num(s->GetStrokeOpacity());
}

// FNV-1a 64: each byte is XORed in, then the hash is multiplied by the FNV prime. Empty data
// returns the offset basis unchanged.
uint64_t Fnv1a(const Bytes& data) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : data) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

TvxRecordingDevice::TvxRecordingDevice(std::ostream& out) : out_(out) {}

std::string TvxRecordingDevice::Num(double v) {
  if (v == 0 || std::isnan(v)) return "0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The count goes up before writing, so the first call is 1 and a throwOn_ of 0 can never match.
// The failing call's line is written before the exception, so the trace shows where it failed.
void TvxRecordingDevice::Line(const std::string& text) {
  ++calls_;
  out_ << text << '\n';
  // The operation name is the text up to the first blank. With no blank, find returns npos and the
  // whole text is taken, as for "EndPage".
  const std::string_view name = std::string_view(text).substr(0, text.find(' '));
  if (calls_ == throwOn_ || (!throwOnName_.empty() && name == throwOnName_))
    throw std::runtime_error("recording device: failing on call " + std::to_string(calls_));
}

// Subpaths are joined by ';', and each one opens with M at point 0. k is the index of the last
// point used: a curve segment uses points k+1..k+3 and a line uses k+1. A closed square gives
// "M0,0;L10,0;L10,10;L0,10;Z".
std::string TvxRecordingDevice::Path(const TvxPDState* s) const {
  std::string p;
  const TvxPDPath& path = s->GetPath();
  auto pt = [](double x, double y) { return Num(x) + "," + Num(y); };
  for (int32_t i = 0; i < path.GetSubPathCount(); ++i) {
    const TvxPDSubPath* sp = path.GetSubPath(i);
    if (!p.empty()) p += ';';
    p += "M" + pt(sp->GetX(0), sp->GetY(0));
    int32_t k = 0;
    // The loop stops after the segment count, or earlier once no point remains after k, so a short
    // point list never makes it index past the last point.
    for (int32_t seg = 1; seg <= sp->GetSegmentCount() && k + 1 < sp->GetPointCount(); ++seg) {
      // Whether the segment is a curve is read from its first point, k+1.
      if (sp->IsCurve(k + 1)) {
        p += ";C" + pt(sp->GetX(k + 1), sp->GetY(k + 1)) + "," +
             pt(sp->GetX(k + 2), sp->GetY(k + 2)) + "," + pt(sp->GetX(k + 3), sp->GetY(k + 3));
        k += 3;
      } else {
        p += ";L" + pt(sp->GetX(k + 1), sp->GetY(k + 1));
        k += 1;
      }
    }
    if (sp->IsClosed()) p += ";Z";
  }
  return " path=" + p + " ctm=" + MatrixText(s->GetCTM());
}

// Records only the rotation and dpi, and accepts every slice by returning true.
bool TvxRecordingDevice::CheckPageSlice(TvxPDPage*, int32_t rotation, double horzDpi,
                                        double vertDpi, bool useMediaBox, bool crop, double x,
                                        double y, double width, double height) {
  Line("CheckPageSlice rotation=" + std::to_string(rotation) + " dpi=" + Join({horzDpi, vertDpi}));
  return true;
}

void TvxRecordingDevice::BeginPage(int32_t pageNumber, TvxPDState* s) {
  // Each page starts at depth 0 with no floor, so saves left open on an earlier page do not carry
  // over.
  depth_ = floor_ = 0;
  Line("BeginPage page=" + std::to_string(pageNumber) + " ctm=" + MatrixText(s->GetCTM()) +
       " size=" + Join({s->GetPageWidth(), s->GetPageHeight()}));
}
void TvxRecordingDevice::EndPage() {
  Line("EndPage");
}
void TvxRecordingDevice::ReservedPageOperation() {
  Line("ReservedPageOperation");
}

void TvxRecordingDevice::SaveState(TvxPDState*) {
  ++depth_;
  Line("SaveState depth=" + std::to_string(depth_));
}

void TvxRecordingDevice::RestoreState(TvxPDState* s) {
  // A restore never goes below floor_. At page level the floor is 0, so an extra restore stays at
  // 0. Inside a form entered at depth 2, depth becomes 3 with floor 3, so a restore there stays at
  // 3.
  if (depth_ > floor_) --depth_;
  Line("RestoreState depth=" + std::to_string(depth_) + " ctm=" + MatrixText(s->GetCTM()));
}

void TvxRecordingDevice::UpdateMatrix(TvxPDState* s, const TvxPDMatrix& m) {
  Line("UpdateMatrix m=" + MatrixText(m) + " ctm=" + MatrixText(s->GetCTM()));
}
void TvxRecordingDevice::UpdateLineDash(TvxPDState* s) {
  Line("UpdateLineDash" + LineText(s));
}
void TvxRecordingDevice::UpdateFlatness(TvxPDState* s) {
  Line("UpdateFlatness flat=" + Num(s->GetFlatness()));
}
void TvxRecordingDevice::UpdateLineJoin(TvxPDState* s) {
  Line("UpdateLineJoin join=" + std::to_string(s->GetLineJoin()));
}
void TvxRecordingDevice::UpdateLineCap(TvxPDState* s) {
  Line("UpdateLineCap cap=" + std::to_string(s->GetLineCap()));
}
void TvxRecordingDevice::UpdateMiterLimit(TvxPDState* s) {
  Line("UpdateMiterLimit miter=" + Num(s->GetMiterLimit()));
}
void TvxRecordingDevice::UpdateLineWidth(TvxPDState* s) {
  Line("UpdateLineWidth w=" + Num(s->GetLineWidth()));
}
void TvxRecordingDevice::ReservedLineUpdate(TvxPDState*) {
  Line("ReservedLineUpdate");
}
// Only the name is logged; the components appear in the next UpdateFillColor line or drawing line.
void TvxRecordingDevice::UpdateFillColorSpace(TvxPDState* s) {
  Line("UpdateFillColorSpace");
}
void TvxRecordingDevice::UpdateStrokeColorSpace(TvxPDState* s) {
  Line("UpdateStrokeColorSpace");
}
void TvxRecordingDevice::UpdateFillColor(TvxPDState* s) {
  Line("UpdateFillColor" + FillText(s));
}
void TvxRecordingDevice::UpdateStrokeColor(TvxPDState* s) {
  Line("UpdateStrokeColor" + StrokeText(s));
}
void TvxRecordingDevice::ReservedColorUpdate(TvxPDState*) {
  Line("ReservedColorUpdate");
}
void TvxRecordingDevice::UpdateFillOpacity(TvxPDState* s) {
  Line("UpdateFillOpacity ca=" + Num(s->GetFillOpacity()));
}
void TvxRecordingDevice::UpdateStrokeOpacity(TvxPDState* s) {
  Line("UpdateStrokeOpacity CA=" + Num(s->GetStrokeOpacity()));
}
void TvxRecordingDevice::ReservedFillUpdate(TvxPDState*) {
  Line("ReservedFillUpdate");
}
void TvxRecordingDevice::ReservedStrokeUpdate(TvxPDState*) {
  Line("ReservedStrokeUpdate");
}
void TvxRecordingDevice::ReservedStateUpdate(TvxPDState*) {
  Line("ReservedStateUpdate");
}
void TvxRecordingDevice::ReservedTextUpdate() {
  Line("ReservedTextUpdate");
}
void TvxRecordingDevice::UpdateFont(TvxPDState* s) {
  Line("UpdateFont size=" + Num(s->GetFontSize()));
}
void TvxRecordingDevice::UpdateTextMatrix(TvxPDState* s) {
  Line("UpdateTextMatrix tm=" + MatrixText(s->GetTextMatrix()));
}
void TvxRecordingDevice::UpdateCharSpacing(TvxPDState* s) {
  Line("UpdateCharSpacing tc=" + Num(s->GetCharSpacing()));
}
void TvxRecordingDevice::UpdateRenderMode(TvxPDState* s) {
  Line("UpdateRenderMode tr=" + Num(s->GetRenderMode()));
}
void TvxRecordingDevice::UpdateRise(TvxPDState* s) {
  Line("UpdateRise ts=" + Num(s->GetRise()));
}
void TvxRecordingDevice::UpdateWordSpacing(TvxPDState* s) {
  Line("UpdateWordSpacing tw=" + Num(s->GetWordSpacing()));
}
void TvxRecordingDevice::UpdateHorizontalScaling(TvxPDState* s) {
  Line("UpdateHorizontalScaling tz=" + Num(s->GetHorizontalScaling()));
}
void TvxRecordingDevice::UpdateTextPosition(TvxPDState* s) {
  Line("UpdateTextPosition pos=" + Join({s->GetCurX(), s->GetCurY()}));
}
void TvxRecordingDevice::UpdateTextShift(TvxPDState*, double shift) {
  Line("UpdateTextShift shift=" + Num(shift));
}
// Stroke logs the path, stroke colour and line parameters. The fill operations log the path and
// fill colour, and the clip operations log only the path.
void TvxRecordingDevice::Stroke(TvxPDState* s) {
  Line("Stroke" + Path(s) + StrokeText(s) + LineText(s));
}
void TvxRecordingDevice::Fill(TvxPDState* s) {
  Line("Fill" + Path(s) + FillText(s));
}
void TvxRecordingDevice::EoFill(TvxPDState* s) {
  Line("EoFill" + Path(s) + FillText(s));
}
void TvxRecordingDevice::Clip(TvxPDState* s) {
  Line("Clip" + Path(s));
}
void TvxRecordingDevice::EoClip(TvxPDState* s) {
  Line("EoClip" + Path(s));
}
void TvxRecordingDevice::StrokeAndClip(TvxPDState* s) {
  Line("StrokeAndClip" + Path(s));
}
void TvxRecordingDevice::BeginTextShow(TvxPDState*) {
  Line("BeginTextShow");
}
void TvxRecordingDevice::EndTextShow(TvxPDState*) {
  Line("EndTextShow");
}
// Only the length of the string is recorded, not its bytes.
void TvxRecordingDevice::BeginString(TvxPDState*, std::string_view bytes) {
  Line("BeginString bytes=" + std::to_string(bytes.size()));
}
void TvxRecordingDevice::EndString(TvxPDState*) {
  Line("EndString");
}
void TvxRecordingDevice::DrawChar(TvxPDState*, uint16_t code, double x, double y, double dx,
                                  double dy, std::string_view glyphName) {
  Line("DrawChar code=" + std::to_string(code) + " pos=" + Join({x, y}) + " adv=" + Join({dx, dy}) +
       " glyph=" + std::string(glyphName));
}
void TvxRecordingDevice::ReservedStringOperation() {
  Line("ReservedStringOperation");
}
// Records only the character code and returns false for every glyph.
bool TvxRecordingDevice::BeginType3Char(TvxPDState*, uint16_t code, double, double, double, double,
                                        const TvxUnicodes&, uint32_t) {
  Line("BeginType3Char code=" + std::to_string(code));
  return false;
}
void TvxRecordingDevice::EndType3Char() {
  Line("EndType3Char");
}
void TvxRecordingDevice::EndTextObject(TvxPDState*) {
  Line("EndTextObject");
}

void TvxRecordingDevice::DrawImage(TvxPDState* s, TvxPDImage* image) {
  std::string text = "DrawImage";
  const TvxPDDictionary* dict = image ? image->GetObject() : nullptr;
  // The full key is tried first and the short key only when the full key reads as -1. Width 100
  // and Height 50 give "size=100x50".
  const auto number = [&](std::string_view full, std::string_view brief) {
    double v = NumberOr(dict, full, -1);
    return v != -1 ? v : NumberOr(dict, brief, -1);
  };
  text += " size=" + Num(number("Width", "W")) + "x" + Num(number("Height", "H"));
  text += std::string(" inline=") + (image && image->IsInline() ? "1" : "0");
  TvxPDStream* stream = image ? AsStream(image->GetBaseObject()) : nullptr;
  // A read that throws becomes hash=unreadable, so the line is still written. Line runs outside
  // the try, so injected failures still propagate.
  try {
    if (stream && stream->GetStream()) {
      stream->Reset();
      const Bytes data = stream->GetStream()->ReadAll(kMaxHashedImageBytes);
      char hash[24];
      // The hash is written as 16 zero-padded hex digits.
      std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(data)));
      text += " bytes=" + std::to_string(data.size()) + " hash=" + hash;
    } else {
      text += " bytes=0 hash=none";
    }
  } catch (const std::exception&) {
    text += " bytes=0 hash=unreadable";
  }
  Line(text + " ctm=" + MatrixText(s->GetCTM()));
}

void TvxRecordingDevice::DrawForm(TvxPDState* s, TvxPDForm* form) {
  std::string text = "DrawForm";
  if (form) {
    const TvxPDBaseObject* o = form->GetBaseObject();
    // The object number, or -1 when the form has no base object. The bbox is written as
    // left,bottom,right,top.
    text += " obj=" + std::to_string(o ? o->GetObjNum() : -1);
    if (const TvxPDRect* b = form->GetBBox())
      text += " bbox=" + Join({b->GetLeft(), b->GetBottom(), b->GetRight(), b->GetTop()});
  }
  // The DrawForm line is written before the content runs, so the form's own lines follow it in the
  // trace.
  Line(text + " ctm=" + MatrixText(s->GetCTM()));
  if (!form || !RunForms) return;
  // As the image device: its own save around the form, the form's matrix, then the content
  // on a copy of the state. The save is undone even when the content fails.
  struct Level {
    TvxRecordingDevice& d;
    int32_t depth, floor;
    ~Level() {
      d.depth_ = depth;
      d.floor_ = floor;
    }
  } level{*this, depth_, floor_};
  // For example, at depth 1 this makes depth 2 with floor 2, and after RunForm both go back to
  // their earlier values.
  ++depth_;
  floor_ = depth_;
  // The form's matrix goes through this device's UpdateMatrix, so it shows up as an UpdateMatrix
  // line before the content.
  if (std::optional<TvxPDMatrix> m = form->GetMatrix()) UpdateMatrix(s, *m);
  RunForm(s, form);
}

void TvxRecordingDevice::BeginAnnotationAppearance(TvxPDState* s) {
  Line("BeginAnnotationAppearance ctm=" + MatrixText(s->GetCTM()));
}

// Records the byte count and the position, not the bytes.
void TvxRecordingDevice::DrawString(TvxPDState* s, std::string_view bytes, double x, double y) {
  Line("DrawString bytes=" + std::to_string(bytes.size()) + " pos=" + Join({x, y}));
}

}  // namespace vx
