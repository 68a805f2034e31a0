#include "engine/filters/filter_manager.h"

#include "engine/base/exceptions.h"
#include "engine/filters/ascii85.h"
#include "engine/filters/ascii_hex.h"
#include "engine/filters/ccitt_stream.h"
#include "engine/filters/dct_stream.h"
#include "engine/filters/flate_stream.h"
#include "engine/filters/jbig2_stream.h"
#include "engine/filters/jpx_stream.h"
#include "engine/filters/lzw.h"
#include "engine/filters/run_length.h"
#include "engine/model/containers.h"

namespace vx {

namespace {

struct FilterName {
  std::string_view full;
  std::string_view abbreviation;  // empty: none
  TvxStreamKind kind;
};

constexpr FilterName kFilterNames[] = {
    {"FlateDecode", "Fl", skFlate},
    {"ASCIIHexDecode", "AHx", skASCIIHex},
    {"ASCII85Decode", "A85", skASCII85},
    {"LZWDecode", "LZW", skLZW},
    {"RunLengthDecode", "RL", skRunLength},
    {"CCITTFaxDecode", "CCF", skCCITTFax},
    {"DCTDecode", "DCT", skDCT},
    {"JPXDecode", "", skJPX},
    {"JBIG2Decode", "", skJBIG2},
};

void ReadInt(const TvxPDDictionary& parms, std::string_view key, int32_t& value) {
  const TvxPDBaseObject* o = parms.GetValue(key);
  if (o && o->IsInteger()) value = static_cast<const TvxPDInteger*>(o)->GetValue();
}

void ReadBool(const TvxPDDictionary& parms, std::string_view key, bool& value) {
  const TvxPDBaseObject* o = parms.GetValue(key);
  if (o && o->IsBoolean()) value = static_cast<const TvxPDBoolean*>(o)->GetValue();
}

double NumberValue(const TvxPDBaseObject& o) {
  if (o.IsInteger()) return static_cast<const TvxPDInteger&>(o).GetValue();
  return static_cast<double>(static_cast<const TvxPDReal&>(o).GetValue());
}

void ReadJBIG2Params(const TvxPDDictionary* streamDict, TvxFilterParams& p) {
  if (!streamDict) return;
  if (const TvxPDBaseObject* decode = streamDict->GetValue("Decode")) {
    const TvxPDBaseObject* first =
        decode->IsArray() ? static_cast<const TvxPDArray*>(decode)->GetItem(0) : nullptr;
    p.decodeFlag = first && first->IsNumber() && NumberValue(*first) == 0;
  }
  const TvxPDBaseObject* parms = streamDict->GetValue("DecodeParms");
  if (parms && parms->IsDictionary()) {
    const TvxPDBaseObject* globals =
        static_cast<const TvxPDDictionary*>(parms)->GetValue("JBIG2Globals");
    if (globals && globals->IsStream())
      p.globals = StreamRef::Share(static_cast<const TvxPDStream*>(globals)->GetStream());
  }
}

PDObjectPtr ValueCopy(const TvxPDDictionary& dict, std::string_view key, std::string_view alt) {
  PDObjectPtr v = dict.GetValueCopy(key);
  return v->IsNull() ? dict.GetValueCopy(alt) : std::move(v);
}

}  // namespace

TvxFilterParams TvxPDFilterManager::ReadFilterParams(std::string_view filterName,
                                                     const TvxPDBaseObject* decodeParms,
                                                     const TvxPDDictionary* streamDict) {
  TvxFilterParams p;
  for (const FilterName& f : kFilterNames) {
    if (filterName == f.full || (!f.abbreviation.empty() && filterName == f.abbreviation)) {
      p.kind = f.kind;
      break;
    }
  }
  if (p.kind == skCCITTFax) p.columns = 1728;
  if (p.kind == skJBIG2) {
    ReadJBIG2Params(streamDict, p);
    return p;
  }
  if (!decodeParms || !decodeParms->IsDictionary()) return p;
  const auto& parms = static_cast<const TvxPDDictionary&>(*decodeParms);
  switch (p.kind) {
    case skFlate:
    case skLZW:
      ReadInt(parms, "Predictor", p.predictor);
      ReadInt(parms, "Columns", p.columns);
      ReadInt(parms, "Colors", p.colors);
      ReadInt(parms, "BitsPerComponent", p.bitsPerComponent);
      if (p.kind == skLZW) ReadInt(parms, "EarlyChange", p.earlyChange);
      break;
    case skCCITTFax:
      ReadInt(parms, "K", p.k);
      ReadBool(parms, "EndOfLine", p.endOfLine);
      ReadBool(parms, "EncodedByteAlign", p.encodedByteAlign);
      ReadInt(parms, "Columns", p.columns);
      ReadInt(parms, "Rows", p.rows);
      ReadBool(parms, "EndOfBlock", p.endOfBlock);
      ReadBool(parms, "BlackIs1", p.blackIs1);
      break;
    case skDCT:
      ReadInt(parms, "ColorTransform", p.colorTransform);
      break;
    default:
      break;
  }
  return p;
}

RefPtr<TvxFilterStream> TvxPDFilterManager::BuildStage(const TvxFilterParams& p, StreamRef source) {
  // Every stage owns the stage below it: freeing the last stage frees the chain.
  TvxStream* below = source.get();
  switch (p.kind) {
    case skFlate:
      return MakeRef<TvxFlateStream>(std::move(source), p.predictor, p.columns, p.colors,
                                     p.bitsPerComponent);
    case skASCIIHex:
      return MakeRef<TvxASCIIHexStream>(std::move(source));
    case skASCII85:
      return MakeRef<TvxASCII85Stream>(std::move(source));
    case skLZW:
      return MakeRef<TvxLZWStream>(std::move(source), p.predictor, p.columns, p.colors,
                                   p.bitsPerComponent, p.earlyChange);
    case skRunLength:
      return MakeRef<TvxRunLengthStream>(std::move(source));
    case skCCITTFax:
      return MakeRef<TvxCCITTStream>(below, p.k, p.endOfLine, p.encodedByteAlign, p.columns, p.rows,
                                     p.endOfBlock, p.blackIs1, true);
    case skDCT:
      return MakeRef<TvxDCTStream>(std::move(source), p.colorTransform);
    case skJPX:
      return MakeRef<TvxJPXStream>(std::move(source));
    case skJBIG2:
      // The globals stream belongs to its stream object, which the document keeps.
      return MakeRef<TvxJBIG2Stream>(below, p.globals.get(), p.decodeFlag, true);
    default:
      // A filter the engine cannot build reads as no data through LookChar and as the raw
      // bytes below through GetChar.
      return MakeRef<TvxEOFStream>(std::move(source));
  }
}

RefPtr<TvxFilterStream> TvxPDFilterManager::MakeFilter(std::string_view filterName,
                                                       const TvxPDBaseObject* decodeParms,
                                                       const TvxPDDictionary* streamDict,
                                                       StreamRef source) {
  return BuildStage(ReadFilterParams(filterName, decodeParms, streamDict), std::move(source));
}

std::unique_ptr<TvxPDStream> TvxPDFilterManager::MakeDecodedStream(
    std::unique_ptr<TvxPDDictionary> dict, StreamRef source) {
  return MakeDecodedStream(std::move(dict), std::move(source), &BuildStage);
}

std::unique_ptr<TvxPDStream> TvxPDFilterManager::MakeDecodedStream(
    std::unique_ptr<TvxPDDictionary> dict, StreamRef source, const StageFactory& factory) {
  if (!dict) throw PDBaseExceptions::ExInvalidObject();
  if (!source) throw PDBaseExceptions::ExInvalidStream();

  const PDObjectPtr filter = ValueCopy(*dict, "Filter", "F");
  PDObjectPtr parms = ValueCopy(*dict, "DecodeParms", "DP");
  if (parms->IsArray() && static_cast<TvxPDArray&>(*parms).GetCount() == 0)
    parms = std::make_unique<TvxPDNull>();

  auto stage = [&](std::string_view name, const TvxPDBaseObject* p, StreamRef below) {
    return StreamRef(factory(ReadFilterParams(name, p, dict.get()), std::move(below)));
  };

  StreamRef chain;
  if (filter->IsNull() && parms->IsNull()) {
    chain = std::move(source);
  } else if (filter->IsName()) {
    chain = stage(static_cast<TvxPDName&>(*filter).GetValue(), parms.get(), std::move(source));
  } else if (filter->IsArray()) {
    const auto& names = static_cast<const TvxPDArray&>(*filter);
    const TvxPDArray* parmList = parms->IsArray() ? static_cast<TvxPDArray*>(parms.get()) : nullptr;
    chain = std::move(source);
    const int32_t count = std::min<int32_t>(names.GetCount(), kMaxStages);
    for (int32_t i = 0; i < count; ++i) {
      const PDObjectPtr name = names.GetItemCopy(i);
      if (!name->IsName()) {
        chain = MakeRef<TvxEOFStream>(std::move(chain));
        break;
      }
      // Each filter takes the parameter dictionary at its own index; an empty or missing
      // one leaves that filter its defaults.
      const PDObjectPtr parm = parmList ? parmList->GetItemCopy(i) : nullptr;
      chain = stage(static_cast<TvxPDName&>(*name).GetValue(), parm.get(), std::move(chain));
    }
  } else {
    return nullptr;  // `source` and `dict` go with this frame
  }
  return std::make_unique<TvxPDStream>(std::move(chain), std::move(dict));
}

}  // namespace vx
