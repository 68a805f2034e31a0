#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/stream.h"
#include "engine/filters/filter_stream.h"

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

// Decodes each case of `kind` in every read mode, twice, through the stage that `make` builds
// over its encoded bytes, and compares with its decoded file, cut to numbers[lengthAt] when
// the case has that many numbers.
using StageMaker = std::function<vx::RefPtr<vx::TvxFilterStream>(const FilterCase&, vx::StreamRef)>;
void CheckCases(const std::string& kind, size_t count, const StageMaker& make,
                size_t lengthAt = 99);

// A memory window over a copy of `bytes`.
vx::StreamRef BytesStream(const vx::Bytes& bytes);

// Reads a stream to its end in one of several ways that must all give the same bytes:
// 0 GetChar, 1 ReadBytes in odd-sized chunks, 2 LookChar/GetChar/ReadBytes mixed, 3 Next.
vx::Bytes ReadWith(vx::TvxStream& s, int mode);
constexpr int kReadModes = 4;

}  // namespace vxtest
