#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/stream.h"

namespace vxtest {

// One line of tests/data/filters/manifest.txt: kind, encoded file, decoded file, numbers.
struct FilterCase {
  std::string kind;
  std::string encoded;
  std::string decoded;
  std::vector<int> numbers;
};

std::vector<FilterCase> FilterCases(const std::string& kind);
vx::Bytes FilterFixture(const std::string& name);

// A memory window over a copy of `bytes`.
vx::StreamRef BytesStream(const vx::Bytes& bytes);

// Reads a stream to its end in one of several ways that must all give the same bytes:
// 0 GetChar, 1 ReadBytes in odd-sized chunks, 2 LookChar/GetChar/ReadBytes mixed, 3 Next.
vx::Bytes ReadWith(vx::TvxStream& s, int mode);
constexpr int kReadModes = 4;

}  // namespace vxtest
