/*
 * Interprets the /Encrypt values a document supplies. It derives the revision and the key length,
 * tells whether streams and strings are encrypted at all, and puts into words any encryption the
 * standard handler cannot read. It also wipes the passwords on destruction and makes the shared
 * file-key cache on first request.
 */
#include "engine/filters/encryption_settings.h"

#include "engine/base/exceptions.h"
#include "engine/filters/standard_security.h"

namespace vx {

TvxEncryptionSettings::~TvxEncryptionSettings() {
  WipeString(OwnerPassword);
  WipeString(UserPassword);
}

const std::shared_ptr<TvxFileKeyCache>& TvxEncryptionSettings::KeyCache() const {
  // Copies of the settings made after this call share the same cache through the copied
  // shared_ptr. Copies made before it each create their own.
  if (!keyCache_) keyCache_ = std::make_shared<TvxFileKeyCache>();
  return keyCache_;
}

int TvxEncryptionSettings::Revision() const {
  if (R != 0) return R;
  return Level == el40Bit ? 2 : 3;
}

// Worked cases: R=3, V=2, Length=128 gives 16; Length=56 gives 7; Length=100 is not a multiple of
// 8 and gives 16. With R=0 the length follows Level.
int TvxEncryptionSettings::KeyLength() const {
  if (R == 0) return Level == el40Bit ? 5 : 16;
  if (R == 2 || V <= 1) return 5;
  if (V == 4) return 16;
  if (Length == 0) return 5;  // /Length defaults to 40 bits
  if (Length % 8 == 0 && Length >= 40 && Length <= 128) return Length / 8;
  return 16;  // a length no key can have: assume the usual 128 bits
}

namespace {

bool IsIdentity(const std::string& cryptFilter) {
  return cryptFilter.empty() || cryptFilter == "Identity";
}

// Empty when a /V 4 crypt filter name is one this handler applies.
std::string UnsupportedCryptFilter(const TvxEncryptionSettings& s, const std::string& name) {
  if (IsIdentity(name)) return {};
  const auto it = s.CryptFilterMethods.find(name);
  if (it == s.CryptFilterMethods.end()) return "crypt filter /" + name + " is not defined";
  const std::string& method = it->second;
  // Of the named methods, only V2 is accepted; missing filters and unknown methods yield a reason.
  if (method == "V2") return {};
  if (method == "AESV2") return "crypt filter method /AESV2 (AES-128)";
  if (method == "AESV3") return "crypt filter method /AESV3 (AES-256)";
  if (method.empty() || method == "None")
    return "crypt filter /" + name + " without a method (decryption left to the application)";
  return "crypt filter method /" + method;
}

}  // namespace

bool TvxEncryptionSettings::EncryptsStreams() const {
  return V != 4 || !IsIdentity(StreamFilter);
}

bool TvxEncryptionSettings::EncryptsStrings() const {
  return V != 4 || !IsIdentity(StringFilter);
}

std::string UnsupportedEncryption(const TvxEncryptionSettings& s) {
  // Checks run in this order (handler, revision, algorithm version, crypt filters), and the first
  // failure is the one reported. R=0 passes because the revision then follows Level.
  if (s.Filter != "Standard")
    return s.Filter.empty() ? "no security handler named" : "security handler /" + s.Filter;
  if (s.R >= 5)
    return "revision " + std::to_string(s.R) + " of the standard security handler (AES-256)";
  if (s.R == 1 || s.R < 0)
    return "revision " + std::to_string(s.R) + " of the standard security handler";
  if (s.V == 3 || s.V >= 5 || s.V < 0) return "algorithm version " + std::to_string(s.V);
  if (s.V == 4) {
    // The stream filter is checked before the string filter.
    for (const std::string* name : {&s.StreamFilter, &s.StringFilter}) {
      std::string why = UnsupportedCryptFilter(s, *name);
      if (!why.empty()) return why;
    }
  }
  return {};
}

void CheckEncryptionSupported(const TvxEncryptionSettings& settings) {
  const std::string why = UnsupportedEncryption(settings);
  if (!why.empty()) throw ExUnsupportedEncryption(why);
}

}  // namespace vx
