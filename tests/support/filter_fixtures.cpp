/*
 * Reads codec fixtures named in a manifest and checks every case in every read mode. A stage made
 * on a case's encoded bytes is reset and read with one mode, then reset and read with the next
 * mode, and both results must equal the decoded file. ReadWith varies the stream's read calls so
 * that single-byte, chunked, peeked and mixed reads all go through the same decoder.
 */
#include "support/filter_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/base/memory_stream.h"
#include "support/temp_dir.h"

namespace vxtest {

namespace {
std::string Dir() {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/filters/codecs/";
}
}  // namespace

// Each line holds the kind, the encoded name, the decoded name, then any integers. If the manifest
// cannot be opened, the result is an empty vector.
std::vector<FilterCase> FilterCases(const std::string& kind) {
  std::ifstream in(Dir() + "manifest.txt");
  std::vector<FilterCase> cases;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    FilterCase c;
    fields >> c.kind >> c.encoded >> c.decoded;
    for (int n; fields >> n;) c.numbers.push_back(n);
    if (c.kind == kind) cases.push_back(std::move(c));
  }
  return cases;
}

vx::Bytes FilterFixture(const std::string& name) {
  const std::string s = ReadFile(Dir() + name);
  return {s.begin(), s.end()};
}

// When a case lists more than lengthAt numbers, the number at lengthAt cuts the expected bytes to
// that length.
void CheckCases(const std::string& kind, size_t count, const StageMaker& make, size_t lengthAt) {
  const auto cases = FilterCases(kind);
  ASSERT_EQ(cases.size(), count) << kind;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    vx::Bytes expected = FilterFixture(c.decoded);
    if (c.numbers.size() > lengthAt) expected.resize(c.numbers[lengthAt]);
    const vx::Bytes data = FilterFixture(c.encoded);
    for (int mode = 0; mode < kReadModes; ++mode) {
      auto s = make(c, BytesStream(data));
      s->Reset();
      EXPECT_EQ(ReadWith(*s, mode), expected);
      s->Reset();
      EXPECT_EQ(ReadWith(*s, (mode + 1) % kReadModes), expected);
    }
  }
}

vx::StreamRef BytesStream(const vx::Bytes& bytes) {
  return vx::StreamRef(vx::TvxMemoryStream::FromBytes(bytes));
}

vx::Bytes ReadWith(vx::TvxStream& s, int mode) {
  vx::Bytes out;
  uint8_t chunk[1000];
  for (int step = 0;; ++step) {
    int c;
    switch (mode) {
      case 0:
        c = s.GetChar();
        break;
      case 1: {
        // Chunk sizes run 1, 38, 75 and onward, wrapping within 1 to 999; a short read ends the
        // stream.
        const int64_t want = 1 + (step * 37) % 999;
        const int64_t got = s.ReadBytes(chunk, want);
        out.insert(out.end(), chunk, chunk + got);
        if (got < want) return out;
        continue;
      }
      case 2: {
        const int look = s.LookChar();
        // Every third step reads step % 17 bytes, zero when that is 0, and the first byte must
        // equal the byte that LookChar peeked.
        if (step % 3 == 2) {
          const int64_t got = s.ReadBytes(chunk, step % 17);
          if (look >= 0 && step % 17) {
            EXPECT_GT(got, 0);
            if (got > 0) {
              EXPECT_EQ(chunk[0], look);
            }
          }
          out.insert(out.end(), chunk, chunk + got);
          if (look < 0) return out;
          continue;
        }
        c = s.GetChar();
        EXPECT_EQ(look, c);
        break;
      }
      default:
        c = s.Next();
        break;
    }
    if (c < 0) return out;
    out.push_back(static_cast<uint8_t>(c));
  }
}

}  // namespace vxtest
