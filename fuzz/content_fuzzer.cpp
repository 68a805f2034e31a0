// Runs the input as the content of a page through the interpreter, with resources that give
// its names something to find: a form /Fm whose content is the input again (so Do nests and
// meets itself), an ExtGState /G, colour spaces /CS and /P (Pattern), an image /Im, and a widget
// whose appearance is the form. The device runs forms and reads every image's data, as the
// image device does; engine exceptions that reach the caller count as an answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/export_device.h"
#include "engine/render/form.h"
#include "engine/render/image.h"
#include "engine/render/page_display.h"
#include "engine/render/state.h"
#include "fuzz_support.h"

namespace {

class FuzzDevice : public vx::TvxPDExportDevice {
 public:
  void DrawForm(vx::TvxPDState* state, vx::TvxPDForm* form) override { RunForm(state, form); }
  // Decodes the image as the image device does (masks, colour maps, reductions).
  void DrawImage(vx::TvxPDState* state, vx::TvxPDImage* image) override {
    // Images of many millions of pixels only take time, not new paths.
    if (!image || int64_t{image->GetWidth()} * image->GetHeight() > (int64_t{4} << 20)) return;
    image->SetState(state);
    vx::TvxDeviceImage out;
    image->PrepareForDevice(out);
  }
  void Fill(vx::TvxPDState* state) override { Walk(state); }
  void Stroke(vx::TvxPDState* state) override { Walk(state); }
  void Clip(vx::TvxPDState* state) override { Walk(state); }

 private:
  // Every point of the path, as a device walks it.
  static void Walk(vx::TvxPDState* state) {
    const vx::TvxPDPath& path = state->GetPath();
    for (int32_t i = 0; i < path.GetSubPathCount(); ++i) {
      const vx::TvxPDSubPath* sp = path.GetSubPath(i);
      for (int32_t k = 0; k < sp->GetPointCount(); ++k)
        if (sp->GetX(k) != sp->GetX(k) && sp->IsCurve(k)) __builtin_trap();
    }
    vx::TvxRGB rgb;
    state->GetFillRGB(rgb);
    state->GetStrokeRGB(rgb);
  }
};

std::string Document(const std::string& content) {
  const std::string resources =
      "<< /XObject << /Fm 5 0 R /Im 8 0 R >> /ExtGState << /G << /CA 0.5 /ca 0.25 >> >> "
      "/ColorSpace << /CS [/Indexed /DeviceRGB 1 <000000FFFFFF>] /P [/Pattern /DeviceRGB] >> >>";
  const std::string objs[] = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources 7 0 R /Contents 4 0 R "
      "/Annots [6 0 R] >>",
      vxfuzz::StreamObject(content, ""),
      vxfuzz::StreamObject(
          content, "/Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 2 3] /Resources 7 0 R"),
      "<< /Subtype /Widget /Rect [10 10 40 30] /AP << /N 5 0 R >> >>",
      resources,
      vxfuzz::StreamObject("\x01\x02\x03\x04",
                           "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray"),
  };
  return vxfuzz::PdfFile(objs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  const std::string content(reinterpret_cast<const char*>(data), size);
  vx::TvxPDDocument doc;
  try {
    doc.Load(std::make_shared<vx::TMemoryStream>(Document(content)));
    vx::TvxPDPage* page = doc.GetPage(1);
    if (!page) __builtin_trap();
    FuzzDevice device;
    vx::DisplayPage(*page, &device, 90, 96, 96, false, true);
  } catch (const vx::Exception&) {
    // An engine exception that reaches the caller is an answer.
  }
  return 0;
}
