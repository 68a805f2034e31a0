#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/filters/encryption_settings.h"
#include "engine/filters/filter_stream.h"
#include "engine/filters/standard_security.h"

namespace vx {

// The decryptor of one indirect object's stream data or string: checks a password against
// the document's /O and /U, keeps the file key it finds and deciphers the whole data with the
// object's key on every Reset. Without a successful Authenticate it hands out no data at all.
class TvxDecrypt : public TvxDecode {
 public:
  // Over an object's raw stream data; `source` is not owned and may be null.
  TvxDecrypt(TvxStream* source, const TvxEncryptionSettings& settings, int32_t objectNumber,
             int32_t generation);
  // Over the bytes of an encrypted string held in memory.
  TvxDecrypt(std::string_view data, const TvxEncryptionSettings& settings, int32_t objectNumber,
             int32_t generation);
  ~TvxDecrypt() override;

  // Tries `password` as the owner password, then as the user password. On success fills
  // `settings` with what was found and keeps the file key. Raises ExUnsupportedEncryption
  // when the document's encryption is not one this handler reads.
  bool Authenticate(TvxEncryptionSettings& settings, const std::string& password) override;

  // 0 when `password` is the owner password (`userPassword` then holds the user password it
  // hides, and the file key is kept); -1 otherwise.
  int CheckOwnerPassword(std::string_view password, std::string& userPassword);
  // 0 when `password` (or a 32-byte padded password) is the user password, the file key then
  // being kept; -1 otherwise.
  int CheckUserPassword(std::string_view password);
  // Appends the `count` bytes of `data` deciphered under the key of the given object.
  void DecryptData(const uint8_t* data, size_t count, Bytes& output, int32_t objectNumber,
                   int32_t generation) const;
  // Removes the permissions that /P withholds from a user-password reader.
  void ApplyPermissionFlags();

  void Reset() override;
  int GetChar() override;
  int LookChar() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

  bool IsAuthenticated() const { return fileKey_.length > 0; }
  TvxPDFEncryptionLevel Level() const { return in_.keyLength == 5 ? el40Bit : el128Bit; }
  TvxUserPermissions Permissions() const { return permissions_; }
  // The deciphered data of the last Reset.
  const Bytes& Plain() const { return plain_; }

 private:
  void KeepFileKey(const TvxKey& key);
  void FillSettings(TvxEncryptionSettings& settings, const TvxAuthentication& found);
  void EnsureLoaded() {
    if (!loaded_) Reset();
  }

  std::string unsupported_;  // why the document's encryption cannot be read, if it cannot
  TvxHandlerInputs in_;
  std::shared_ptr<TvxFileKeyCache> cache_;
  TvxKey fileKey_;
  TvxKey objectKey_;
  TvxUserPermissions permissions_ = TvxUserPermissions::All();
  TvxStream* source_;
  std::string data_;  // a string's encrypted bytes
  int32_t objectNumber_;
  int32_t generation_;
  Bytes plain_;
  size_t pos_ = 0;
  bool loaded_ = false;
};

}  // namespace vx
