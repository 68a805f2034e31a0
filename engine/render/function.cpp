/*
 * Builds functions from PDF objects and reads the domain and range that every kind shares.
 * CreateFunction starts a fresh TvxFunctionBuild. CreateFunctionPart then takes either the name
 * /Identity or a dictionary with /FunctionType, enters the recursion guard keyed by the object's
 * identity, and charges one part to the budget. Stitching parts call CreateFunctionPart with the
 * same build, so one guard and one budget cover the whole tree. A function whose IsOk is false is
 * dropped.
 */
#include "engine/render/function.h"

#include "engine/model/typed_access.h"
#include "engine/render/function_kinds.h"
#include "engine/render/render_diagnostics.h"

namespace vx {

namespace {

// Reads an array of number pairs into `pairs`; `count` := pairs read. False when the array
// holds more than 32 pairs or an entry that is not a number.
bool ReadPairs(const TvxPDArray* array,
               std::array<std::pair<double, double>, kMaxFunctionValues>& pairs, int& count) {
  // Integer division drops an odd last entry: with 5 numbers, pairCount is 2, and the fifth is
  // still checked to be a number but not stored.
  const int32_t pairCount = array->GetCount() / 2;
  if (pairCount > kMaxFunctionValues) return false;
  std::array<double, 2 * kMaxFunctionValues + 1> values{};
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    const std::optional<double> v = AsNumber(array->GetItem(i));
    if (!v) return false;
    if (i < 2 * pairCount) values[static_cast<size_t>(i)] = *v;
  }
  for (int32_t i = 0; i < pairCount; ++i)
    pairs[static_cast<size_t>(i)] = {values[2 * static_cast<size_t>(i)],
                                     values[2 * static_cast<size_t>(i) + 1]};
  count = pairCount;
  return true;
}

}  // namespace

bool TvxPDFunction::ReadDomainAndRange(const TvxPDDictionary* dict) {
  const TvxPDArray* domain = dict ? AsArray(dict->GetValue("Domain")) : nullptr;
  if (!domain || !ReadPairs(domain, domain_, inputCount_)) return false;
  // Reset before /Range is looked at, so a dictionary without /Range leaves no range from an
  // earlier read.
  hasRange_ = false;
  outputCount_ = 0;
  // dict is non-null here, because a domain was found only when dict is.
  const TvxPDArray* range = AsArray(dict->GetValue("Range"));
  if (!range) return true;
  hasRange_ = true;
  return ReadPairs(range, range_, outputCount_);
}

std::unique_ptr<TvxPDFunction> TvxPDFunction::CreateFunction(TvxPDBaseObject* obj) {
  TvxFunctionBuild build;
  return CreateFunctionPart(obj, build);
}

std::unique_ptr<TvxPDFunction> CreateFunctionPart(TvxPDBaseObject* obj, TvxFunctionBuild& build) {
  if (const TvxPDName* name = AsName(obj))
    return name->GetValue() == "Identity" ? std::make_unique<TvxPDIdentityFunction>() : nullptr;
  const TvxPDDictionary* dict = DictionaryOf(obj);
  if (!dict) return nullptr;
  const TvxPDInteger* type = AsInteger(dict->GetValue("FunctionType"));
  if (!type) return nullptr;
  // A stitching function may name itself among its parts, directly or further down.
  TvxRecursionGuard::Scope scope = build.guard.Enter(TvxRecursionKey::Identity(obj));
  if (!scope) {
    NoteSkipped(dict->GetDocument(), obj,
                "function skipped: it contains itself or nests too deeply");
    return nullptr;
  }
  // partsLeft counts over the whole tree, so a part shared many times is charged each time it is
  // met.
  if (build.partsLeft <= 0) {
    NoteSkipped(dict->GetDocument(), obj, "function skipped: too many parts");
    return nullptr;
  }
  // The part is charged before construction and is not refunded when construction fails or IsOk is
  // false.
  --build.partsLeft;
  std::unique_ptr<TvxPDFunction> fn;
  switch (type->GetValue()) {
    case 0:
      fn = std::make_unique<TvxPDSampledFunction>(obj, dict, build);
      break;
    case 2:
      fn = std::make_unique<TvxPDExponentialFunction>(dict);
      break;
    case 3:
      fn = std::make_unique<TvxPDStitchingFunction>(dict, build);
      break;
    case 4:
      // The base IsOk answers false, so after the note this kind is dropped and nullptr is
      // returned.
      fn = std::make_unique<TvxPDPostScriptFunction>();
      NoteSkipped(dict->GetDocument(), obj, "PostScript calculator function not evaluated");
      break;
    default:
      return nullptr;
  }
  if (!fn->IsOk()) return nullptr;
  return fn;
}

TvxPDIdentityFunction::TvxPDIdentityFunction() {
  // All 32 inputs and outputs, each with domain [0, 1] and no range, so HasRange is false.
  inputCount_ = kMaxFunctionValues;
  outputCount_ = kMaxFunctionValues;
  domain_.fill({0.0, 1.0});
}

std::unique_ptr<TvxPDFunction> TvxPDIdentityFunction::Copy() const {
  return std::make_unique<TvxPDIdentityFunction>();
}

}  // namespace vx
