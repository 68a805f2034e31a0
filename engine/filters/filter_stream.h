#pragma once

#include <memory>
#include <string>

#include "engine/base/stream.h"

namespace vx {

class TvxEncryptionSettings;

// A decoder: pulls encoded bytes from its source and hands out decoded bytes one at a time.
// The defaults describe a decoder with no data: -1 means the end.
class TvxDecodeBase : public TvxObject {
 public:
  virtual int LookChar() = 0;
  virtual int GetChar() = 0;
  virtual int64_t GetPos() = 0;
  virtual int GetRawChar() = 0;
  virtual void Reset() = 0;
};

class TvxDecode : public TvxDecodeBase {
 public:
  int LookChar() override { return -1; }
  int GetChar() override { return -1; }
  int64_t GetPos() override { return -1; }
  int GetRawChar() override { return -1; }
  void Reset() override {}
  virtual bool Authenticate(TvxEncryptionSettings& settings, const std::string& password) {
    return false;
  }
  // Bulk read: exactly what `count` GetChar calls would deliver, stopping at the end.
  // Decoders with an output buffer override it to copy whole runs.
  virtual int64_t ReadBytes(uint8_t* buffer, int64_t count);
};

// An encoder, used only when documents are written.
class TvxEncodeBase : public TvxObject {
 public:
  virtual int64_t EncodeTo(TvxStream* dest, int64_t count) = 0;
  virtual int64_t WriteEncoded(const std::string& data, int64_t count) { return 0; }
};

class TvxEncode : public TvxEncodeBase {
 public:
  int64_t EncodeTo(TvxStream* dest, int64_t count) override { return 0; }
  int64_t WriteEncoded(const std::string& data, int64_t count) override { return 0; }
};

// One stage of a decode chain. It holds a counted reference on `Source` and reads it through
// its decoder: freeing the last stage frees the whole chain down to the raw window. The
// coders borrow the source from the stage.
class TvxFilterStream : public TvxStream {
 public:
  explicit TvxFilterStream(StreamRef source);
  ~TvxFilterStream() override;

  int64_t Write(const uint8_t*, int64_t) override { return 0; }
  int LookChar() override { return decoder_ ? decoder_->LookChar() : -1; }
  int GetChar() override { return decoder_ ? decoder_->GetChar() : -1; }
  int64_t GetPos() override { return source_ ? source_->GetPos() : 0; }
  TvxStream* GetBaseStream() override { return source_ ? source_->GetBaseStream() : nullptr; }
  TvxStream* GetRawStream() override { return source_ ? source_->GetRawStream() : nullptr; }
  int64_t GetSize() override { return 0; }
  void Reset() override {
    if (decoder_) decoder_->Reset();
  }
  void Seek(int64_t, int) override {}
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;
  int64_t WriteString(std::string_view s) override;
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;
  TStream* GetStream() override { return source_ ? source_->GetStream() : nullptr; }
  void Close() override {
    if (source_) source_->Close();
  }
  int GetRawChar() override { return decoder_ ? decoder_->GetRawChar() : -1; }
  virtual bool Authenticate(TvxEncryptionSettings& settings, const std::string& password);

  TvxStream* Source() const { return source_.get(); }
  TvxDecode* Decoder() const { return decoder_.get(); }
  TvxEncode* Encoder() const { return encoder_.get(); }

 protected:
  void SetDecoder(std::unique_ptr<TvxDecode> d) { decoder_ = std::move(d); }
  void SetEncoder(std::unique_ptr<TvxEncode> e) { encoder_ = std::move(e); }

 private:
  // Declared first so that it is destroyed last: the coders may still point at the source.
  StreamRef source_;
  std::unique_ptr<TvxDecode> decoder_;
  std::unique_ptr<TvxEncode> encoder_;
};

// Stands in for a filter the chain builder cannot build: LookChar sees no data at all, while
// GetChar hands out the undecoded bytes of the stage below.
class TvxEOFStream final : public TvxFilterStream {
 public:
  using TvxFilterStream::TvxFilterStream;
  int LookChar() override { return -1; }
  int GetChar() override { return Source() ? Source()->GetChar() : -1; }
  int64_t ReadBytes(uint8_t*, int64_t) override { return 0; }
  void Reset() override {
    if (Source()) Source()->Reset();
  }
  int GetKind() override { return skEOF; }
};

}  // namespace vx
