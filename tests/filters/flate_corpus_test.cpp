/*
 * Checks the engine's Flate decoder against zlib on streams found in the PDF corpus. ZlibInflate
 * gives the reference bytes and says whether zlib reached the stream end. The test finds each
 * "stream" keyword, decodes the data after it with both decoders, and requires equal output. On
 * damaged data it requires only agreement up to the shorter output.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "engine/filters/flate_stream.h"
#include "support/filter_fixtures.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// zlib's output for the zlib data at `p`, and whether it reached the end of that data.
Bytes ZlibInflate(const uint8_t* p, size_t avail, bool* complete) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(p);
  z.avail_in = static_cast<uInt>(avail);
  Bytes out;
  uint8_t buf[65536];
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    // Each pass empties the 64 KiB buffer into out; the loop ends on Z_STREAM_END or on any error,
    // including Z_BUF_ERROR when the input runs out.
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (rc == Z_OK);
  *complete = rc == Z_STREAM_END;
  inflateEnd(&z);
  return out;
}

// Every Flate stream of the real-world files (up to a budget) decodes as zlib decodes it; where
// zlib gives up on damaged data, both agree as far as zlib got.
TEST(FlateCorpus, AgreesWithZlibOnRealStreams) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(RASTRIX_CORPUS_DIR) / "pdf";
  if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  // About 6 MiB of expected output is compared in all; the budget is checked only between streams.
  int64_t budget = 6 << 20;
  int streams = 0, damaged = 0;
  for (const auto& path : files) {
    if (budget <= 0) break;
    const std::string pdf = vxtest::ReadFile(path.string());
    const auto* bytes = reinterpret_cast<const uint8_t*>(pdf.data());
    for (size_t at = pdf.find("stream"); at != std::string::npos && budget > 0;
         at = pdf.find("stream", at + 6)) {
      size_t start = at + 6;
      if (start < pdf.size() && pdf[start] == '\r') ++start;
      if (start < pdf.size() && pdf[start] == '\n') ++start;
      // Skips anything without a valid zlib header: CMF 0x78 and CMF*256+FLG divisible by 31, e.g.
      // 0x78 0x9C gives 30876 = 31*996.
      if (start + 2 > pdf.size() || bytes[start] != 0x78 ||
          (bytes[start] * 256 + bytes[start + 1]) % 31)
        continue;
      // Caps the input handed to both decoders at 16 MiB.
      const size_t avail = std::min<size_t>(pdf.size() - start, 16 << 20);
      bool complete = false;
      const Bytes expected = ZlibInflate(bytes + start, avail, &complete);
      TvxFlateStream s(vxtest::BytesStream(Bytes(bytes + start, bytes + start + avail)));
      s.Reset();
      // A complete stream asks for one byte more than zlib produced, so extra output fails the
      // check; a damaged one allows 1 MiB more.
      const Bytes got = s.ReadAll(static_cast<int64_t>(expected.size()) + (complete ? 1 : 1 << 20));
      SCOPED_TRACE(testing::Message() << path.filename() << " at " << start);
      if (complete) {
        ASSERT_EQ(got, expected);
      } else {
        ++damaged;
        const size_t n = std::min(got.size(), expected.size());
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, expected.begin()));
      }
      ++streams;
      budget -= static_cast<int64_t>(expected.size());
    }
  }
  RecordProperty("streams", streams);
  RecordProperty("damaged", damaged);
  EXPECT_GT(streams, 100);
}

}  // namespace
}  // namespace vx
