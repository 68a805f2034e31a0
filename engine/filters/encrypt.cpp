/*
 * Builds the writer-side standard security entries and keys for one object, then enciphers that
 * object's data with RC4. The constructor fixes revision and key length from the level, encodes
 * the permissions into /P, and makes a file identifier as the MD5 of a fixed seed plus `text`. It
 * then computes /O, the file key, /U and the object key in that order. WriteEncoded and EncodeTo
 * both go through Encipher, which uses only the object key.
 */
#include "engine/filters/encrypt.h"

#include <algorithm>

#include "engine/filters/md5.h"
#include "engine/filters/rc4.h"

namespace vx {

namespace {
// Any fixed text of 11 characters serves; it only seeds the file identifier.
constexpr std::string_view kFileIdSeed = "rastrix.pdf";
static_assert(kFileIdSeed.size() == 11);
}  // namespace

// For example, all permissions at 128 bits give 0xFFFFF0C0 | 0x3C | 0xF00 = 0xFFFFFFFC, returned
// as -4. At 40 bits, 0xFFFFFFC0 | 0x3C gives -4 as well.
int32_t TvxEncrypt::PermissionFlagsFor(TvxUserPermissions permissions,
                                       TvxPDFEncryptionLevel level) {
  // Bits 7 and up are reserved and set; at 128 bits the reserved bits 7, 8 and 13-32 only.
  uint32_t p = level == el40Bit ? 0xFFFFFFC0u : 0xFFFFF0C0u;
  const auto grant = [&](TvxUserPermissionsType t, int bit) {
    if (permissions.Has(t)) p |= 1u << (bit - 1);
  };
  grant(AllowPrint, 3);
  grant(AllowModify, 4);
  grant(AllowCopy, 5);
  grant(AllowAnnotation, 6);
  if (level == el128Bit) {
    grant(AllowFormFill, 9);
    grant(AllowAccessibility, 10);
    grant(AllowDocAssembly, 11);
    // High-resolution printing is granted only together with printing.
    if (permissions.Has(AllowPrint)) grant(AllowHighResPrint, 12);
  }
  return static_cast<int32_t>(p);
}

TvxEncrypt::TvxEncrypt(TvxStream* source, const TvxEncryptionSettings& settings,
                       std::string_view text, int32_t objectNumber, int32_t generation)
    : TvxEncrypt(source, settings.OwnerPassword, settings.UserPassword, settings.Level,
                 settings.UserPermissions, text, objectNumber, generation) {}

TvxEncrypt::TvxEncrypt(TvxStream* source, std::string_view ownerPassword,
                       std::string_view userPassword, TvxPDFEncryptionLevel level,
                       TvxUserPermissions permissions, std::string_view text, int32_t objectNumber,
                       int32_t generation)
    : source_(source) {
  const bool weak = level == el40Bit;
  in_.revision = weak ? 2 : 3;
  in_.keyLength = weak ? 5 : 16;
  in_.P = PermissionFlagsFor(permissions, level);

  TvxMD5Context md5;
  MD5Init(md5);
  MD5Update(md5, reinterpret_cast<const uint8_t*>(kFileIdSeed.data()), kFileIdSeed.size());
  MD5Update(md5, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  TvxMD5Digest id;
  MD5Final(id, md5);
  in_.FileID.assign(id.begin(), id.end());

  const TvxPaddedPassword user = PadPassword(userPassword);
  // An empty owner password falls back to the user password for /O.
  const std::string_view owner = ownerPassword.empty() ? userPassword : ownerPassword;
  in_.O = ComputeOwnerEntry(PadPassword(owner), user, in_.revision, in_.keyLength);
  // ComputeFileKey receives in_ with O, P and FileID already filled, and /U is derived from the
  // resulting key, so these steps keep this order.
  fileKey_ = ComputeFileKey(in_, user);
  in_.U = ComputeUserEntry(in_, fileKey_);
  objectKey_ = ObjectKey(fileKey_, objectNumber, generation);
}

TvxEncrypt::~TvxEncrypt() {
  fileKey_.Wipe();
  objectKey_.Wipe();
}

void TvxEncrypt::Encipher(uint8_t* data, size_t count) const {
  if (count > 0) RC4(objectKey_.bytes.data(), objectKey_.length, data, count);
}

int64_t TvxEncrypt::WriteEncoded(const std::string& data, int64_t count) {
  if (!source_ || count <= 0) return 0;
  // count is capped at the length of `data`.
  Bytes bytes(data.begin(), data.begin() + std::min<int64_t>(count, data.size()));
  Encipher(bytes.data(), bytes.size());
  source_->Reset();
  return source_->WriteString(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int64_t TvxEncrypt::EncodeTo(TvxStream* dest, int64_t count) {
  if (!source_ || !dest || count <= 0) return 0;
  // Any exception from reading or writing yields 0, as the declaration promises, even when part of
  // the data was already written.
  try {
    Bytes bytes = source_->ReadAll(count);
    Encipher(bytes.data(), bytes.size());
    dest->WriteString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return static_cast<int64_t>(bytes.size());
  } catch (...) {
    return 0;
  }
}

}  // namespace vx
