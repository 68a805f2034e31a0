#pragma once

// The text of a CMap (a code map of a composite font, a CID-to-Unicode map, or a font's
// /ToUnicode stream) read into its ranges and single codes. Lookups go through indexes built
// once after parsing, which give what a scan of the lists in file order gives: the last entry
// that holds a code wins.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/interval_index.h"

namespace vx {

class TStream;

// Codes low..high map to value, value + 1, ...
struct TvxCIDRange {
  int32_t low = 0;
  int32_t high = 0;
  int32_t value = 0;
};

struct TvxCIDCode {
  int32_t code = 0;
  int32_t value = 0;
};

// A code space range: codes of `length` bytes (1 to 4) whose every byte lies between the
// corresponding bytes of low and high.
struct TvxCodeSpaceRange {
  uint32_t low = 0;
  uint32_t high = 0;
  int length = 0;
};

class TvxPDCMapParser {
 public:
  // Parses the whole text at once, from the stream's current position to "endcmap" or the
  // end of the data.
  explicit TvxPDCMapParser(TStream* stream);
  static TvxPDCMapParser FromText(std::string_view text);

  // code + value - low of the last range that holds `code`; -1 when none does.
  int32_t MapRange(int32_t code) const;
  // The value of the last single code equal to `code`; MapRange when there is none.
  int32_t MapCode(int32_t code) const;

  const std::string& GetRegistry() const { return registry_; }
  const std::string& GetOrdering() const { return ordering_; }
  // The token as written.
  const std::string& GetSupplement() const { return supplement_; }
  int32_t GetWMode() const { return wMode_; }
  // In file order.
  const std::vector<TvxCIDRange>& GetRanges() const { return ranges_; }
  const std::vector<TvxCIDCode>& GetCodes() const { return codes_; }
  // In file order; empty when the text declares none.
  const std::vector<TvxCodeSpaceRange>& GetCodeSpaces() const { return codeSpaces_; }
  // The length in bytes (1 to 4) of the code that starts `text` (not empty): the shortest code
  // space range that holds it, else the shortest whose leading bytes match as far as the text
  // goes, else the shortest range; 1 without code space ranges.
  int CodeLength(std::string_view text) const;
  // True when the code space ranges declare codes of other lengths than two bytes.
  bool HasCodesOtherThanTwoBytes() const;
  // Block entries dropped because a number in them could not be read.
  int32_t GetSkippedEntries() const { return skipped_; }

 private:
  class Reader;
  void BuildIndexes();

  std::string ordering_;
  std::string registry_;
  std::string supplement_;
  int32_t wMode_ = 0;
  std::vector<TvxCIDRange> ranges_;
  std::vector<TvxCIDCode> codes_;
  std::vector<TvxCodeSpaceRange> codeSpaces_;
  bool stop_ = false;
  int32_t skipped_ = 0;

  TvxIntervalIndex rangeIndex_;
  // The single codes sorted by code, one per code (the last written).
  std::vector<TvxCIDCode> codeIndex_;
};

}  // namespace vx
