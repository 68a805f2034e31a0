// Parses the input as CMap text (a font's code map or /ToUnicode stream) and checks the indexed
// lookups against a scan of the parsed entries in file order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/fonts/cmap_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vx::TvxPDCMapParser p =
      vx::TvxPDCMapParser::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  // Every entry takes at least two bytes of text.
  if (p.GetRanges().size() + p.GetCodes().size() > size) __builtin_trap();
  // A sample of codes: each range's ends and neighbours, and the single codes.
  auto check = [&p](int32_t code) {
    int32_t scan = -1;
    for (const vx::TvxCIDRange& r : p.GetRanges())
      if (r.low <= code && code <= r.high)
        scan = static_cast<int32_t>(static_cast<uint32_t>(code) + static_cast<uint32_t>(r.value) -
                                    static_cast<uint32_t>(r.low));
    if (p.MapRange(code) != scan) __builtin_trap();
    for (const vx::TvxCIDCode& c : p.GetCodes())
      if (c.code == code) scan = c.value;
    if (p.MapCode(code) != scan) __builtin_trap();
  };
  size_t checked = 0;
  for (const vx::TvxCIDRange& r : p.GetRanges()) {
    if (++checked > 64) break;
    for (int64_t c : {int64_t{r.low} - 1, int64_t{r.low}, int64_t{r.high}, int64_t{r.high} + 1})
      if (c >= INT32_MIN && c <= INT32_MAX) check(static_cast<int32_t>(c));
  }
  checked = 0;
  for (const vx::TvxCIDCode& c : p.GetCodes())
    if (++checked <= 64) check(c.code);
  return 0;
}
