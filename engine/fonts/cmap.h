#pragma once

// The code map of a composite font: turns the codes of a shown string into CIDs and, for a
// font that is not embedded, CIDs into Unicode through the "<Registry>-<Ordering>-UCS2" map.
// Built in for the Identity names, read from a CMap file, or embedded in the PDF file.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/stream.h"
#include "engine/fonts/cmap_parser.h"

namespace vx {

class TvxPDDocument;
class TvxPDStream;

// Parsed CMap files by path, kept for a document's life so that every font naming the same
// CMap shares one parse. A file that could not be read is remembered as absent.
class TvxCMapCache {
 public:
  // The parsed file, or nullptr when it is missing, not a regular file or too large.
  std::shared_ptr<const TvxPDCMapParser> Get(const std::string& path);
  size_t Size() const { return parsed_.size(); }

 private:
  std::map<std::string, std::shared_ptr<const TvxPDCMapParser>, std::less<>> parsed_;
};

// The document's cache, made on first use.
TvxCMapCache& CMapCacheOf(TvxPDDocument& document);

class TvxPDCMap {
 public:
  // The largest embedded CMap (or /ToUnicode) data that is parsed; larger data give no map.
  static constexpr int64_t kMaxEmbeddedSize = limits::kEmbeddedCMapBytes;

  // "Identity", "Identity-H" and "Identity-V" are built in; any other name is a file looked
  // up in `folders` in order. `registryOrdering` ("Adobe-Japan1-UCS2") names the Unicode map
  // of the Identity names. Names that are not a plain file name give no map.
  static std::unique_ptr<TvxPDCMap> CreateByName(std::string_view registryOrdering,
                                                 std::string_view name,
                                                 const std::vector<std::string>& folders,
                                                 TvxCMapCache& cache);
  // A code map from CMap text (a decoded embedded stream), without a Unicode map.
  static std::unique_ptr<TvxPDCMap> CreateFromText(std::string_view text,
                                                   std::string_view registryOrdering,
                                                   std::string_view name);
  // The decoded data of an embedded stream; nothing when the data cannot be decoded or pass
  // kMaxEmbeddedSize.
  static std::unique_ptr<TvxPDCMap> CreateFromStream(TvxPDStream* data,
                                                     std::string_view registryOrdering,
                                                     std::string_view name);

  // The code at byte `position` (0-based) of a shown string. A code map reads as many bytes as
  // its code space ranges give (one when it declares none) and maps them through its single
  // codes and ranges; the Identity names read two bytes, high first (or the last byte alone).
  // Then, unless `raw`, through the Unicode map when there is one.
  int32_t MapCode(std::string_view text, size_t position, int& byteCount, bool raw) const;
  // The character code at `position` before any mapping, as MapCode reads it.
  int32_t CharCode(std::string_view text, size_t position, int& byteCount) const;
  // A character code's CID: through the code map's single codes and ranges (-1 when none
  // holds it), or the code itself for the Identity names.
  int32_t CodeToCID(int32_t code) const { return codeMap_ ? codeMap_->MapCode(code) : code; }

  const std::string& GetName() const { return name_; }
  const std::string& GetRegistryOrdering() const { return registryOrdering_; }
  // The writing mode: 0 horizontal, 1 vertical (the file's /WMode, or the Identity name's).
  int32_t GetVertical() const { return vertical_; }
  // nullptr for the Identity names.
  const TvxPDCMapParser* GetCodeMap() const { return codeMap_.get(); }
  const TvxPDCMapParser* GetUnicodeMap() const { return unicodeMap_.get(); }

  static bool IsIdentityName(std::string_view name) {
    return name == "Identity" || name == "Identity-H" || name == "Identity-V";
  }

 private:
  TvxPDCMap(std::string_view name, std::string_view registryOrdering)
      : name_(name), registryOrdering_(registryOrdering) {}

  std::string name_;
  std::string registryOrdering_;
  int32_t vertical_ = 0;
  std::shared_ptr<const TvxPDCMapParser> codeMap_;
  std::shared_ptr<const TvxPDCMapParser> unicodeMap_;
};

}  // namespace vx
