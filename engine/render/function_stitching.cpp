/*
 * Builds a type 3 function that splits its one-input domain into intervals and hands each interval
 * to its own part. The constructor creates the parts through CreateFunctionPart with the caller's
 * build, so nesting and part budgets carry over. It then lays out ends_ as domain minimum, bounds,
 * domain maximum, reads the encode pairs, and precomputes one scale per interval. Transform clips
 * x to the domain, finds its interval, maps x linearly into that interval's encode range, and lets
 * the part write the outputs directly.
 */
#include "engine/model/typed_access.h"
#include "engine/render/function_kinds.h"

namespace vx {

TvxPDStitchingFunction::TvxPDStitchingFunction(const TvxPDDictionary* dict,
                                               TvxFunctionBuild& build) {
  if (!ReadDomainAndRange(dict) || inputCount_ != 1) return;

  const TvxPDArray* functions = AsArray(dict->GetValue("Functions"));
  // Without parts there is nothing to evaluate.
  if (!functions || functions->GetCount() == 0) return;
  const int32_t k = functions->GetCount();
  // The reserve is capped, so a huge /Functions count reserves no more than the part budget; the
  // budget itself stops the loop once it runs out.
  functions_.reserve(static_cast<size_t>(std::min(k, kMaxFunctionParts)));
  for (int32_t i = 0; i < k; ++i) {
    std::unique_ptr<TvxPDFunction> fn = CreateFunctionPart(functions->GetItem(i), build);
    if (!fn || fn->GetInputCount() != 1) return;
    // Every part must give as many outputs as the first one.
    if (i > 0 && fn->GetOutputCount() != functions_[0]->GetOutputCount()) return;
    functions_.push_back(std::move(fn));
  }

  ends_.push_back(domain_[0].first);
  if (const TvxPDBaseObject* bounds = dict->GetValue("Bounds")) {
    const std::optional<std::vector<double>> values = NumberArray(bounds);
    // For example, k = 3 needs two bounds such as [0.3 0.6], giving ends_ = [min, 0.3, 0.6, max].
    if (!values || static_cast<int32_t>(values->size()) != k - 1) return;
    ends_.insert(ends_.end(), values->begin(), values->end());
  } else if (k > 1) {
    // Several parts need the bounds between them.
    return;
  }
  ends_.push_back(domain_[0].second);

  const TvxPDArray* encode = AsArray(dict->GetValue("Encode"));
  // Entries past the first 2k are ignored.
  if (!encode || encode->GetCount() < 2 * k) return;
  for (int32_t i = 0; i < 2 * k; ++i) {
    const std::optional<double> v = AsNumber(encode->GetItem(i));
    if (!v) return;
    encode_.push_back(*v);
  }

  for (int32_t i = 0; i < k; ++i) {
    const double span = ends_[i + 1] - ends_[i];
    // For example, interval [0.3, 0.6] with encode [1 0] gives scale -1/0.3; then x = 0.45 maps to
    // 0.15 × (-3.33) + 1 = 0.5.
    scale_.push_back(span == 0 ? 0.0 : (encode_[2 * i + 1] - encode_[2 * i]) / span);
  }
  ok_ = true;
}

void TvxPDStitchingFunction::Transform(const TvxFunctionValues& input,
                                       TvxFunctionValues& output) const {
  const double x = ClipToDomain0(input[0]);
  const size_t k = functions_.size();
  size_t i = 0;
  while (i + 1 < k && x >= ends_[i + 1]) ++i;  // a value on a bound belongs above it
  // Zeroed, with only input 0 set, since every part was checked to take a single input.
  TvxFunctionValues part{};
  part[0] = (x - ends_[i]) * scale_[i] + encode_[2 * i];
  functions_[i]->Transform(part, output);
}

}  // namespace vx
