#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stream.h"
#include "engine/filters/encryption_settings.h"

namespace vx {

// The key derivation of the standard security handler (RC4 revisions 2 to 4), shared by the
// decryptor and the encryptor.

using TvxPaddedPassword = std::array<uint8_t, 32>;
using TvxPasswordEntry = std::array<uint8_t, 32>;  // an /O or /U value

// The standard's 32-byte password padding string.
extern const TvxPaddedPassword kPasswordPadding;

// The first 32 bytes of the password, filled up with the padding string.
TvxPaddedPassword PadPassword(std::string_view password);
// The password a padded one stands for: the bytes before the padding string's start.
std::string UnpadPassword(const TvxPaddedPassword& padded);

// A file key (5 to 16 bytes) or an object key (up to 16 bytes).
struct TvxKey {
  std::array<uint8_t, 16> bytes{};
  int length = 0;
  bool operator==(const TvxKey&) const = default;
  void Wipe();
};

// What the key derivation reads of a document's encryption settings.
struct TvxHandlerInputs {
  TvxPasswordEntry O{};
  TvxPasswordEntry U{};
  int32_t P = 0;
  Bytes FileID;
  int revision = 3;
  int keyLength = 16;
  bool encryptMetadata = true;
  bool operator==(const TvxHandlerInputs&) const = default;

  static TvxHandlerInputs From(const TvxEncryptionSettings& settings);
};

// The file key for a padded user password.
TvxKey ComputeFileKey(const TvxHandlerInputs& in, const TvxPaddedPassword& user);
// The /U value a file key gives: 32 bytes at revision 2; at revision 3 and above only the
// first 16 bytes count (the rest is zero here).
TvxPasswordEntry ComputeUserEntry(const TvxHandlerInputs& in, const TvxKey& fileKey);
// True when `fileKey` reproduces the document's /U (32 bytes at revision 2, else 16).
bool MatchesUserEntry(const TvxHandlerInputs& in, const TvxKey& fileKey);
// The RC4 key that enciphers /O, derived from the padded owner password.
TvxKey OwnerKey(const TvxPaddedPassword& owner, int revision, int keyLength);
// /O for an owner and a user password.
TvxPasswordEntry ComputeOwnerEntry(const TvxPaddedPassword& owner, const TvxPaddedPassword& user,
                                   int revision, int keyLength);
// The padded user password that /O hides under the given owner password.
TvxPaddedPassword RecoverUserPassword(const TvxHandlerInputs& in, const TvxPaddedPassword& owner);
// The key of one indirect object's strings and stream.
TvxKey ObjectKey(const TvxKey& fileKey, int32_t objectNumber, int32_t generation);

// What authentication found for one password, kept per document so that every crypt stream
// after the first skips the key derivation. Entries are wiped when the cache goes.
struct TvxAuthentication {
  bool owner = false;
  TvxKey fileKey;
  std::string userPassword;   // owner: the user password recovered; user: the password given
  std::string ownerPassword;  // owner: the password given; user: a generated stand-in
};

class TvxFileKeyCache {
 public:
  TvxFileKeyCache() = default;
  TvxFileKeyCache(const TvxFileKeyCache&) = delete;
  TvxFileKeyCache& operator=(const TvxFileKeyCache&) = delete;
  ~TvxFileKeyCache();

  const TvxAuthentication* Find(const TvxHandlerInputs& in, std::string_view password) const;
  void Store(const TvxHandlerInputs& in, std::string_view password, TvxAuthentication found);

 private:
  struct Entry {
    TvxHandlerInputs inputs;
    std::string password;
    TvxAuthentication found;
  };
  static void Wipe(Entry& e);
  // A document is opened with one password, rarely a few: a short list is enough.
  static constexpr size_t kMaxEntries = 4;
  std::vector<Entry> entries_;
};

// Wipes a string's characters before it is cleared.
void WipeString(std::string& s);

}  // namespace vx
