#include "engine/base/netpbm.h"

#include <algorithm>
#include <cstring>

#include "engine/base/platform_stream.h"

namespace vx {

namespace {
constexpr uint32_t kMaxNumber = 0x7FFFFFFF;
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
}  // namespace

void TPPMGraphic::Refill() {
  const int64_t got = stream_->Read(buffer_, static_cast<int64_t>(kBufferSize));
  if (got <= 0) throw EInvalidGraphic(kStreamReadError);
  bufferPos_ = 0;
  bufferLen_ = static_cast<size_t>(got);
}

void TPPMGraphic::ReadRaw(uint8_t* dest, size_t count) {
  while (count > 0) {
    if (bufferPos_ == bufferLen_) Refill();
    const size_t chunk = std::min(count, bufferLen_ - bufferPos_);
    std::memcpy(dest, buffer_ + bufferPos_, chunk);
    bufferPos_ += chunk;
    dest += chunk;
    count -= chunk;
  }
}

// Skips to the next digit (a "#" starts a comment running to the end of its line), reads
// the decimal number and consumes the one character after it.
uint32_t TPPMGraphic::ReadNumber() {
  int c = ReadByte();
  while (!IsDigit(c)) {
    if (c == '#') {
      while (c != '\n' && c != '\r') c = ReadByte();
    }
    c = ReadByte();
  }
  uint32_t value = 0;
  while (IsDigit(c)) {
    // Saturates, so a long run of digits cannot overflow.
    value = static_cast<uint32_t>(std::min<uint64_t>(value * uint64_t{10} + (c - '0'), kMaxNumber));
    c = ReadByte();
  }
  return value;
}

void TPPMGraphic::RequireBytes(int64_t rowBytes, int32_t height) {
  const int64_t available = static_cast<int64_t>(bufferLen_ - bufferPos_) +
                            std::max<int64_t>(stream_->GetSize() - stream_->GetPosition(), 0);
  if (height > 0 && rowBytes > available / height) throw EInvalidGraphic(kStreamReadError);
}

void TPPMGraphic::StartBitmap(int bitsPerPixel) {
  properties_.bitsPerPixel = bitsPerPixel;
  bitmap_.width = properties_.width;
  bitmap_.height = properties_.height;
  bitmap_.bitsPerPixel = bitsPerPixel;
  if (!bitmap_.Allocate()) throw EInvalidGraphic(kStreamReadError);
}

void TPPMGraphic::LoadNetpbm(TStream& stream, bool minimumIsWhite) {
  stream_ = &stream;
  bufferPos_ = bufferLen_ = 0;
  bitmap_ = BmpImage{};
  properties_ = TImageProperties{};
  // Hands unread buffered bytes back to the stream, whatever way the loader leaves.
  struct GiveBack {
    TPPMGraphic* g;
    ~GiveBack() {
      const auto unread = static_cast<int64_t>(g->bufferLen_ - g->bufferPos_);
      if (unread > 0) g->stream_->Seek(-unread, soFromCurrent);
      g->bufferPos_ = g->bufferLen_ = 0;
    }
  } giveBack{this};

  // The magic: "P" and the kind. The header goes on right after it, so a header on one
  // line ("P4 100 50") reads like one split over several.
  if (ReadByte() != 'P') throw EInvalidGraphic(kInvalidFormat);
  const int kind = ReadByte();
  if (kind < '1' || kind > '6') return;

  const int32_t width = static_cast<int32_t>(ReadNumber());
  const int32_t height = static_cast<int32_t>(ReadNumber());
  const bool bilevel = kind == '1' || kind == '4';
  if (!bilevel) ReadNumber();  // the maximum sample value
  properties_.width = width;
  properties_.height = height;
  properties_.samplesPerPixel = (kind == '3' || kind == '6') ? 3 : 1;
  properties_.bitsPerSample = bilevel ? 1 : 8;
  if (width == 0 || height == 0) return;

  const bool text = kind <= '3';
  if (kind == '1' || kind == '2' || kind == '4' || kind == '5') {
    colorManager_.SetSamplesPerPixel(1);
    colorManager_.SetBitsPerSample(bilevel ? 1 : 8);
  }
  switch (kind) {
    case '4': {
      const int64_t rowBytes = (static_cast<int64_t>(width) + 7) / 8;
      RequireBytes(rowBytes, height);
      StartBitmap(1);
      bitmap_.palette = colorManager_.MakeGrayPalette(minimumIsWhite);
      for (int32_t y = 0; y < height; ++y) ReadRaw(bitmap_.Row(y), static_cast<size_t>(rowBytes));
      break;
    }
    case '1': {
      RequireBytes(2 * static_cast<int64_t>(width), height);  // a digit and a separator each
      StartBitmap(1);
      bitmap_.palette = colorManager_.MakeGrayPalette(minimumIsWhite);
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap_.Row(y);
        uint32_t bits = 0;
        for (int32_t x = 0; x < width; ++x) {
          bits = (bits << 1) | (ReadNumber() & 1);
          if ((x & 7) == 7) row[x >> 3] = static_cast<uint8_t>(bits), bits = 0;
        }
        if (const int spare = width & 7)
          row[width >> 3] = static_cast<uint8_t>(bits << (8 - spare));
      }
      break;
    }
    case '5':
    case '2': {
      RequireBytes((text ? 2 : 1) * static_cast<int64_t>(width), height);
      StartBitmap(8);
      // Raw grays keep black first whatever the caller asks; text grays follow the caller.
      bitmap_.palette = colorManager_.MakeGrayPalette(text && minimumIsWhite);
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap_.Row(y);
        if (!text) {
          ReadRaw(row, static_cast<size_t>(width));
          continue;
        }
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(ReadNumber());
      }
      break;
    }
    case '6':
    case '3': {
      RequireBytes((text ? 6 : 3) * static_cast<int64_t>(width), height);
      StartBitmap(24);
      for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap_.Row(y);
        if (!text) ReadRaw(row, static_cast<size_t>(width) * 3);
        for (int32_t x = 0; x < width; ++x) {
          uint8_t* px = row + 3 * static_cast<size_t>(x);
          if (text) {
            for (int i = 0; i < 3; ++i) px[i] = static_cast<uint8_t>(ReadNumber());
          }
          std::swap(px[0], px[2]);  // red, green, blue in the file; blue, green, red here
        }
      }
      break;
    }
  }
}

}  // namespace vx
