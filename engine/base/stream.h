#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"

namespace vx {

class TStream;

// The filter kind a stream reports through GetKind.
enum TvxStreamKind : int {
  skRaw = 0,  // memory or file stream
  skASCIIHex = 1,
  skASCII85 = 2,
  skLZW = 3,
  skRunLength = 4,
  skCCITTFax = 5,
  skDCT = 6,
  skFlate = 7,
  skJBIG2 = 8,
  skJPX = 9,
  skDecrypt = 10,
  skEOF = 11,  // end-of-data stream and the embedded window stream
};

// The engine's reference-counted byte stream with one byte of look-ahead; -1 is the only
// end marker. Holders share a stream through RefPtr (count starts at 1).
//
// Fast path: a stream may expose the bytes it will deliver next as [rd_, rdEnd_). Next()
// and Peek() serve them inline and fall back to the virtual GetChar/LookChar only when the
// window is empty. A stream that exposes a window must treat advancing rd_ exactly as it
// treats GetChar.
class TvxStream : public TvxObject {
 public:
  TvxStream() = default;
  TvxStream(const TvxStream&) = delete;
  TvxStream& operator=(const TvxStream&) = delete;

  virtual int64_t Write(const uint8_t* buffer, int64_t count) = 0;
  virtual int LookChar() = 0;
  virtual int GetChar() = 0;
  virtual int64_t GetPos() = 0;
  virtual TvxStream* GetBaseStream() = 0;
  virtual TvxStream* GetRawStream() = 0;
  virtual int64_t GetSize() = 0;
  virtual void Reset() = 0;
  virtual void Seek(int64_t offset, int origin) = 0;
  // Overwrites the first `count` characters of s (growing s when it is shorter).
  virtual int64_t ReadString(std::string& s, int64_t count);
  virtual int64_t CopyTo(TvxStream* dest, int64_t count);
  // Reads up to `count` bytes into buffer; exactly what a GetChar loop would deliver.
  virtual int64_t ReadBytes(uint8_t* buffer, int64_t count);
  virtual int64_t WriteString(std::string_view s);
  virtual int64_t WriteChar(char c) { return 0; }
  virtual int64_t EncodeTo(TvxStream* dest, int64_t count) { return 0; }
  virtual TStream* GetStream() { return nullptr; }
  virtual void Close() {}
  // Reads one line of at most maxLen bytes (LF or CR LF ends it, neither stored).
  virtual int64_t ReadLine(std::string& buffer, int64_t maxLen);
  virtual int GetRawChar() { return -1; }
  virtual int GetKind() = 0;

  int AddRef() { return ++refCount_; }
  int Release() { return --refCount_; }
  int RefCount() const { return refCount_; }

  // Writer side: reads `source` to its end and writes what it delivered to this stream.
  int64_t CopyFrom(TvxStream* source, int64_t size);

  // Convenience: writes a byte vector or a string.
  int64_t Write(const Bytes& b) { return Write(b.data(), static_cast<int64_t>(b.size())); }

  int Next() { return rd_ < rdEnd_ ? *rd_++ : GetChar(); }
  int Peek() { return rd_ < rdEnd_ ? *rd_ : LookChar(); }
  // Reads the rest of the stream (up to `limit` bytes) through ReadBytes.
  Bytes ReadAll(int64_t limit = INT64_MAX);
  // What a GetChar loop delivers, taking the exposed window in bulk.
  int64_t Drain(uint8_t* buffer, int64_t count);
  // The exposed window, for a reader that takes many bytes at once: moving the start to `to`
  // (within the window) is taking the bytes before it with Next().
  const uint8_t* WindowBegin() const { return rd_; }
  const uint8_t* WindowEnd() const { return rdEnd_; }
  void TakeWindowTo(const uint8_t* to) {
    assert(to >= rd_ && to <= rdEnd_);
    rd_ = to;
  }

 protected:
  const uint8_t* rd_ = nullptr;
  const uint8_t* rdEnd_ = nullptr;

 private:
  int refCount_ = 1;
};

using StreamRef = RefPtr<TvxStream>;

// Base of the memory, file and embedded window streams.
class TvxBaseStream : public TvxStream {
 public:
  TvxStream* GetBaseStream() override { return this; }
  TvxStream* GetRawStream() override { return this; }
  // A new stream of the same class over the same platform stream with its own window.
  virtual RefPtr<TvxBaseStream> MakeSubStream(int64_t start, int64_t length, bool limited) = 0;
  virtual int64_t GetStart() = 0;
  virtual void MoveStart(int64_t delta) = 0;
};

}  // namespace vx
