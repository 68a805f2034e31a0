#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/limits.h"
#include "engine/base/stream.h"
#include "engine/filters/filter_stream.h"

namespace vx {

class TvxPDBaseObject;
class TvxPDDictionary;
class TvxPDStream;

// One filter stage as a stream dictionary describes it: the stage's kind (skEOF for a name
// no stage answers to) and its decode parameters, defaults filled in.
struct TvxFilterParams {
  TvxStreamKind kind = skEOF;
  int32_t predictor = 1;
  int32_t columns = 1;  // 1728 for the fax filter
  int32_t colors = 1;
  int32_t bitsPerComponent = 8;
  int32_t earlyChange = 1;
  int32_t k = 0;
  bool endOfLine = false;
  bool encodedByteAlign = false;
  int32_t rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
  int32_t colorTransform = -1;
  bool decodeFlag = true;  // JBIG2: /Decode is absent or starts with 0
  StreamRef globals;       // JBIG2: the data of the /JBIG2Globals stream object
};

// Builds the decode chain of a stream dictionary's /Filter and /DecodeParms entries.
class TvxPDFilterManager : public TvxObject {
 public:
  // A chain deeper than this stops there: the filters after it are not applied.
  static constexpr int kMaxStages = limits::kFilterStages;

  // Makes one stage over `source`, which the stage owns.
  using StageFactory =
      std::function<RefPtr<TvxFilterStream>(const TvxFilterParams&, StreamRef source)>;

  // A new direct stream object over the chain that `dict` describes built over `source`, with
  // `dict` attached. Returns nullptr (freeing `source` and `dict`) when /Filter is of a wrong
  // kind or /DecodeParms comes without /Filter. Raises ExInvalidObject without a dictionary
  // and the object model's ExInvalidStream without a source.
  static std::unique_ptr<TvxPDStream> MakeDecodedStream(std::unique_ptr<TvxPDDictionary> dict,
                                                        StreamRef source);
  // The same with the stages made by `factory`.
  static std::unique_ptr<TvxPDStream> MakeDecodedStream(std::unique_ptr<TvxPDDictionary> dict,
                                                        StreamRef source,
                                                        const StageFactory& factory);

  // One stage by filter name (full or abbreviated, case-sensitive) over `source`, which it
  // owns; parameters come from `decodeParms` only when that is a dictionary. `streamDict`
  // is the whole stream's dictionary (the JBIG2 stage reads it).
  static RefPtr<TvxFilterStream> MakeFilter(std::string_view filterName,
                                            const TvxPDBaseObject* decodeParms,
                                            const TvxPDDictionary* streamDict, StreamRef source);

  // What MakeFilter builds for a name and its parameters.
  static TvxFilterParams ReadFilterParams(std::string_view filterName,
                                          const TvxPDBaseObject* decodeParms,
                                          const TvxPDDictionary* streamDict);
  // The engine's stage for `params` (the end-of-data stream for an unknown name).
  static RefPtr<TvxFilterStream> BuildStage(const TvxFilterParams& params, StreamRef source);
};

}  // namespace vx
