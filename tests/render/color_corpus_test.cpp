// Every colour space and shading function the corpus files name (in resource dictionaries,
// images and shadings among their first objects) is made and converts its colours: nothing
// may crash, hang or raise anything but the engine's own exceptions.
#include <gtest/gtest.h>

#include <map>

#include "engine/base/exceptions.h"
#include "engine/model/typed_access.h"
#include "engine/render/color_space.h"
#include "support/corpus.h"
#include "support/cpu_stopwatch.h"
#include "support/pd_test_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// Converts a few colours; a tint function may raise on some inputs.
void Exercise(const TvxPDColorSpace& space) {
  // The colour starts all zero, and GetDefaultColor fills in the space's own default, so the first
  // round converts that default.
  TvxColorComponents color{};
  space.GetDefaultColor(color);
  for (int round = 0; round < 3; ++round) {
    TvxRGB rgb;
    TvxCMYK cmyk;
    int32_t gray;
    // Only the engine's EScrivlet is caught here; any other exception leaves Exercise and fails
    // the test.
    try {
      space.GetRGB(color, rgb);
      space.GetGray(color, gray);
      space.GetCMYK(color, cmyk);
    } catch (const EScrivlet&) {
    }
    // Each component takes (round + 1) * 0x5000 in 16.16 fixed point, so the second and third
    // rounds convert 0.3125 and 0.625 in every component.
    for (int i = 0; i < space.GetComponentCount(); ++i) color[i] = (round + 1) * 0x5000;
  }
}

TEST(ColorCorpus, SpacesAndFunctionsOfRealFiles) {
  std::map<TvxColorSpaceKind, int> kinds;
  int functions = 0;
  // ForEachCorpusFile returns false when there is no corpus. The document it passes is unused,
  // because each file is read again into a TestDoc.
  const bool present = vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file,
                                                     TvxPDFDocument&) {
    vxtest::TestDoc doc(vxtest::ReadFile(file.path.string()));
    const vxtest::CpuStopwatch cpu;
    // Objects 1 to 1500 are probed, and any that is not a dictionary is passed over.
    for (int32_t num = 1; num <= 1500; ++num) {
      TvxPDBaseObject* o = doc.GetObject(num);
      const TvxPDDictionary* dict = DictionaryOf(o);
      if (!dict) continue;
      try {
        TvxPDBaseObject* cs = dict->GetValue("ColorSpace");
        std::vector<std::pair<std::string, TvxPDBaseObject*>> made;
        // A dictionary under ColorSpace is taken as a resource dictionary: each entry is made
        // under its key, with a lookup so that entries naming other entries resolve.
        if (const TvxPDDictionary* resources = AsDictionary(cs)) {
          for (int32_t i = 0; i < resources->GetCount(); ++i)
            made.emplace_back(resources->GetKey(i), resources->GetValueAt(i));
          const TvxColorSpaceLookup lookup = [resources](std::string_view name) {
            return resources->GetValue(name);
          };
          for (const auto& [name, value] : made) {
            if (TvxColorSpaceRef space = TvxPDColorSpace::CreateColorSpace(value, name, lookup)) {
              ++kinds[space->GetKind()];
              Exercise(*space);
            }
          }
        } else if (TvxColorSpaceRef space = TvxPDColorSpace::CreateColorSpace(cs)) {
          ++kinds[space->GetKind()];
          Exercise(*space);
        }
        if (TvxPDBaseObject* fn = dict->GetValue("Function")) {
          std::vector<TvxPDBaseObject*> parts{fn};
          // A Function array, as shadings carry, is split into its elements; a single function
          // stays the only part.
          if (const TvxPDArray* list = AsArray(fn)) {
            parts.clear();
            for (int32_t i = 0; i < list->GetCount(); ++i) parts.push_back(list->GetItem(i));
          }
          for (TvxPDBaseObject* part : parts) {
            if (std::unique_ptr<TvxPDFunction> f = TvxPDFunction::CreateFunction(part)) {
              ++functions;
              // Every input takes the same value: 0, then 0.5, then 1.
              TvxFunctionValues in{}, out{};
              for (double x : {0.0, 0.5, 1.0}) {
                in.fill(x);
                try {
                  f->Transform(in, out);
                } catch (const EScrivlet&) {
                }
              }
            }
          }
        }
      } catch (const EScrivlet&) {
        // damaged data under a sampled function or a lookup stream
      }
    }
    // The limit is processor time per file, counted after the file is read.
    EXPECT_LT(cpu.Seconds(), 120.0);
  });
  if (!present) GTEST_SKIP() << "no corpus";
  for (const auto& [kind, count] : kinds)
    std::printf("colour space kind %d: %d\n", static_cast<int>(kind), count);
  std::printf("functions: %d\n", functions);
  EXPECT_GT(kinds[TvxColorSpaceKind::ICCBased], 10);
  EXPECT_GE(kinds.size(), 6u);
  EXPECT_GT(functions, 10);
}

}  // namespace
}  // namespace vx
