/*
 * Bulk reading and copying for TvxStream, built on its one-byte interface. Drain is the core: it
 * copies the exposed window [rd_, rdEnd_) with memcpy and falls back to GetChar one byte at a time
 * when the window is empty. ReadBytes, ReadAll, ReadString and CopyTo all reach it, ReadLine walks
 * with Next and Peek, and CopyFrom pulls another stream through Drain and writes the result here.
 */
#include "engine/base/stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"

namespace vx {

int64_t TvxStream::ReadBytes(uint8_t* buffer, int64_t count) { return Drain(buffer, count); }

int64_t TvxStream::Drain(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  // The window is checked again after each GetChar, since a stream may expose a fresh window when
  // it refills. The first -1 ends the loop, so a count short of the request means the end was
  // reached.
  while (n < count) {
    if (rd_ < rdEnd_) {
      const int64_t chunk = std::min<int64_t>(rdEnd_ - rd_, count - n);
      std::memcpy(buffer + n, rd_, static_cast<size_t>(chunk));
      rd_ += chunk;
      n += chunk;
      continue;
    }
    const int c = GetChar();
    if (c < 0) break;
    buffer[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

// The output grows one 64 KiB chunk at a time. With the default limit and a 100-byte stream, it
// resizes to 65536, gets 100, shrinks to 100 and stops on the short read.
Bytes TvxStream::ReadAll(int64_t limit) {
  Bytes out;
  constexpr int64_t kChunk = 64 * 1024;
  while (static_cast<int64_t>(out.size()) < limit) {
    const int64_t want = std::min(kChunk, limit - static_cast<int64_t>(out.size()));
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(want));
    const int64_t got = ReadBytes(out.data() + old, want);
    out.resize(old + static_cast<size_t>(got));
    if (got < want) break;
  }
  return out;
}

// Reads in bounded chunks so that a huge count never allocates more than the data holds.
int64_t TvxStream::ReadString(std::string& s, int64_t count) {
  if (count <= 0) return 0;
  Bytes data = ReadAll(count);
  const int64_t got = static_cast<int64_t>(data.size());
  // s grows only to what arrived and never shrinks: with s 8 long, count 10 and 4 bytes read, s
  // stays 8 long and characters 4 to 7 become zero.
  if (static_cast<int64_t>(s.size()) < count) s.resize(static_cast<size_t>(std::max(got, static_cast<int64_t>(s.size()))));
  std::memcpy(s.data(), data.data(), static_cast<size_t>(got));
  // Characters asked for but not delivered read as zero, as the byte array they come from.
  const int64_t zeroEnd = std::min<int64_t>(count, static_cast<int64_t>(s.size()));
  if (zeroEnd > got) std::memset(s.data() + got, 0, static_cast<size_t>(zeroEnd - got));
  return got;
}

int64_t TvxStream::CopyTo(TvxStream* dest, int64_t count) {
  if (count <= 0) return 0;
  // The whole count is read into memory before one Write; the bytes read are returned, not what
  // dest took, and a null dest only consumes them.
  Bytes data = ReadAll(count);
  if (dest && !data.empty()) dest->Write(data.data(), static_cast<int64_t>(data.size()));
  return static_cast<int64_t>(data.size());
}

int64_t TvxStream::WriteString(std::string_view s) {
  return Write(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int64_t>(s.size()));
}

int64_t TvxStream::ReadLine(std::string& buffer, int64_t maxLen) {
  buffer.clear();
  // A blank line also returns 0, so only this Peek tells the end from an empty line; a lone CR is
  // kept as a character.
  if (Peek() < 0) return 0;
  while (static_cast<int64_t>(buffer.size()) < maxLen) {
    const int c = Next();
    if (c < 0 || c == '\n') break;
    if (c == '\r' && Peek() == '\n') {
      Next();
      break;
    }
    buffer.push_back(static_cast<char>(c));
  }
  return static_cast<int64_t>(buffer.size());
}

int64_t TvxStream::CopyFrom(TvxStream* source, int64_t size) {
  if (!source) return 0;
  // The size is only a first guess at the buffer; the source's own end decides.
  if (size == 0 && source->GetStream()) size = source->GetStream()->GetSize();
  Bytes data;
  data.reserve(static_cast<size_t>(std::clamp<int64_t>(size, 0, 1 << 20)));
  for (;;) {
    const size_t old = data.size();
    // Each chunk equals what is already held, so the buffer doubles: 4096, 8192, 16384. A chunk
    // filled only in part ends the copy.
    const size_t chunk = std::max<size_t>(4096, old);  // geometric growth
    data.resize(old + chunk);
    const int64_t got = source->Drain(data.data() + old, static_cast<int64_t>(chunk));
    data.resize(old + static_cast<size_t>(got));
    if (got < static_cast<int64_t>(chunk)) break;
  }
  return Write(data.data(), static_cast<int64_t>(data.size()));
}

}  // namespace vx
