#include "engine/component/page_range.h"

#include "engine/base/units.h"
#include "engine/base/utils.h"
#include "engine/component/errors.h"

namespace vx {

namespace {

bool IsBlankOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Splits the text the way the class library's comma text does: commas and blanks delimit,
// a double-quoted item may hold both (a doubled quote stands for one), "1,,2" has an empty
// middle item and a trailing comma an empty last one. A NUL ends the text.
std::vector<std::string> SplitCommaText(const std::string& text) {
  std::vector<std::string> items;
  const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < end && IsBlankOrControl(text[p])) ++p;
  };
  skipBlanks();
  while (p < end) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < end) {
        if (text[p] == '"') {
          if (p + 1 < end && text[p + 1] == '"') {
            item.push_back('"');
            p += 2;
            continue;
          }
          ++p;  // the closing quote
          break;
        }
        item.push_back(text[p++]);
      }
    } else {
      const size_t start = p;
      while (p<end&& static_cast<unsigned char>(text[p])> 32 && text[p] != ',') ++p;
      item.assign(text, start, p - start);
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < end && text[p] == ',') {
      if (p + 1 >= end) items.emplace_back();
      do {
        ++p;
      } while (p < end && IsBlankOrControl(text[p]));
    }
  }
  return items;
}

}  // namespace

void ParsePageRange(const std::string& rangeText, int32_t pageCount, TvxPageNumbers& pages) {
  const std::string range = rangeText.empty() ? "1-" + std::to_string(pageCount) : rangeText;
  const std::vector<std::string> items = SplitCommaText(range);
  if (items.empty()) return;
  pages.clear();
  for (const std::string& item : items) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      int32_t n = 0;
      if (!TryParseInt(item, n)) throw EInvalidPageError::Range(range);
      if (n < 1 || n > pageCount) throw EInvalidPageError::Number(n);
      pages.push_back(n);
      continue;
    }
    std::string left = TrimBlanks(item.substr(0, dash));
    std::string right = TrimBlanks(item.substr(dash + 1));
    if (left.empty()) left = "1";
    if (right.empty()) right = std::to_string(pageCount);
    int32_t from = 0, to = 0;
    if (!TryParseInt(left, from) || !TryParseInt(right, to)) throw EInvalidPageError::Range(range);
    // Every bound is checked before the list grows, so a huge range fails at once.
    if (from < 1 || from > to || to > pageCount) throw EInvalidPageError::Range(item);
    pages.reserve(pages.size() + static_cast<size_t>(int64_t{to} - from + 1));
    for (int64_t n = from; n <= to; ++n) pages.push_back(static_cast<int32_t>(n));
  }
}

}  // namespace vx
