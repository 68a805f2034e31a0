/*
 * Decodes and encodes run-length data. The decoder reads one length byte, fills run_ with either
 * literal bytes or one repeated byte, and hands them out until the run is used up. The end, once
 * reached, holds until Reset. The encoder reads the whole source, packs it in one pass and writes
 * at most the requested count. TvxRunLengthStream builds both coders on its source.
 */
#include "engine/filters/run_length.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/exceptions.h"
#include "engine/filters/encoder_input.h"

namespace vx {

void TvxRunLengthDecode::Reset() {
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
  position_ = length_ = 0;
  end_ = false;
}

bool TvxRunLengthDecode::NextRun() {
  if (end_) return false;
  if (!source_) throw StreamExceptions::ExInvalidStream();
  position_ = length_ = 0;
  const int l = source_->Next();
  // A missing length byte and the end byte 128 end the data alike.
  if (l < 0 || l == 128) {
    end_ = true;
    return false;
  }
  if (l < 128) {
    // A literal run cut short delivers the bytes that are there, then the data ends.
    length_ = static_cast<int>(source_->Drain(run_, l + 1));
    if (length_ < l + 1) end_ = true;
  } else {
    const int b = source_->Next();
    if (b < 0) {
      end_ = true;
      return false;
    }
    // Length bytes 129 to 255 give 128 down to 2 copies; for example, 254 gives 3.
    length_ = 257 - l;
    std::memset(run_, b, static_cast<size_t>(length_));
  }
  // A literal run that drained no bytes reports no run.
  return length_ > 0;
}

int64_t TvxRunLengthDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count && Available()) {
    const int64_t chunk = std::min<int64_t>(length_ - position_, count - n);
    std::memcpy(buffer + n, run_ + position_, static_cast<size_t>(chunk));
    position_ += static_cast<int>(chunk);
    n += chunk;
  }
  return n;
}

Bytes TvxRunLengthEncode::Encode(const uint8_t* data, size_t size) {
  Bytes out;
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      // A run of 2 to 128 equal bytes becomes 257 - run and the byte; for example, three 'x'
      // become 254, 'x'.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next pair of equal bytes, which starts a repeat run.
    size_t end = i + 1;
    while (end < size && end - i < 128 && !(end + 1 < size && data[end] == data[end + 1])) ++end;
    // Example "abcdd": the literal stops at index 3, where 'd' equals the next byte. It writes 2,
    // 'a', 'b', 'c', and "dd" then becomes a repeat run.
    out.push_back(static_cast<uint8_t>(end - i - 1));
    out.insert(out.end(), data + i, data + end);
    i = end;
  }
  return out;
}

int64_t TvxRunLengthEncode::EncodeTo(TvxStream* dest, int64_t count) {
  if (!dest || count <= 0) return 0;
  const Bytes input = ReadEncoderInput(source_);
  const Bytes packed = Encode(input.data(), input.size());
  // The whole source is packed, but only the first `count` bytes are written.
  return dest->Write(packed.data(), std::min<int64_t>(count, packed.size()));
}

TvxRunLengthStream::TvxRunLengthStream(StreamRef source) : TvxFilterStream(std::move(source)) {
  MakeCoders();
}

void TvxRunLengthStream::MakeCoders() {
  SetDecoder(std::make_unique<TvxRunLengthDecode>(Source()));
  SetEncoder(std::make_unique<TvxRunLengthEncode>(Source()));
}

}  // namespace vx
