#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/object.h"
#include "engine/base/stream.h"

namespace vx {

class TvxFileKeyCache;

enum TvxPDFEncryptionLevel : uint8_t {
  el40Bit = 0,   // 5-byte key
  el128Bit = 1,  // longer keys, up to 16 bytes
};

enum TvxUserPermissionsType : uint8_t {
  AllowCopy,
  AllowModify,
  AllowPrint,
  AllowAnnotation,
  AllowFormFill,
  AllowAccessibility,
  AllowDocAssembly,
  AllowHighResPrint,
};

// A set of permissions in one byte: bit n stands for permission n.
class TvxUserPermissions {
 public:
  constexpr TvxUserPermissions() = default;
  constexpr explicit TvxUserPermissions(uint8_t bits) : bits_(bits) {}
  static constexpr TvxUserPermissions All() { return TvxUserPermissions(0xFF); }

  constexpr bool Has(TvxUserPermissionsType p) const { return (bits_ >> p) & 1; }
  void Include(TvxUserPermissionsType p) { bits_ = static_cast<uint8_t>(bits_ | 1u << p); }
  void Exclude(TvxUserPermissionsType p) { bits_ = static_cast<uint8_t>(bits_ & ~(1u << p)); }
  constexpr uint8_t Bits() const { return bits_; }
  bool operator==(const TvxUserPermissions&) const = default;

 private:
  uint8_t bits_ = 0;
};

// The encryption values of one document. The document fills the input part from its /Encrypt
// dictionary and the trailer's /ID; a successful authentication fills the outcome part of
// another instance. The writer reads the outcome part (passwords, level, permissions).
class TvxEncryptionSettings : public TvxObject {
 public:
  TvxEncryptionSettings() = default;
  TvxEncryptionSettings(const TvxEncryptionSettings&) = default;
  TvxEncryptionSettings(TvxEncryptionSettings&&) = default;
  TvxEncryptionSettings& operator=(const TvxEncryptionSettings&) = default;
  TvxEncryptionSettings& operator=(TvxEncryptionSettings&&) = default;
  // Wipes the passwords: they never outlive the settings that carried them.
  ~TvxEncryptionSettings() override;

  // Outcome of an authentication, and the writer's input.
  bool OwnerAccess = true;  // the owner password matched
  bool Enabled = false;
  TvxPDFEncryptionLevel Level = el128Bit;
  std::string OwnerPassword;
  std::string UserPassword;  // with the owner password: the user password recovered
  TvxUserPermissions UserPermissions;

  // Input: the /Encrypt dictionary and the first string of the trailer's /ID, all as read.
  std::string Filter = "Standard";  // the security handler's name, without "/"
  int V = 0;                        // /V
  int R = 0;                        // /R; 0 when not given: the revision follows Level
  int Length = 0;                   // /Length in bits; 0 when absent
  Bytes O;                          // /O, the bytes of the string (hex strings decoded)
  Bytes U;                          // /U, likewise
  int32_t PermissionFlags = 0;      // /P
  Bytes FileID;                     // the bytes of the first /ID string (hex decoded)
  bool EncryptMetadata = true;      // /EncryptMetadata
  // /V 4 only: the names of /StmF and /StrF (empty when absent, which means Identity) and,
  // for each entry of /CF, its /CFM method name ("V2", "AESV2", "None", ...).
  std::string StreamFilter;
  std::string StringFilter;
  std::map<std::string, std::string> CryptFilterMethods;

  void SetEnabled(bool value) { Enabled = value; }
  void SetLevel(TvxPDFEncryptionLevel value) { Level = value; }
  void SetOwnerPassword(const std::string& value) { OwnerPassword = value; }
  void SetUserPassword(const std::string& value) { UserPassword = value; }
  void SetUserPermissions(TvxUserPermissions value) { UserPermissions = value; }
  void SetFileID(Bytes value) { FileID = std::move(value); }
  void SetPermissionFlags(int32_t value) { PermissionFlags = value; }
  const std::string& GetOwnerPassword() const { return OwnerPassword; }

  // The revision of the standard handler's algorithms (2, 3 or 4).
  int Revision() const;
  // The file key's length in bytes (5 to 16).
  int KeyLength() const;
  // Whether stream data and strings are encrypted at all (a /V 4 document may name the
  // Identity filter for either). Metadata streams are also plain when EncryptMetadata is off.
  bool EncryptsStreams() const;
  bool EncryptsStrings() const;

  // File keys found by authentication, shared by every crypt stream made over these settings
  // (and over copies of them), so a password is checked once per document.
  // Made on first use, so the many throwaway settings that only receive an outcome cost
  // nothing.
  const std::shared_ptr<TvxFileKeyCache>& KeyCache() const;

 private:
  mutable std::shared_ptr<TvxFileKeyCache> keyCache_;
};

// Empty when the standard handler reads the encryption the settings describe; otherwise what
// it cannot read, in words (no password is ever part of it).
std::string UnsupportedEncryption(const TvxEncryptionSettings& settings);
// Raises ExUnsupportedEncryption when UnsupportedEncryption is not empty.
void CheckEncryptionSupported(const TvxEncryptionSettings& settings);

}  // namespace vx
