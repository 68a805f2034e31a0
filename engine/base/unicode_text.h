#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The Unicode forms a PDF text string may take: UTF-16BE after the bytes FE FF, UTF-8 after
// EF BB BF. Decodes `bytes` when it starts with either mark (NUL characters are left out, a
// lone last byte of UTF-16 is ignored, malformed UTF-8 gives U+FFFD); nullopt otherwise.
std::optional<std::u16string> DecodeUnicodeTextString(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);

}  // namespace vx
