/*
 * Serves an encrypted object's bytes in plain form. Each constructor builds a TvxDecrypt, over the
 * source stream or over string bytes, and Init keeps a raw pointer to it while the base class owns
 * it. Reading calls Reset through EnsureLoaded, which deciphers everything and points the
 * rd_/rdEnd_ window at the decryptor's plain buffer. Writing builds a TvxEncrypt on first use from
 * the passwords, level, permissions and text that Init copied.
 */
#include "engine/filters/crypt_stream.h"

#include <algorithm>
#include <cstring>

namespace vx {

TvxCryptStream::TvxCryptStream(StreamRef source, const TvxEncryptionSettings& settings,
                               int32_t objectNumber, int32_t generation, std::string_view text)
    : TvxFilterStream(std::move(source)), objectNumber_(objectNumber), generation_(generation) {
  Init(std::make_unique<TvxDecrypt>(Source(), settings, objectNumber, generation), settings, text);
}

TvxCryptStream::TvxCryptStream(PrivateTag, std::string_view data,
                               const TvxEncryptionSettings& settings, int32_t objectNumber,
                               int32_t generation, std::string_view text)
    : TvxFilterStream(nullptr), objectNumber_(objectNumber), generation_(generation) {
  Init(std::make_unique<TvxDecrypt>(data, settings, objectNumber, generation), settings, text);
}

RefPtr<TvxCryptStream> TvxCryptStream::CreateForString(std::string_view data,
                                                       const TvxEncryptionSettings& settings,
                                                       int32_t objectNumber, int32_t generation,
                                                       std::string_view text) {
  return MakeRef<TvxCryptStream>(PrivateTag{}, data, settings, objectNumber, generation, text);
}

void TvxCryptStream::Init(std::unique_ptr<TvxDecrypt> decrypt,
                          const TvxEncryptionSettings& settings, std::string_view text) {
  // The raw pointer must be taken before the move, because the unique_ptr is empty once SetDecoder
  // owns it.
  decrypt_ = decrypt.get();
  SetDecoder(std::move(decrypt));
  ownerPassword_ = settings.OwnerPassword;
  userPassword_ = settings.UserPassword;
  level_ = settings.Level;
  permissions_ = settings.UserPermissions;
  text_.assign(text);
}

// Wipes the copied passwords before the strings release their memory.
TvxCryptStream::~TvxCryptStream() {
  WipeString(ownerPassword_);
  WipeString(userPassword_);
}

std::optional<Bytes> TvxCryptStream::DecryptString(std::string_view data,
                                                   const TvxEncryptionSettings& settings,
                                                   const std::string& password,
                                                   int32_t objectNumber, int32_t generation) {
  // A local decryptor serves a one-off string; the settings that Authenticate fills into `found`
  // are not used.
  TvxDecrypt decrypt(data, settings, objectNumber, generation);
  TvxEncryptionSettings found;
  if (!decrypt.Authenticate(found, password)) return std::nullopt;
  // Authenticating comes first; Reset then deciphers, and Plain returns those bytes.
  decrypt.Reset();
  return decrypt.Plain();
}

// The deciphered data is served straight from the decryptor's buffer through the inline
// window, so Next and Peek never make a virtual call.
void TvxCryptStream::Reset() {
  decrypt_->Reset();
  const Bytes& plain = decrypt_->Plain();
  // The window points into the decryptor's own buffer, so the bytes are read from it without being
  // copied.
  rd_ = plain.data();
  rdEnd_ = plain.data() + plain.size();
  loaded_ = true;
}

int TvxCryptStream::GetChar() {
  EnsureLoaded();
  return rd_ < rdEnd_ ? *rd_++ : -1;
}

int TvxCryptStream::LookChar() {
  EnsureLoaded();
  return rd_ < rdEnd_ ? *rd_ : -1;
}

int64_t TvxCryptStream::ReadBytes(uint8_t* buffer, int64_t count) {
  EnsureLoaded();
  // A negative count reads nothing, and the result is capped by what remains: a count of 10 with 4
  // bytes left copies 4 and returns 4.
  const int64_t n = std::min<int64_t>(std::max<int64_t>(count, 0), rdEnd_ - rd_);
  if (n > 0) std::memcpy(buffer, rd_, static_cast<size_t>(n));
  rd_ += n;
  return n;
}

TvxEncrypt& TvxCryptStream::Encryptor() {
  // The encryptor is built only once; later calls reuse the same one.
  if (!Encoder()) {
    SetEncoder(std::make_unique<TvxEncrypt>(Source(), ownerPassword_, userPassword_, level_,
                                            permissions_, text_, objectNumber_, generation_));
  }
  return static_cast<TvxEncrypt&>(*Encoder());
}

int64_t TvxCryptStream::WriteString(std::string_view s) {
  return Encryptor().WriteEncoded(std::string(s), static_cast<int64_t>(s.size()));
}

int64_t TvxCryptStream::EncodeTo(TvxStream* dest, int64_t count) {
  return Encryptor().EncodeTo(dest, count);
}

}  // namespace vx
