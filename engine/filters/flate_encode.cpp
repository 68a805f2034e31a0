/*
 * Compresses bytes with zlib's deflate. A Deflater owns one z_stream and passes each filled 64 KiB
 * output piece to a callback. Compress collects those pieces into one byte vector. EncodeTo
 * compresses everything the stage's source holds into `dest`, while WriteEncoded compresses a
 * given string and writes it to the source; both use level 1.
 */
#include "engine/filters/flate_encode.h"

#include <zlib.h>

#include <algorithm>
#include <functional>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/encoder_input.h"

namespace vx {

namespace {

constexpr size_t kPiece = 65536;

// One deflate run: input arrives in pieces, output leaves in 64 KiB pieces through `sink`.
class Deflater {
 public:
  Deflater(int level, std::function<void(const uint8_t*, size_t)> sink) : sink_(std::move(sink)) {
    // `open_` is set only once init has succeeded, so the destructor ends only a stream that was
    // opened and not yet finished.
    Check(deflateInit(&z_, level));
    open_ = true;
  }
  ~Deflater() {
    if (open_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Add(const uint8_t* data, size_t size) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    while (z_.avail_in > 0) Step(Z_NO_FLUSH);
  }
  void Finish() {
    z_.next_in = nullptr;
    z_.avail_in = 0;
    // Each step emits at most one piece, so Z_FINISH is repeated until zlib reports the stream's
    // end.
    while (Step(Z_FINISH) != Z_STREAM_END) {
    }
    // Cleared before deflateEnd, so that a throw from Check cannot lead the destructor to end the
    // stream a second time.
    open_ = false;
    Check(deflateEnd(&z_));
  }

 private:
  int Step(int flush) {
    uint8_t piece[kPiece];
    z_.next_out = piece;
    z_.avail_out = kPiece;
    const int rc = deflate(&z_, flush);
    // Z_BUF_ERROR only means no progress was possible in this step, so it is not raised.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) Check(rc);
    if (z_.avail_out < kPiece) sink_(piece, kPiece - z_.avail_out);
    return rc;
  }
  void Check(int rc) {
    if (rc == Z_OK) return;
    // zlib's own message when it set one, otherwise the generic text for the code.
    std::string message = z_.msg ? z_.msg : zError(rc);
    throw ExCompressionError(message);
  }

  z_stream z_{};
  bool open_ = false;
  std::function<void(const uint8_t*, size_t)> sink_;
};

}  // namespace

Bytes TvxFlateEncode::Compress(const uint8_t* data, size_t size, int level) {
  Bytes out;
  Deflater d(level, [&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  // zlib counts input in 32-bit units: feed large inputs in slices.
  for (size_t done = 0; done < size;) {
    // Slices of 1 GiB fit in uInt: a 3 GiB input goes in three slices.
    const size_t n = std::min<size_t>(size - done, 1u << 30);
    d.Add(data + done, n);
    done += n;
  }
  d.Finish();
  return out;
}

int64_t TvxFlateEncode::EncodeTo(TvxStream* dest, int64_t /*count*/) {
  if (!dest || !source_) return 0;
  const Bytes input = ReadEncoderInput(source_);
  const Bytes packed = Compress(input.data(), input.size(), 1);
  TStream* target = dest->GetStream();
  // Without an underlying TStream, the result of the stream's own Write is returned.
  if (!target) return dest->Write(packed);
  target->Write(packed.data(), static_cast<int64_t>(packed.size()));
  // Returns the target's whole size after the write, not only the bytes added.
  return target->GetSize();
}

int64_t TvxFlateEncode::WriteEncoded(const std::string& data, int64_t count) {
  if (!source_) return 0;
  // `count` is clamped to the string: a negative count compresses empty input, which still yields
  // a complete zlib stream.
  const size_t n = static_cast<size_t>(std::clamp<int64_t>(count, 0, data.size()));
  const Bytes packed = Compress(reinterpret_cast<const uint8_t*>(data.data()), n, 1);
  return source_->WriteString(
      std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
}

}  // namespace vx
