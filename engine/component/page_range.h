#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Page numbers (1-based) in the order a page range names them, duplicates included.
using TvxPageNumbers = std::vector<int32_t>;

// Turns a page-range text such as "1-5", "3", "1-3,7,10-" or "" (all pages) into page
// numbers. Items are separated by commas or blanks; a double-quoted item may hold both.
// Raises EInvalidPageError on the first bad item; the pages of the items before it stay in
// `pages`. A text without any item leaves `pages` as it was.
void ParsePageRange(const std::string& range, int32_t pageCount, TvxPageNumbers& pages);

}  // namespace vx
