/*
 * Performs the key derivation for the standard security handler. It pads and unpads passwords and
 * computes the file key from a padded user password, /O, /P and the file ID. It checks that key
 * against /U, builds or undoes /O with a key from the owner password, and derives per-object keys.
 * Digests and temporary keys are wiped after use. TvxFileKeyCache keeps a few earlier
 * authentications, each matched by password and inputs, so repeated lookups skip the hashing.
 */
#include "engine/filters/standard_security.h"

#include <algorithm>
#include <cstring>

#include "engine/filters/md5.h"
#include "engine/filters/rc4.h"
#include "engine/filters/secure_wipe.h"

namespace vx {

const TvxPaddedPassword kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// Revision 3 and above encipher 20 times, with the key's bytes XORed with the pass number.
void RC4Twenty(const TvxKey& key, uint8_t* data, size_t count, bool descending) {
  for (int pass = 0; pass < 20; ++pass) {
    // Running the passes from 19 down to 0 undoes passes run from 0 to 19.
    const int i = descending ? 19 - pass : pass;
    TvxKey k = key;
    // Each pass key is the key with every byte XORed with the pass number; for example, byte 0x10
    // becomes 0x13 in pass 3.
    for (int b = 0; b < k.length; ++b) k.bytes[b] = static_cast<uint8_t>(k.bytes[b] ^ i);
    RC4(k.bytes.data(), k.length, data, count);
    k.Wipe();
  }
}

// Revision 3 and above hash the first n bytes of the digest 50 more times.
void Rehash50(TvxMD5Digest& digest, int n) {
  // Each round hashes only the first n bytes of the previous digest.
  for (int i = 0; i < 50; ++i) digest = MD5(digest.data(), static_cast<size_t>(n));
}

TvxKey KeyFromDigest(const TvxMD5Digest& digest, int n) {
  TvxKey key;
  key.length = n;
  std::copy_n(digest.begin(), n, key.bytes.begin());
  return key;
}

}  // namespace

void TvxKey::Wipe() {
  SecureWipe(bytes.data(), bytes.size());
}

void WipeString(std::string& s) {
  SecureWipe(s.data(), s.size());
  s.clear();
}

TvxPaddedPassword PadPassword(std::string_view password) {
  TvxPaddedPassword padded;
  const size_t n = std::min<size_t>(password.size(), 32);
  std::memcpy(padded.data(), password.data(), n);
  // Example: a 5-byte password is followed by the first 27 bytes of the padding string.
  std::memcpy(padded.data() + n, kPasswordPadding.data(), 32 - n);
  return padded;
}

std::string UnpadPassword(const TvxPaddedPassword& padded) {
  size_t n = 0;
  while (n < 32 && std::memcmp(padded.data() + n, kPasswordPadding.data(), 32 - n) != 0) ++n;
  return std::string(reinterpret_cast<const char*>(padded.data()), n);
}

TvxHandlerInputs TvxHandlerInputs::From(const TvxEncryptionSettings& settings) {
  TvxHandlerInputs in;
  // /O and /U longer than 32 bytes are cut; shorter ones leave the rest zero.
  std::copy_n(settings.O.begin(), std::min<size_t>(settings.O.size(), 32), in.O.begin());
  std::copy_n(settings.U.begin(), std::min<size_t>(settings.U.size(), 32), in.U.begin());
  in.P = settings.PermissionFlags;
  in.FileID = settings.FileID;
  in.revision = settings.Revision();
  in.keyLength = settings.KeyLength();
  in.encryptMetadata = settings.EncryptMetadata;
  return in;
}

TvxKey ComputeFileKey(const TvxHandlerInputs& in, const TvxPaddedPassword& user) {
  TvxMD5Context md5;
  MD5Init(md5);
  MD5Update(md5, user.data(), user.size());
  MD5Update(md5, in.O.data(), in.O.size());
  // /P enters the hash as four little-endian bytes, sign bits included.
  const uint8_t p[4] = {static_cast<uint8_t>(in.P), static_cast<uint8_t>(in.P >> 8),
                        static_cast<uint8_t>(in.P >> 16), static_cast<uint8_t>(in.P >> 24)};
  MD5Update(md5, p, 4);
  MD5Update(md5, in.FileID.data(), in.FileID.size());
  // At revision 4 and above, unencrypted metadata adds four 0xFF bytes to the hash.
  if (in.revision >= 4 && !in.encryptMetadata) {
    static const uint8_t kPlainMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    MD5Update(md5, kPlainMetadata, 4);
  }
  TvxMD5Digest digest;
  MD5Final(digest, md5);
  // Revision 2 keys are always 5 bytes; later revisions use the key length.
  const int n = in.revision == 2 ? 5 : in.keyLength;
  if (in.revision >= 3) Rehash50(digest, n);
  TvxKey key = KeyFromDigest(digest, n);
  SecureWipe(digest.data(), digest.size());
  return key;
}

TvxPasswordEntry ComputeUserEntry(const TvxHandlerInputs& in, const TvxKey& fileKey) {
  TvxPasswordEntry entry{};
  if (in.revision == 2) {
    // At revision 2, /U is the padding string enciphered once with the file key.
    entry = kPasswordPadding;
    RC4(fileKey.bytes.data(), fileKey.length, entry.data(), entry.size());
    return entry;
  }
  TvxMD5Context md5;
  MD5Init(md5);
  MD5Update(md5, kPasswordPadding.data(), kPasswordPadding.size());
  MD5Update(md5, in.FileID.data(), in.FileID.size());
  TvxMD5Digest digest;
  MD5Final(digest, md5);
  // At revision 3 and above, the digest fills bytes 0 to 15 and is enciphered 20 times; bytes 16
  // to 31 stay zero.
  std::copy(digest.begin(), digest.end(), entry.begin());
  RC4Twenty(fileKey, entry.data(), 16, false);
  return entry;
}

bool MatchesUserEntry(const TvxHandlerInputs& in, const TvxKey& fileKey) {
  const TvxPasswordEntry expected = ComputeUserEntry(in, fileKey);
  const size_t count = in.revision == 2 ? 32 : 16;
  return std::memcmp(expected.data(), in.U.data(), count) == 0;
}

TvxKey OwnerKey(const TvxPaddedPassword& owner, int revision, int keyLength) {
  // The owner key hashes only the padded owner password, with no file data.
  TvxMD5Digest digest = MD5(owner.data(), owner.size());
  const int n = revision == 2 ? 5 : keyLength;
  if (revision >= 3) Rehash50(digest, n);
  TvxKey key = KeyFromDigest(digest, n);
  SecureWipe(digest.data(), digest.size());
  return key;
}

TvxPasswordEntry ComputeOwnerEntry(const TvxPaddedPassword& owner, const TvxPaddedPassword& user,
                                   int revision, int keyLength) {
  TvxKey key = OwnerKey(owner, revision, keyLength);
  TvxPasswordEntry entry = user;
  if (revision == 2)
    RC4(key.bytes.data(), key.length, entry.data(), entry.size());
  else
    RC4Twenty(key, entry.data(), entry.size(), false);
  key.Wipe();
  return entry;
}

TvxPaddedPassword RecoverUserPassword(const TvxHandlerInputs& in, const TvxPaddedPassword& owner) {
  TvxKey key = OwnerKey(owner, in.revision, in.keyLength);
  TvxPaddedPassword user = in.O;
  if (in.revision == 2)
    RC4(key.bytes.data(), key.length, user.data(), user.size());
  else
    RC4Twenty(key, user.data(), user.size(), true);
  key.Wipe();
  return user;
}

TvxKey ObjectKey(const TvxKey& fileKey, int32_t objectNumber, int32_t generation) {
  uint8_t input[16 + 5];
  // The hash input is the file key followed by the low three bytes of the object number and the
  // low two of the generation, little-endian.
  std::memcpy(input, fileKey.bytes.data(), static_cast<size_t>(fileKey.length));
  uint8_t* p = input + fileKey.length;
  p[0] = static_cast<uint8_t>(objectNumber);
  p[1] = static_cast<uint8_t>(objectNumber >> 8);
  p[2] = static_cast<uint8_t>(objectNumber >> 16);
  p[3] = static_cast<uint8_t>(generation);
  p[4] = static_cast<uint8_t>(generation >> 8);
  TvxMD5Digest digest = MD5(input, static_cast<size_t>(fileKey.length) + 5);
  // Example: a 5-byte file key gives a 10-byte object key; a 16-byte file key is capped at 16.
  TvxKey key = KeyFromDigest(digest, std::min(fileKey.length + 5, 16));
  SecureWipe(input, sizeof input);
  SecureWipe(digest.data(), digest.size());
  return key;
}

void TvxFileKeyCache::Wipe(Entry& e) {
  WipeString(e.password);
  WipeString(e.found.userPassword);
  WipeString(e.found.ownerPassword);
  e.found.fileKey.Wipe();
}

TvxFileKeyCache::~TvxFileKeyCache() {
  for (Entry& e : entries_) Wipe(e);
}

const TvxAuthentication* TvxFileKeyCache::Find(const TvxHandlerInputs& in,
                                               std::string_view password) const {
  // A hit needs both the password and every input to match, so the same password for another
  // document misses.
  for (const Entry& e : entries_)
    if (e.password == password && e.inputs == in) return &e.found;
  return nullptr;
}

void TvxFileKeyCache::Store(const TvxHandlerInputs& in, std::string_view password,
                            TvxAuthentication found) {
  // With four entries, the oldest is wiped and removed first.
  if (entries_.size() >= kMaxEntries) {
    Wipe(entries_.front());
    entries_.erase(entries_.begin());
  }
  entries_.push_back(Entry{in, std::string(password), std::move(found)});
}

}  // namespace vx
