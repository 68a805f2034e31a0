/*
 * Checks the engine's stream windows (TvxFileStream, TvxMemoryStream and TvxEmbededStream) over
 * platform streams against slices of a fixed 200 000-byte buffer. Each window has a start, a
 * length and a limited flag. Slice computes what the window must yield, and Drain reads it back
 * through every read path. Further tests cover seeking in a shared platform stream, sub-streams,
 * reference counts, the ReadBytes, ReadString, CopyTo, CopyFrom and ReadLine helpers, writes that
 * would overflow, and platform file errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/base/embedded_stream.h"
#include "engine/base/exceptions.h"
#include "engine/base/file_stream.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/filter_manager.h"
#include "engine/model/containers.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// 200 000 bytes: more than three of the file cache's blocks and many 256-byte buffers.
std::vector<uint8_t> TestBytes() {
  std::vector<uint8_t> b(200000);
  // Fixed seed 7, so every run and every test sees the same bytes.
  std::mt19937 rng(7);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Models a window. A start outside 0 to size - 1 yields nothing. A limited window ends at start +
// length clamped to the buffer, and a negative length counts as 0. An unlimited window runs to the
// end whatever its length. For example, {255, 258, true} gives bytes 255 to 512, and {5, -20,
// true} gives none.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& all, int64_t start, int64_t length,
                           bool limited) {
  const int64_t size = static_cast<int64_t>(all.size());
  if (start >= size || start < 0) return {};
  int64_t end = limited ? std::min(size, start + std::max<int64_t>(length, 0)) : size;
  return {all.begin() + start, all.begin() + end};
}

// Reads alternately with LookChar/GetChar, Next/Peek and ReadBytes so every path is covered.
std::vector<uint8_t> Drain(TvxStream& s) {
  std::vector<uint8_t> out;
  for (int i = 0;; ++i) {
    // Two LookChar calls and a GetChar must all return the same value, so peeking never advances
    // the stream.
    if (i % 3 == 0) {
      const int look = s.LookChar();
      const int look2 = s.LookChar();
      const int c = s.GetChar();
      EXPECT_EQ(look, c);
      EXPECT_EQ(look2, c);
      if (c < 0) break;
      out.push_back(static_cast<uint8_t>(c));
    } else if (i % 3 == 1) {
      const int c = s.Next();
      if (c < 0) break;
      out.push_back(static_cast<uint8_t>(c));
    } else {
      // A short count marks the end. Only the n bytes reported are kept.
      uint8_t buf[300];
      const int64_t n = s.ReadBytes(buf, sizeof buf);
      out.insert(out.end(), buf, buf + n);
      if (n < static_cast<int64_t>(sizeof buf)) break;
    }
  }
  // Past the end, both reads must keep returning -1.
  EXPECT_EQ(s.GetChar(), -1);
  EXPECT_EQ(s.LookChar(), -1);
  return out;
}

struct Window {
  int64_t start, length;
  bool limited;
};

// Covers empty windows, lengths around a 256-byte buffer, starts just below 65536 and 131072, the
// last byte, starts at and past the end, a negative length, unlimited windows, and lengths running
// past the end.
const Window kWindows[] = {
    {0, 0, true},       {0, 10, true},         {100, 256, true},   {250, 10, true},
    {255, 258, true},   {65530, 20, true},     {199990, 50, true}, {199999, 1, true},
    {200000, 10, true}, {300000, 10, true},    {5, -20, true},     {0, 0, false},
    {199000, 0, false}, {131070, 70000, true}, {1, 199998, true},  {3, 1000000, true},
};

class WindowStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = TestBytes();
    path_ = dir_.File("data.bin");
    vxtest::WriteFile(path_, bytes_);
  }
  vxtest::TempDir dir_;
  std::string path_;
  std::vector<uint8_t> bytes_;
};

TEST_F(WindowStreams, FileStreamWindowsMatchSlices) {
  TFileStream file(path_, TFileStream::Mode::Read);
  for (const Window& w : kWindows) {
    SCOPED_TRACE(::testing::Message()
                 << w.start << "+" << w.length << (w.limited ? " limited" : ""));
    // Each window is drained twice: Reset must bring it back to its start.
    TvxFileStream s(&file, w.start, w.length, w.limited);
    EXPECT_EQ(Drain(s), Slice(bytes_, w.start, w.length, w.limited));
    s.Reset();
    EXPECT_EQ(Drain(s), Slice(bytes_, w.start, w.length, w.limited));
  }
}

TEST_F(WindowStreams, FileStreamOverMemoryPlatformStreamMatchesSlices) {
  TMemoryStream mem(bytes_);
  for (const Window& w : kWindows) {
    SCOPED_TRACE(::testing::Message() << w.start << "+" << w.length);
    // The same windows over a memory platform stream must give what they give over a file.
    TvxFileStream s(&mem, w.start, w.length, w.limited);
    EXPECT_EQ(Drain(s), Slice(bytes_, w.start, w.length, w.limited));
  }
}

TEST_F(WindowStreams, MemoryStreamWindowsMatchSlices) {
  for (const Window& w : kWindows) {
    SCOPED_TRACE(::testing::Message() << w.start << "+" << w.length);
    // A fresh platform stream per window, so no position carries over from the previous one.
    TMemoryStream mem(bytes_);
    TvxMemoryStream s(&mem, w.start, w.length, w.limited);
    EXPECT_EQ(Drain(s), Slice(bytes_, w.start, w.length, w.limited));
  }
}

// Inline image data reach their filters through an embedded window, and decoders read their
// source in bulk: a JPEG's APP0 segment is skipped that way. The embedded window must give
// in bulk what it gives byte by byte, within its count.
TEST(EmbeddedStream, BulkReadsGiveWhatByteReadsGive) {
  auto src = TvxMemoryStream::FromBytes({1, 2, 3, 4, 5, 6});
  // Limited to 4 bytes. GetChar takes one, so a bulk read of 8 returns only the remaining 3, and
  // GetSize then reports 0 left.
  TvxEmbededStream limited(src.get(), 4, true);
  uint8_t buf[8] = {};
  EXPECT_EQ(limited.GetChar(), 1);
  EXPECT_EQ(limited.ReadBytes(buf, 8), 3);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(limited.GetSize(), 0);
  EXPECT_EQ(limited.ReadBytes(buf, 8), 0);
  // An unlimited window starts wherever the source now stands, after byte 4.
  TvxEmbededStream open(src.get(), 0, false);
  EXPECT_EQ(open.ReadAll(), (Bytes{5, 6}));

  const std::string jpeg = vxtest::ReadFile(RASTRIX_TEST_DATA_DIR "/dct/gray.jpg");
  auto file = TvxMemoryStream::FromBytes(Bytes(jpeg.begin(), jpeg.end()));
  auto dict = std::make_unique<TvxPDDictionary>();
  dict->Add("Filter", std::make_unique<TvxPDName>("DCTDecode"));
  // The DCTDecode filter reads the whole JPEG through an embedded window, and decoding must
  // produce some bytes.
  auto image = TvxPDFilterManager::MakeDecodedStream(
      std::move(dict),
      MakeRef<TvxEmbededStream>(file.get(), static_cast<int64_t>(jpeg.size()), true));
  ASSERT_NE(image, nullptr);
  image->Reset();
  EXPECT_GT(image->GetStream()->ReadAll().size(), 0u);
}

TEST_F(WindowStreams, EmbeddedStreamWindowsMatchSlices) {
  TFileStream file(path_, TFileStream::Mode::Read);
  for (const Window& w : kWindows) {
    SCOPED_TRACE(::testing::Message() << w.start << "+" << w.length);
    // The source window starts at w.start with no limit, so the length and limit come only from
    // the embedded window over it.
    TvxFileStream source(&file, w.start, 0, false);
    TvxEmbededStream s(&source, w.length, w.limited);
    // Byte by byte here; bulk reads are checked against these in BulkReadsGiveWhatByteReadsGive.
    std::vector<uint8_t> got;
    for (int c; (c = s.GetChar()) >= 0;) got.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(got, Slice(bytes_, w.start, w.length, w.limited));
  }
}

TEST_F(WindowStreams, TwoFileStreamsOverOnePlatformStreamReadAlternately) {
  TFileStream file(path_, TFileStream::Mode::Read);
  // Reads alternate between two windows of one file. Each must still yield its own slice, whatever
  // position the other left in the shared platform stream.
  TvxFileStream a(&file, 10, 100000, true);
  TvxFileStream b(&file, 150000, 40000, true);
  std::vector<uint8_t> ga, gb;
  for (;;) {
    const int ca = a.GetChar();
    const int cb = b.GetChar();
    if (ca >= 0) ga.push_back(static_cast<uint8_t>(ca));
    if (cb >= 0) gb.push_back(static_cast<uint8_t>(cb));
    if (ca < 0 && cb < 0) break;
  }
  EXPECT_EQ(ga, Slice(bytes_, 10, 100000, true));
  EXPECT_EQ(gb, Slice(bytes_, 150000, 40000, true));
}

TEST_F(WindowStreams, FileStreamSeekMoveStartAndPositions) {
  TFileStream file(path_, TFileStream::Mode::Read);
  TvxFileStream s(&file, 0, 0, false);
  EXPECT_EQ(s.GetChar(), bytes_[0]);
  EXPECT_EQ(s.GetPos(), 1);
  s.Seek(70000, soFromBeginning);
  EXPECT_EQ(s.GetPos(), 70000);
  EXPECT_EQ(s.GetChar(), bytes_[70000]);
  // Another window moves the shared platform stream; a relative seek still counts from here.
  TvxFileStream other(&file, 5, 0, false);
  other.Seek(3, soFromBeginning);
  s.Seek(10, soFromCurrent);
  EXPECT_EQ(s.GetPos(), 70011);
  EXPECT_EQ(s.GetChar(), bytes_[70011]);
  // -1 from the end reaches the last byte, and one more read returns -1.
  s.Seek(-1, soFromEnd);
  EXPECT_EQ(s.GetChar(), bytes_.back());
  EXPECT_EQ(s.GetChar(), -1);
  s.MoveStart(123);  // start 0 -> 123
  EXPECT_EQ(s.GetStart(), 123);
  EXPECT_EQ(s.GetPos(), 123);
  EXPECT_EQ(s.GetChar(), bytes_[123]);
  // A negative absolute position throws EStreamError.
  EXPECT_THROW(s.Seek(-5, soFromBeginning), EStreamError);
  // GetSize still reports the whole file after MoveStart.
  EXPECT_EQ(s.GetSize(), static_cast<int64_t>(bytes_.size()));
}

TEST_F(WindowStreams, SubStreamsOfFileAndMemoryStreams) {
  auto file = std::make_shared<TFileStream>(path_, TFileStream::Mode::Read);
  auto root = MakeRef<TvxFileStream>(file, 0, 0, false);
  // 300 bytes from offset 1000, read after both the parent window and the local file handle have
  // been released.
  RefPtr<TvxBaseStream> sub = root->MakeSubStream(1000, 300, true);
  root.reset();
  file.reset();  // the sub-stream keeps the file alive
  EXPECT_EQ(Drain(*sub), Slice(bytes_, 1000, 300, true));

  auto mem = TvxMemoryStream::FromBytes(bytes_);
  RefPtr<TvxBaseStream> msub = mem->MakeSubStream(500, 3, true);
  EXPECT_EQ(msub->GetChar(), bytes_[500]);
  // A memory sub-stream reports its kind as skRaw.
  EXPECT_EQ(msub->GetKind(), skRaw);
}

TEST(MemoryStream, LookCharAtTheEndDoesNotStepBack) {
  TMemoryStream mem(std::string("ab"));
  TvxMemoryStream s(&mem, 0, 0, false);
  EXPECT_EQ(s.GetChar(), 'a');
  EXPECT_EQ(s.GetChar(), 'b');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.LookChar(), -1);
  EXPECT_EQ(s.GetPos(), 2);
  EXPECT_EQ(s.GetChar(), -1);
}

// A write whose end lies past INT64_MAX (after a seek that saturated there) is refused with
// the stream's write error; its end must not wrap round.
TEST(MemoryStream, WriteWhoseEndOverflowsIsRefused) {
  TMemoryStream mem(std::string("ab"));
  const uint8_t bytes[2] = {'x', 'y'};
  // The seek stands at INT64_MAX, so even a one-byte write would end one past it.
  mem.Seek(INT64_MAX, soFromBeginning);
  EXPECT_THROW(mem.Write(bytes, 1), EWriteError);
  // From INT64_MAX - 1, a two-byte write also ends one past INT64_MAX.
  mem.SetPosition(INT64_MAX - 1);
  EXPECT_THROW(mem.Write(bytes, 2), EWriteError);
  // Refused writes leave the size unchanged.
  EXPECT_EQ(mem.GetSize(), 2);
  const uint8_t byte = 'x';
  // Position 4 is two bytes past the end of a two-byte stream, and writing one byte there makes
  // the size 5.
  mem.SetPosition(4);
  EXPECT_EQ(mem.Write(&byte, 1), 1);  // a short way past the end still extends the stream
  EXPECT_EQ(mem.GetSize(), 5);
}

TEST(MemoryStream, ResetAndCloseRestoreThePlatformPosition) {
  TMemoryStream mem(std::string("0123456789"));
  // A window from offset 2 of length 5. The platform stream is moved to 8 before the window
  // resets.
  TvxMemoryStream s(&mem, 2, 5, true);
  mem.SetPosition(8);
  // Reset places the window at its own start, whatever the platform position is.
  s.Reset();
  EXPECT_EQ(s.GetChar(), '2');
  EXPECT_EQ(s.GetChar(), '3');
  // Close after a Reset puts the platform stream back at 8, where it stood before the Reset.
  s.Close();
  EXPECT_EQ(mem.GetPosition(), 8);
  mem.SetPosition(4);
  s.Close();  // no Reset before: leaves it alone
  EXPECT_EQ(mem.GetPosition(), 4);
}

TEST(EmbeddedStream, CountsDownAndPassesThrough) {
  auto src = TvxMemoryStream::FromBytes({1, 2, 3, 4, 5});
  // GetSize of a limited embedded window counts the bytes still left, falling from 3 to 0. After
  // that, GetKind reports skEOF.
  TvxEmbededStream limited(src.get(), 3, true);
  EXPECT_EQ(limited.GetSize(), 3);
  EXPECT_EQ(limited.GetChar(), 1);
  EXPECT_EQ(limited.GetChar(), 2);
  EXPECT_EQ(limited.GetSize(), 1);
  EXPECT_EQ(limited.GetChar(), 3);
  EXPECT_EQ(limited.GetSize(), 0);
  EXPECT_EQ(limited.GetChar(), -1);
  EXPECT_EQ(limited.GetKind(), skEOF);
  // The unlimited window continues at byte 4, after the 3 bytes the limited one consumed from the
  // shared source.
  TvxEmbededStream open(src.get(), 0, false);
  EXPECT_EQ(open.GetChar(), 4);
  EXPECT_EQ(open.GetChar(), 5);
  EXPECT_EQ(open.GetChar(), -1);
}

TEST(StreamHelpers, ReadBytesStringCopyAndLines) {
  auto s = TvxMemoryStream::FromBytes({'a', 'b', 'c'});
  uint8_t buf[5] = {};
  // Asking for 5 of 3 bytes returns 3, and a zero count reads nothing.
  EXPECT_EQ(s->ReadBytes(buf, 5), 3);
  EXPECT_EQ(s->ReadBytes(buf, 0), 0);

  // A huge count allocates only what is there, and what was not read is zero.
  s->Reset();
  std::string text = "xyzw";
  EXPECT_EQ(s->ReadString(text, int64_t{1} << 40), 3);
  EXPECT_EQ(text, std::string("abc\0", 4));

  s->Reset();
  auto dest = TvxMemoryStream::FromBytes({});
  // A count far past the source copies only its 3 bytes.
  EXPECT_EQ(s->CopyTo(dest.get(), int64_t{1} << 40), 3);
  EXPECT_EQ(dest->GetSize(), 3);

  // A line ends at CR LF or at LF. A lone CR stays inside the line, the last line needs no
  // terminator, and a read after the end returns 0.
  auto lines = TvxMemoryStream::FromBytes({'o', 'n', 'e', '\r', '\n', 't', '\r', 'x', '\n', 'z'});
  std::string line;
  lines->ReadLine(line, 100);
  EXPECT_EQ(line, "one");
  lines->ReadLine(line, 100);
  EXPECT_EQ(line, "t\rx");
  lines->ReadLine(line, 100);
  EXPECT_EQ(line, "z");
  EXPECT_EQ(lines->ReadLine(line, 100), 0);
}

TEST(StreamHelpers, CopyFromReadsToTheEndAndToleratesNoSource) {
  std::vector<uint8_t> big(100000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  auto src = TvxMemoryStream::FromBytes(big);
  auto dest = TvxMemoryStream::FromBytes({});
  // With a count of 0, CopyFrom copies until the source ends, here 100000 bytes.
  EXPECT_EQ(dest->CopyFrom(src.get(), 0), 100000);
  auto* mem = static_cast<TMemoryStream*>(dest->GetStream());
  EXPECT_EQ(mem->Bytes(), big);
  // A null source copies nothing and returns 0.
  EXPECT_EQ(dest->CopyFrom(nullptr, 0), 0);
}

TEST(StreamRefs, LastHolderFreesTheStream) {
  auto s = TvxMemoryStream::FromBytes({1});
  EXPECT_EQ(s->RefCount(), 1);
  {
    // Copying the reference raises the count to 2, and leaving the block lowers it to 1 again.
    StreamRef other = s;
    EXPECT_EQ(s->RefCount(), 2);
  }
  EXPECT_EQ(s->RefCount(), 1);
}

TEST(PlatformFileStream, RefusesFoldersAndMissingFiles) {
  vxtest::TempDir dir;
  // Opening a directory or a missing file for reading throws EFOpenError.
  EXPECT_THROW(TFileStream(dir.path().string(), TFileStream::Mode::Read), EFOpenError);
  EXPECT_THROW(TFileStream(dir.File("missing.pdf"), TFileStream::Mode::Read), EFOpenError);
}

TEST(PlatformFileStream, WritesAndReadsBack) {
  vxtest::TempDir dir;
  {
    TFileStream f(dir.File("out.bin"), TFileStream::Mode::Create);
    EXPECT_EQ(f.Write("hello", 5), 5);
    // A window over the stream being written reads the byte back before the file is closed.
    TvxFileStream s(&f, 0, 0, false);
    EXPECT_EQ(s.GetChar(), 'h');
  }
  // Once the TFileStream is destroyed, the file holds exactly the five bytes written.
  EXPECT_EQ(vxtest::ReadFile(dir.File("out.bin")), "hello");
}

}  // namespace
}  // namespace vx
