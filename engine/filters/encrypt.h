#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/filters/encryption_settings.h"
#include "engine/filters/filter_stream.h"
#include "engine/filters/standard_security.h"

namespace vx {

// The writer-side encryptor of one indirect object: derives /O, /U, /P, a file identifier and
// the keys from the passwords, the level and the permissions (revision 2 at 40 bits, revision 3
// at 128 bits), and enciphers data with the object's key.
class TvxEncrypt : public TvxEncode {
 public:
  // `text` seeds the file identifier (the writer passes the document's creation date), so
  // every object of one document gets the same identifier and keys.
  TvxEncrypt(TvxStream* source, std::string_view ownerPassword, std::string_view userPassword,
             TvxPDFEncryptionLevel level, TvxUserPermissions permissions, std::string_view text,
             int32_t objectNumber, int32_t generation);
  // Takes the passwords, the level and the permissions from `settings`.
  TvxEncrypt(TvxStream* source, const TvxEncryptionSettings& settings, std::string_view text,
             int32_t objectNumber, int32_t generation);
  ~TvxEncrypt() override;

  // Enciphers the first `count` bytes of `data`, resets the source and writes them into it.
  int64_t WriteEncoded(const std::string& data, int64_t count) override;
  // Reads `count` bytes from the source, enciphers them and writes them to `dest`; returns
  // how many were written, 0 when anything failed.
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;
  // Enciphers in place under this object's key.
  void Encipher(uint8_t* data, size_t count) const;

  // What a writer puts into /Encrypt and /ID.
  const TvxPasswordEntry& O() const { return in_.O; }
  const TvxPasswordEntry& U() const { return in_.U; }
  int32_t P() const { return in_.P; }
  const Bytes& FileID() const { return in_.FileID; }
  int Revision() const { return in_.revision; }
  const TvxKey& FileKey() const { return fileKey_; }

  // /P for a set of permissions at a level.
  static int32_t PermissionFlagsFor(TvxUserPermissions permissions, TvxPDFEncryptionLevel level);

 private:
  TvxHandlerInputs in_;
  TvxKey fileKey_;
  TvxKey objectKey_;
  TvxStream* source_;
};

}  // namespace vx
