#include "engine/model/object_stream.h"

#include <limits>

#include "engine/base/embedded_stream.h"
#include "engine/base/exceptions.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"
#include "engine/model/parser.h"
#include "engine/model/xref.h"
#include "engine/model/xref_scanner.h"

namespace vx {

namespace {

void DrainToEnd(TvxStream& s) {
  while (s.Next() >= 0) {
  }
}

const TvxPDInteger* AsInteger(const TvxPDBaseObject* o) {
  return o && o->IsInteger() ? static_cast<const TvxPDInteger*>(o) : nullptr;
}

}  // namespace

TvxObjectStream::TvxObjectStream(TvxPDXRef& xref, int32_t streamNum) : streamNum_(streamNum) {
  PDObjectPtr obj = xref.FetchObject(streamNum);
  if (!obj || !obj->IsStream()) return;
  Parse(static_cast<TvxPDStream&>(*obj), xref.GetDocument());
}

void TvxObjectStream::Parse(TvxPDStream& stream, TvxPDBaseDoc* doc) {
  const TvxPDDictionary* dict = stream.GetDictionary();
  if (!dict) return;
  const TvxPDInteger* n = AsInteger(dict->GetValue("N"));
  const TvxPDInteger* first = AsInteger(dict->GetValue("First"));
  if (!n || n->GetValue() <= 0 || !first || first->GetValue() < 0) return;
  const int32_t count = n->GetValue();

  // A stream whose filter chain rejects its data is as unreadable as a broken header.
  try {
    stream.Reset();
  } catch (const EScrivlet&) {
    return;
  }
  TvxStream* data = stream.GetStream();
  if (!data) return;

  // The header: pairs of object number and offset (counted from /First), the offsets in
  // order. Nothing is reserved from /N: a hostile count must be met by data to cost memory.
  std::vector<int32_t> numbers;
  std::vector<int64_t> offsets;
  {
    TvxEmbededStream header(data, first->GetValue(), true);
    TvxXRefScanner scanner(header);
    for (int32_t i = 0; i < count; ++i) {
      if (scanner.Next() != TvxXRefScanner::tkInteger) return;
      const int64_t number = scanner.Value();
      if (scanner.Next() != TvxXRefScanner::tkInteger) return;
      const int64_t offset = scanner.Value();
      if (number < 0 || number > std::numeric_limits<int32_t>::max() || offset < 0 ||
          (!offsets.empty() && offset < offsets.back()))
        return;
      numbers.push_back(static_cast<int32_t>(number));
      offsets.push_back(offset);
    }
    DrainToEnd(header);
  }

  for (int64_t skip = offsets[0]; skip > 0 && data->Next() >= 0; --skip) {
  }
  numbers_ = std::move(numbers);
  objects_.reserve(numbers_.size());
  for (size_t i = 0; i < numbers_.size(); ++i) {
    const bool last = i + 1 == numbers_.size();
    TvxEmbededStream window(data, last ? 0 : offsets[i + 1] - offsets[i], !last);
    TvxPDParser parser(doc, std::make_unique<TvxPDLexer>(&window, false), false);
    objects_.push_back(parser.GetObj());
    DrainToEnd(window);
  }
}

PDObjectPtr TvxObjectStream::GetObject(int32_t index, int32_t objNum) const {
  if (index < 0 || index >= GetCount() || numbers_[static_cast<size_t>(index)] != objNum ||
      !objects_[static_cast<size_t>(index)])
    return std::make_unique<TvxPDError>();
  return objects_[static_cast<size_t>(index)]->Clone();
}

}  // namespace vx
