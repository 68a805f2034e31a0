#pragma once

// Kind-checked views of PDF objects and the dictionary reads the renderer makes by the
// hundred: each answers nullptr or the caller's default when the object is absent or of
// another kind, so damaged files never reach a wrong cast.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/model/containers.h"
#include "engine/model/objects.h"

namespace vx {

inline const TvxPDInteger* AsInteger(const TvxPDBaseObject* o) {
  return o && o->IsInteger() ? static_cast<const TvxPDInteger*>(o) : nullptr;
}
inline TvxPDInteger* AsInteger(TvxPDBaseObject* o) {
  return o && o->IsInteger() ? static_cast<TvxPDInteger*>(o) : nullptr;
}
inline const TvxPDReal* AsReal(const TvxPDBaseObject* o) {
  return o && o->IsReal() ? static_cast<const TvxPDReal*>(o) : nullptr;
}
inline TvxPDReal* AsReal(TvxPDBaseObject* o) {
  return o && o->IsReal() ? static_cast<TvxPDReal*>(o) : nullptr;
}
inline const TvxPDBoolean* AsBoolean(const TvxPDBaseObject* o) {
  return o && o->IsBoolean() ? static_cast<const TvxPDBoolean*>(o) : nullptr;
}
inline const TvxPDName* AsName(const TvxPDBaseObject* o) {
  return o && o->IsName() ? static_cast<const TvxPDName*>(o) : nullptr;
}
inline const TvxPDString* AsString(const TvxPDBaseObject* o) {
  return o && o->IsString() ? static_cast<const TvxPDString*>(o) : nullptr;
}
inline TvxPDStream* AsStream(TvxPDBaseObject* o) {
  return o && o->IsStream() ? static_cast<TvxPDStream*>(o) : nullptr;
}
inline const TvxPDStream* AsStream(const TvxPDBaseObject* o) {
  return o && o->IsStream() ? static_cast<const TvxPDStream*>(o) : nullptr;
}
inline const TvxPDDictionary* AsDictionary(const TvxPDBaseObject* o) {
  return o && o->IsDictionary() ? static_cast<const TvxPDDictionary*>(o) : nullptr;
}
inline const TvxPDArray* AsArray(const TvxPDBaseObject* o) {
  return o && o->IsArray() ? static_cast<const TvxPDArray*>(o) : nullptr;
}

// An integer or a real as a double; nothing for any other kind.
inline std::optional<double> AsNumber(const TvxPDBaseObject* o) {
  if (const TvxPDInteger* i = AsInteger(o)) return i->GetValue();
  if (const TvxPDReal* r = AsReal(o)) return static_cast<double>(r->GetValue());
  return std::nullopt;
}

// The stream's dictionary, or the object itself when it is a dictionary (forms, images and
// fonts are read through either).
inline TvxPDDictionary* DictionaryOf(TvxPDBaseObject* o) {
  if (TvxPDStream* s = AsStream(o)) return s->GetDictionary();
  return AsDictionary(o);
}

// Dictionary reads with a default; `dict` may be null. Indirect values are resolved.
inline int32_t IntOr(const TvxPDDictionary* dict, std::string_view key, int32_t fallback) {
  const TvxPDInteger* i = dict ? AsInteger(dict->GetValue(key)) : nullptr;
  return i ? i->GetValue() : fallback;
}
inline double NumberOr(const TvxPDDictionary* dict, std::string_view key, double fallback) {
  return (dict ? AsNumber(dict->GetValue(key)) : std::nullopt).value_or(fallback);
}
inline bool BoolOr(const TvxPDDictionary* dict, std::string_view key, bool fallback) {
  const TvxPDBoolean* b = dict ? AsBoolean(dict->GetValue(key)) : nullptr;
  return b ? b->GetValue() : fallback;
}
// The name's text, which lives as long as the dictionary's document keeps the object.
inline std::string_view NameOr(const TvxPDDictionary* dict, std::string_view key,
                               std::string_view fallback) {
  const TvxPDName* n = dict ? AsName(dict->GetValue(key)) : nullptr;
  return n ? std::string_view(n->GetValue()) : fallback;
}

// Every item of an array of numbers; nothing when `o` is not an array or an item is not a
// number.
inline std::optional<std::vector<double>> NumberArray(const TvxPDBaseObject* o) {
  const TvxPDArray* a = AsArray(o);
  if (!a) return std::nullopt;
  std::vector<double> out;
  out.reserve(static_cast<size_t>(a->GetCount()));
  for (int32_t i = 0; i < a->GetCount(); ++i) {
    std::optional<double> v = AsNumber(a->GetItem(i));
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}
inline std::optional<std::vector<double>> NumberArrayOf(const TvxPDDictionary* dict,
                                                        std::string_view key) {
  return dict ? NumberArray(dict->GetValue(key)) : std::nullopt;
}

}  // namespace vx
