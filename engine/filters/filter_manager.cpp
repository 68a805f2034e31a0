/*
 * Turns a stream dictionary's /Filter and /DecodeParms into a chain of decoding stages over the
 * raw stream data. ReadFilterParams maps a full or abbreviated filter name to a stream kind and
 * reads that kind's parameters. BuildStage constructs the matching decoder, with an end-of-file
 * stage for kinds it cannot build. MakeDecodedStream handles a single name or an array of names,
 * passes each stage the one built before it and wraps the result with the dictionary. The factory
 * argument lets callers replace BuildStage.
 */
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
#include "engine/model/typed_access.h"

namespace vx {

namespace {

struct FilterName {
  std::string_view full;
  std::string_view abbreviation;  // empty: none
  TvxStreamKind kind;
};

// JPXDecode and JBIG2Decode have no abbreviation, so only their full names match.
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

// decodeFlag becomes true only when /Decode is an array whose first item reads as 0; any other
// /Decode clears it, and an absent one leaves the default. The globals stream is shared rather
// than copied.
void ReadJBIG2Params(const TvxPDDictionary* streamDict, TvxFilterParams& p) {
  if (!streamDict) return;
  if (const TvxPDBaseObject* decode = streamDict->GetValue("Decode")) {
    const TvxPDArray* values = AsArray(decode);
    p.decodeFlag = values && AsNumber(values->GetItem(0)) == 0.0;
  }
  if (const TvxPDDictionary* parms = AsDictionary(streamDict->GetValue("DecodeParms")))
    if (const TvxPDStream* globals = AsStream(parms->GetValue("JBIG2Globals")))
      p.globals = StreamRef::Share(globals->GetStream());
}

// The full key wins; the abbreviated key is consulted only when the value under the full key reads
// as null.
PDObjectPtr ValueCopy(const TvxPDDictionary& dict, std::string_view key, std::string_view alt) {
  PDObjectPtr v = dict.GetValueCopy(key);
  return v->IsNull() ? dict.GetValueCopy(alt) : std::move(v);
}

}  // namespace

TvxFilterParams TvxPDFilterManager::ReadFilterParams(std::string_view filterName,
                                                     const TvxPDBaseObject* decodeParms,
                                                     const TvxPDDictionary* streamDict) {
  TvxFilterParams p;
  // Matching is exact, and an unknown name leaves p.kind at its default, which BuildStage turns
  // into an end-of-file stage.
  for (const FilterName& f : kFilterNames) {
    if (filterName == f.full || (!f.abbreviation.empty() && filterName == f.abbreviation)) {
      p.kind = f.kind;
      break;
    }
  }
  // The CCITT width default is set before the parameters are read, so a /Columns entry overrides
  // it.
  if (p.kind == skCCITTFax) p.columns = 1728;
  // JBIG2 takes its parameters from the stream dictionary itself and returns before `decodeParms`
  // is examined.
  if (p.kind == skJBIG2) {
    ReadJBIG2Params(streamDict, p);
    return p;
  }
  const TvxPDDictionary* parms = AsDictionary(decodeParms);
  // Parameters that are not a dictionary leave every default in place. For example, /FlateDecode
  // with /DecodeParms [<<...>>] under a single filter name gets defaults.
  if (!parms) return p;
  switch (p.kind) {
    case skFlate:
    case skLZW:
      // Each IntOr and BoolOr falls back to the value already in p, so absent keys keep the
      // defaults.
      p.predictor = IntOr(parms, "Predictor", p.predictor);
      p.columns = IntOr(parms, "Columns", p.columns);
      p.colors = IntOr(parms, "Colors", p.colors);
      p.bitsPerComponent = IntOr(parms, "BitsPerComponent", p.bitsPerComponent);
      if (p.kind == skLZW) p.earlyChange = IntOr(parms, "EarlyChange", p.earlyChange);
      break;
    case skCCITTFax:
      p.k = IntOr(parms, "K", p.k);
      p.endOfLine = BoolOr(parms, "EndOfLine", p.endOfLine);
      p.encodedByteAlign = BoolOr(parms, "EncodedByteAlign", p.encodedByteAlign);
      p.columns = IntOr(parms, "Columns", p.columns);
      p.rows = IntOr(parms, "Rows", p.rows);
      p.endOfBlock = BoolOr(parms, "EndOfBlock", p.endOfBlock);
      p.blackIs1 = BoolOr(parms, "BlackIs1", p.blackIs1);
      break;
    case skDCT:
      p.colorTransform = IntOr(parms, "ColorTransform", p.colorTransform);
      break;
    default:
      break;
  }
  return p;
}

RefPtr<TvxFilterStream> TvxPDFilterManager::BuildStage(const TvxFilterParams& p, StreamRef source) {
  // Every stage owns the stage below it: freeing the last stage frees the chain.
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
      return MakeRef<TvxCCITTStream>(std::move(source), p.k, p.endOfLine, p.encodedByteAlign,
                                     p.columns, p.rows, p.endOfBlock, p.blackIs1);
    case skDCT:
      return MakeRef<TvxDCTStream>(std::move(source), p.colorTransform);
    case skJPX:
      return MakeRef<TvxJPXStream>(std::move(source));
    case skJBIG2:
      return MakeRef<TvxJBIG2Stream>(std::move(source), p.globals, p.decodeFlag);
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
  // The default factory is BuildStage.
  return MakeDecodedStream(std::move(dict), std::move(source), &BuildStage);
}

std::unique_ptr<TvxPDStream> TvxPDFilterManager::MakeDecodedStream(
    std::unique_ptr<TvxPDDictionary> dict, StreamRef source, const StageFactory& factory) {
  // A null dictionary or source raises instead of returning null.
  if (!dict) throw PDBaseExceptions::ExInvalidObject();
  if (!source) throw PDBaseExceptions::ExInvalidStream();

  const PDObjectPtr filter = ValueCopy(*dict, "Filter", "F");
  PDObjectPtr parms = ValueCopy(*dict, "DecodeParms", "DP");
  // An empty parameter array counts as no parameters, so a dictionary without /Filter but with
  // /DecodeParms [] passes the source through unchanged.
  if (const TvxPDArray* list = AsArray(parms.get()); list && list->GetCount() == 0)
    parms = std::make_unique<TvxPDNull>();

  // Every stage reads its parameters against the same dictionary, which is what JBIG2 needs.
  auto stage = [&](std::string_view name, const TvxPDBaseObject* p, StreamRef below) {
    return StreamRef(factory(ReadFilterParams(name, p, dict.get()), std::move(below)));
  };

  StreamRef chain;
  if (filter->IsNull() && parms->IsNull()) {
    chain = std::move(source);
  } else if (const TvxPDName* single = AsName(filter.get())) {
    chain = stage(single->GetValue(), parms.get(), std::move(source));
  } else if (const TvxPDArray* names = AsArray(filter.get())) {
    const TvxPDArray* parmList = AsArray(parms.get());
    chain = std::move(source);
    // Names beyond kMaxStages are ignored. For example, /Filter [/ASCII85Decode /FlateDecode]
    // first builds an ASCII85 stage over the source and then a Flate stage over that, so reading
    // the result pulls bytes through both stages in list order.
    const int32_t count = std::min<int32_t>(names->GetCount(), kMaxStages);
    for (int32_t i = 0; i < count; ++i) {
      const PDObjectPtr item = names->GetItemCopy(i);
      const TvxPDName* name = AsName(item.get());
      if (!name) {
        // A non-name item ends the chain with an end-of-file stage over the stages built so far.
        chain = MakeRef<TvxEOFStream>(std::move(chain));
        break;
      }
      // Each filter takes the parameter dictionary at its own index; an empty or missing
      // one leaves that filter its defaults.
      const PDObjectPtr parm = parmList ? parmList->GetItemCopy(i) : nullptr;
      chain = stage(name->GetValue(), parm.get(), std::move(chain));
    }
  } else {
    // Any /Filter that is neither a name nor an array yields null.
    return nullptr;  // `source` and `dict` go with this frame
  }
  return std::make_unique<TvxPDStream>(std::move(chain), std::move(dict));
}

}  // namespace vx
