/*
 * Checks a password against a document's standard security entries, keeps the file key it yields
 * and serves one object's deciphered bytes as a stream. Authenticate first asks the key cache
 * shared through the settings. Failing that, it tries the password as owner password, which
 * recovers the user password and checks that, and then as user password. Any match goes through
 * KeepFileKey, which also derives the object key and marks the data unloaded. GetChar, LookChar
 * and ReadBytes each call EnsureLoaded, so the first read after a new key runs Reset, which
 * deciphers all of the object's bytes into plain_ at once.
 */
#include "engine/filters/decrypt.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include "engine/base/exceptions.h"
#include "engine/filters/rc4.h"

namespace vx {

namespace {

// The owner password handed out to a user-password reader: a fixed prefix, the local time as
// 14 digits and a random number, so it never opens anything.
std::string GeneratedOwnerPassword() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  std::random_device seed;
  std::uniform_int_distribution<int32_t> pick(0, 2147483646);
  // The random_device is used directly as the engine for one draw in 0..2147483646, appended after
  // the 14-digit stamp.
  return std::string("RxOwner-") + stamp + std::to_string(pick(seed));
}

}  // namespace

TvxDecrypt::TvxDecrypt(TvxStream* source, const TvxEncryptionSettings& settings,
                       int32_t objectNumber, int32_t generation)
    : unsupported_(UnsupportedEncryption(settings)),
      in_(TvxHandlerInputs::From(settings)),
      cache_(settings.KeyCache()),
      source_(source),
      objectNumber_(objectNumber),
      generation_(generation) {}

// Delegating with a null source makes Reset copy data_ instead of reading a stream.
TvxDecrypt::TvxDecrypt(std::string_view data, const TvxEncryptionSettings& settings,
                       int32_t objectNumber, int32_t generation)
    : TvxDecrypt(nullptr, settings, objectNumber, generation) {
  data_.assign(data);
}

TvxDecrypt::~TvxDecrypt() {
  fileKey_.Wipe();
  objectKey_.Wipe();
}

void TvxDecrypt::KeepFileKey(const TvxKey& key) {
  fileKey_ = key;
  // The object key uses the number and generation given at construction. Clearing loaded_ makes
  // the next read run Reset again, so data deciphered under an earlier key is never served.
  objectKey_ = ObjectKey(fileKey_, objectNumber_, generation_);
  loaded_ = false;
}

// On a match KeepFileKey has already copied the key, so wiping this local copy loses nothing.
int TvxDecrypt::CheckUserPassword(std::string_view password) {
  const TvxPaddedPassword padded = PadPassword(password);
  TvxKey key = ComputeFileKey(in_, padded);
  const bool match = MatchesUserEntry(in_, key);
  if (match) KeepFileKey(key);
  key.Wipe();
  return match ? 0 : -1;
}

int TvxDecrypt::CheckOwnerPassword(std::string_view password, std::string& userPassword) {
  const TvxPaddedPassword user = RecoverUserPassword(in_, PadPassword(password));
  userPassword = UnpadPassword(user);
  // The full 32 padded bytes are checked rather than the unpadded text, so a recovered password is
  // tested exactly as RecoverUserPassword produced it.
  return CheckUserPassword(std::string_view(reinterpret_cast<const char*>(user.data()), 32));
}

// permissions_ starts as All and is only narrowed here. For example, P = -3904 (0xFFFFF0C0) has
// bits 3-6 and 9-12 clear, so at revision 3 all eight permissions are withheld, while at revision
// 2 only print, modify, copy and annotation are.
void TvxDecrypt::ApplyPermissionFlags() {
  // PDF numbers the bits of /P from 1.
  const auto withheld = [&](int bit) { return (in_.P & (1u << (bit - 1))) == 0; };
  if (withheld(3)) permissions_.Exclude(AllowPrint);
  if (withheld(4)) permissions_.Exclude(AllowModify);
  if (withheld(5)) permissions_.Exclude(AllowCopy);
  if (withheld(6)) permissions_.Exclude(AllowAnnotation);
  if (in_.revision >= 3) {
    if (withheld(9)) permissions_.Exclude(AllowFormFill);
    if (withheld(10)) permissions_.Exclude(AllowAccessibility);
    if (withheld(11)) permissions_.Exclude(AllowDocAssembly);
    if (withheld(12)) permissions_.Exclude(AllowHighResPrint);
  }
}

void TvxDecrypt::FillSettings(TvxEncryptionSettings& settings, const TvxAuthentication& found) {
  settings.Enabled = true;
  settings.Level = Level();
  settings.OwnerPassword = found.ownerPassword;
  settings.UserPassword = found.userPassword;
  // An owner keeps every permission, and OwnerAccess keeps whatever value `settings` already held.
  if (found.owner) {
    settings.UserPermissions = TvxUserPermissions::All();
  } else {
    ApplyPermissionFlags();
    settings.UserPermissions = permissions_;
    settings.OwnerAccess = false;
  }
}

bool TvxDecrypt::Authenticate(TvxEncryptionSettings& settings, const std::string& password) {
  // Unsupported encryption raises before any password work is done.
  if (!unsupported_.empty()) throw ExUnsupportedEncryption(unsupported_);
  // A cached outcome for these inputs and this password restores the key and the settings without
  // recomputing any hash.
  if (const TvxAuthentication* known = cache_ ? cache_->Find(in_, password) : nullptr) {
    KeepFileKey(known->fileKey);
    FillSettings(settings, *known);
    return true;
  }
  TvxAuthentication found;
  std::string recovered;
  // The owner password is tried first, so a password that matches both counts as the owner's.
  if (CheckOwnerPassword(password, recovered) == 0) {
    found.owner = true;
    found.userPassword = std::move(recovered);
    found.ownerPassword = password;
  } else {
    // The text recovered by a failed owner attempt is wiped before the user attempt.
    WipeString(recovered);
    if (CheckUserPassword(password) != 0) return false;
    found.userPassword = password;
    found.ownerPassword = GeneratedOwnerPassword();
  }
  found.fileKey = fileKey_;
  FillSettings(settings, found);
  if (cache_) cache_->Store(in_, password, std::move(found));
  return true;
}

// The key comes from the given object number and generation, not from this object's own, and
// existing bytes of `output` are kept. Only the appended region is run through RC4, which
// deciphers in place.
void TvxDecrypt::DecryptData(const uint8_t* data, size_t count, Bytes& output, int32_t objectNumber,
                             int32_t generation) const {
  TvxKey key = ObjectKey(fileKey_, objectNumber, generation);
  const size_t start = output.size();
  output.insert(output.end(), data, data + count);
  RC4(key.bytes.data(), key.length, output.data() + start, count);
  key.Wipe();
}

void TvxDecrypt::Reset() {
  // loaded_ is set first, so reads after this Reset do not trigger another one.
  loaded_ = true;
  pos_ = 0;
  plain_.clear();
  // Without a key plain_ stays empty, so GetChar and LookChar return -1 and ReadBytes returns 0.
  if (!IsAuthenticated()) return;  // no key: nothing that could be read as plain data
  if (source_) {
    // Through a small buffer: objects are mostly small, and the buffer keeps its capacity
    // from one Reset to the next.
    source_->Reset();
    uint8_t chunk[4096];
    // Reading stops at the first call that returns 0 or a negative count.
    for (int64_t n; (n = source_->ReadBytes(chunk, sizeof chunk)) > 0;)
      plain_.insert(plain_.end(), chunk, chunk + n);
  } else {
    plain_.assign(data_.begin(), data_.end());
  }
  // An empty buffer is not passed to RC4.
  if (!plain_.empty())
    RC4(objectKey_.bytes.data(), objectKey_.length, plain_.data(), plain_.size());
}

int TvxDecrypt::GetChar() {
  EnsureLoaded();
  return pos_ < plain_.size() ? plain_[pos_++] : -1;
}

int TvxDecrypt::LookChar() {
  EnsureLoaded();
  return pos_ < plain_.size() ? plain_[pos_] : -1;
}

int64_t TvxDecrypt::ReadBytes(uint8_t* buffer, int64_t count) {
  EnsureLoaded();
  // A negative count is treated as 0, and the count is capped at the bytes left after pos_.
  const size_t n =
      std::min<size_t>(static_cast<size_t>(std::max<int64_t>(count, 0)), plain_.size() - pos_);
  if (n > 0) std::memcpy(buffer, plain_.data() + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

}  // namespace vx
