/*
 * Builds code maps from the Identity names, from CMap files or from embedded streams, and reads
 * and maps the codes of shown strings. Named files are tried folder by folder through a
 * TvxCMapCache, which parses each path once and remembers failures too. CMapCacheOf attaches one
 * such cache to the document. A map holds an optional code map (none for the Identity names) and
 * an optional Unicode map. CharCode reads the bytes of one code, CodeToCID maps it to a CID, and
 * MapCode then sends that CID to Unicode unless raw is set.
 */
#include "engine/fonts/cmap.h"

#include <algorithm>

#include "engine/base/exceptions.h"
#include "engine/base/stream.h"
#include "engine/fonts/cmap_files.h"
#include "engine/fonts/stream_data.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"

namespace vx {
namespace {

std::string JoinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  // A slash is added only when it is missing, so "./CMAPS" and "Adobe-Japan1-UCS2" give
  // "./CMAPS/Adobe-Japan1-UCS2". An empty folder gives the bare name.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The first readable file of that name in the folders, parsed.
std::shared_ptr<const TvxPDCMapParser> FindFile(std::string_view name,
                                                const std::vector<std::string>& folders,
                                                TvxCMapCache& cache) {
  // The name is checked before any path is built. The first folder whose file parses wins, and
  // later folders are not tried.
  if (!IsSafeCMapFileName(name)) return nullptr;
  for (const std::string& folder : folders)
    if (auto parsed = cache.Get(JoinPath(folder, name))) return parsed;
  return nullptr;
}

}  // namespace

TvxCMapCache& CMapCacheOf(TvxPDDocument& document) {
  std::shared_ptr<TvxCMapCache>& slot = document.CMapCacheSlot();
  // Made on first use and kept in the document, so every font of that document shares it.
  if (!slot) slot = std::make_shared<TvxCMapCache>();
  return *slot;
}

std::shared_ptr<const TvxPDCMapParser> TvxCMapCache::Get(const std::string& path) {
  // Failures are cached too: a stored nullptr is returned again without another read, so a file
  // that appears later is not seen.
  if (auto it = parsed_.find(path); it != parsed_.end()) return it->second;
  std::shared_ptr<const TvxPDCMapParser> parsed;
  if (std::optional<std::string> text = ReadRegularFile(path, kMaxCMapFileSize))
    parsed = std::make_shared<const TvxPDCMapParser>(TvxPDCMapParser::FromText(*text));
  // A missing, non-regular or oversized file stores nullptr.
  parsed_.emplace(path, parsed);
  return parsed;
}

std::unique_ptr<TvxPDCMap> TvxPDCMap::CreateByName(std::string_view registryOrdering,
                                                   std::string_view name,
                                                   const std::vector<std::string>& folders,
                                                   TvxCMapCache& cache) {
  std::unique_ptr<TvxPDCMap> cmap(new TvxPDCMap(name, registryOrdering));
  // The Identity names have no code map, and only Identity-V is vertical. The map is returned even
  // when no Unicode map is found.
  if (IsIdentityName(name)) {
    cmap->vertical_ = name == "Identity-V" ? 1 : 0;
    if (!registryOrdering.empty()) cmap->unicodeMap_ = FindFile(registryOrdering, folders, cache);
    return cmap;
  }
  cmap->codeMap_ = FindFile(name, folders, cache);
  // A named file that is not found gives no map, while a missing Unicode map does not stop the map
  // from being returned.
  if (!cmap->codeMap_) return nullptr;
  cmap->vertical_ = cmap->codeMap_->GetWMode();
  // The Unicode map's name comes from the file's own Registry and Ordering, not from the font's
  // registryOrdering argument.
  const std::string unicodeName =
      cmap->codeMap_->GetRegistry() + "-" + cmap->codeMap_->GetOrdering() + "-UCS2";
  cmap->unicodeMap_ = FindFile(unicodeName, folders, cache);
  return cmap;
}

std::unique_ptr<TvxPDCMap> TvxPDCMap::CreateFromText(std::string_view text,
                                                     std::string_view registryOrdering,
                                                     std::string_view name) {
  std::unique_ptr<TvxPDCMap> cmap(new TvxPDCMap(name, registryOrdering));
  // Embedded text gets no Unicode map.
  cmap->codeMap_ = std::make_shared<const TvxPDCMapParser>(TvxPDCMapParser::FromText(text));
  cmap->vertical_ = cmap->codeMap_->GetWMode();
  return cmap;
}

std::unique_ptr<TvxPDCMap> TvxPDCMap::CreateFromStream(TvxPDStream* data,
                                                       std::string_view registryOrdering,
                                                       std::string_view name) {
  std::optional<Bytes> bytes = ReadStreamData(data, kMaxEmbeddedSize);
  // Data over kMaxEmbeddedSize or data that cannot be decoded give no map.
  if (!bytes) return nullptr;
  return CreateFromText(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
      registryOrdering, name);
}

int32_t TvxPDCMap::CharCode(std::string_view text, size_t position, int& byteCount) const {
  auto byte = [&text](size_t i) -> int32_t { return static_cast<uint8_t>(text[i]); };
  if (codeMap_) {
    // As many bytes as the code space ranges give the code that starts here (one without
    // ranges), high byte first.
    if (position >= text.size()) {
      // Past the end, the code is 0 with one byte, so the caller still advances.
      byteCount = 1;
      return 0;
    }
    const std::string_view rest = text.substr(position);
    // Clamped to the bytes left, so a three-byte code found at the last two bytes reads two. Bytes
    // 81 40 give 0x8140.
    byteCount = std::min(codeMap_->CodeLength(rest), static_cast<int>(rest.size()));
    int32_t code = 0;
    for (int i = 0; i < byteCount; ++i) code = code << 8 | byte(position + i);
    return code;
  }
  // Two bytes are always reported, even when only one remains and that byte alone is the code.
  // Bytes 00 41 give 0x0041.
  byteCount = 2;
  if (position + 1 < text.size()) return byte(position) << 8 | byte(position + 1);
  return position < text.size() ? byte(position) : 0;
}

int32_t TvxPDCMap::MapCode(std::string_view text, size_t position, int& byteCount, bool raw) const {
  int32_t code = CodeToCID(CharCode(text, position, byteCount));
  // With a code map, the CID is masked to 16 bits before the Unicode lookup, so -1 becomes 0xFFFF;
  // an Identity code is passed unmasked.
  if (!raw && unicodeMap_) code = unicodeMap_->MapCode(codeMap_ ? code & 0xFFFF : code);
  return code;
}

}  // namespace vx
