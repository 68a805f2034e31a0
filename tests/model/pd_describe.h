/*
 * Turns a PDF object into a short text for table-driven tests: numbers as written, names with a
 * slash, commands as "cmd:" and the word, references as "num gen R", hex strings in angle brackets
 * and others in round ones, null input as "nil" and an unknown kind as "?".
 */
#pragma once

// A compact, unambiguous text of a PDF object for table-driven tests.

#include <string>

#include "engine/base/utils.h"
#include "engine/model/containers.h"

namespace vxtest {

inline std::string Describe(const vx::TvxPDBaseObject* o) {
  using namespace vx;
  if (!o) return "nil";
  if (o->IsInteger()) return std::to_string(static_cast<const TvxPDInteger*>(o)->GetValue());
  if (o->IsReal()) return FloatToPDFStr(static_cast<const TvxPDReal*>(o)->GetValue());
  if (o->IsName()) return "/" + static_cast<const TvxPDName*>(o)->GetValue();
  if (o->IsCommand()) return "cmd:" + static_cast<const TvxPDCommand*>(o)->GetValue();
  if (o->IsBoolean()) return static_cast<const TvxPDBoolean*>(o)->GetValue() ? "true" : "false";
  if (o->IsNull()) return "null";
  if (o->IsError()) return "error";
  if (o->IsEOF()) return "eof";
  if (o->IsIndirectRef())
    return std::to_string(o->GetObjNum()) + " " + std::to_string(o->GetGenNum()) + " R";
  if (o->IsString()) {
    const auto* s = static_cast<const TvxPDString*>(o);
    return s->IsHex() ? "<" + s->GetValue() + ">" : "(" + s->GetValue() + ")";
  }
  if (o->IsArray()) {
    const auto* a = static_cast<const TvxPDArray*>(o);
    std::string out = "[";
    // Items are read raw, so a reference prints as "7 0 R" rather than the object it names.
    for (int32_t i = 0; i < a->GetCount(); ++i) out += (i ? " " : "") + Describe(a->GetItemRaw(i));
    return out + "]";
  }
  if (o->IsDictionary()) {
    const auto* d = static_cast<const TvxPDDictionary*>(o);
    std::string out = "<<";
    for (int32_t i = 0; i < d->GetCount(); ++i)
      out += (i ? " " : "") + d->GetKey(i) + ":" + Describe(d->GetValueAtRaw(i));
    return out + ">>";
  }
  if (o->IsStream())
    return "stream" + Describe(static_cast<const TvxPDStream*>(o)->GetDictionary());
  return "?";
}

}  // namespace vxtest
