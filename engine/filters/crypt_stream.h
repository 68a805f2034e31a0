#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/filters/decrypt.h"
#include "engine/filters/encrypt.h"
#include "engine/filters/encryption_settings.h"
#include "engine/filters/filter_stream.h"

namespace vx {

// The decryption stage of an encrypted document's stream or string. It must be authenticated
// (Authenticate with the document's password) before it hands out data; every Reset deciphers
// the whole data again. The writer-side encryptor is made only when something is written.
class TvxCryptStream final : public TvxFilterStream {
 public:
  // Over an object's raw stream data (null for a stage that only checks passwords): freeing
  // the stage frees the window.
  TvxCryptStream(StreamRef source, const TvxEncryptionSettings& settings, int32_t objectNumber,
                 int32_t generation, std::string_view text = {});
  // Over the bytes of an encrypted string value.
  static RefPtr<TvxCryptStream> CreateForString(std::string_view data,
                                                const TvxEncryptionSettings& settings,
                                                int32_t objectNumber, int32_t generation,
                                                std::string_view text = {});
  ~TvxCryptStream() override;

  // The plain bytes of a string of object (objectNumber, generation), or nothing when the
  // password does not open the document. Raises ExUnsupportedEncryption like Authenticate.
  static std::optional<Bytes> DecryptString(std::string_view data,
                                            const TvxEncryptionSettings& settings,
                                            const std::string& password, int32_t objectNumber,
                                            int32_t generation);

  int GetKind() override { return skDecrypt; }
  void Reset() override;
  int GetChar() override;
  int LookChar() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;
  int64_t WriteString(std::string_view s) override;
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;

  TvxDecrypt& Decryptor() const { return *decrypt_; }
  // The encryptor, made on first use.
  TvxEncrypt& Encryptor();
  bool HasEncryptor() const { return Encoder() != nullptr; }

 private:
  struct PrivateTag {};

 public:
  // Reached only through CreateForString (the tag cannot be named elsewhere).
  TvxCryptStream(PrivateTag, std::string_view data, const TvxEncryptionSettings& settings,
                 int32_t objectNumber, int32_t generation, std::string_view text);

 private:
  void Init(std::unique_ptr<TvxDecrypt> decrypt, const TvxEncryptionSettings& settings,
            std::string_view text);
  void EnsureLoaded() {
    if (!loaded_) Reset();
  }

  TvxDecrypt* decrypt_ = nullptr;
  // What the encryptor needs when it is made.
  std::string ownerPassword_;
  std::string userPassword_;
  TvxPDFEncryptionLevel level_;
  TvxUserPermissions permissions_;
  std::string text_;
  int32_t objectNumber_;
  int32_t generation_;
  bool loaded_ = false;
};

}  // namespace vx
