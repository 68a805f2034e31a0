// The standard security handler with the encryption values taken from the input: password
// checks, key derivation and the decryption of a stream and a string of one object.
//
// Input (little-endian): uint8 V, uint8 R, int16 Length, int32 P, uint8 flags (1 metadata
// encrypted, 2 40-bit level, 4 a handler other than Standard, 8 /O and /U made from the
// owner and user passwords below, 16 a /V 4 crypt filter StdCF with method V2 for streams
// and strings), then five byte strings each behind its uint8 length: /O, /U, /ID, the owner
// password and the user password; then the password tried (uint8 length and bytes), int32
// object number, uint16 generation, and the rest: the encrypted data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/filters/crypt_stream.h"
#include "engine/filters/encryption_settings.h"
#include "engine/filters/standard_security.h"
#include "fuzz_support.h"

namespace {

std::string AsText(const vx::Bytes& b) {
  return std::string(b.begin(), b.end());
}

// /O and /U as a writer would make them for these passwords.
void MakeEntries(vx::TvxEncryptionSettings& s, const std::string& owner, const std::string& user) {
  vx::TvxHandlerInputs in = vx::TvxHandlerInputs::From(s);
  in.O = vx::ComputeOwnerEntry(vx::PadPassword(owner), vx::PadPassword(user), in.revision,
                               in.keyLength);
  s.O.assign(in.O.begin(), in.O.end());
  const vx::TvxKey key = vx::ComputeFileKey(in, vx::PadPassword(user));
  const vx::TvxPasswordEntry u = vx::ComputeUserEntry(in, key);
  s.U.assign(u.begin(), u.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::InputReader input(data, size);
  vx::TvxEncryptionSettings settings;
  settings.V = input.U8();
  settings.R = input.U8();
  settings.Length = input.I16();
  settings.PermissionFlags = static_cast<int32_t>(input.U16() | uint32_t{input.U16()} << 16);
  const uint8_t flags = input.U8();
  settings.EncryptMetadata = flags & 1;
  settings.Level = flags & 2 ? vx::el40Bit : vx::el128Bit;
  if (flags & 4) settings.Filter = "Other";
  if (flags & 16) {
    settings.StreamFilter = settings.StringFilter = "StdCF";
    settings.CryptFilterMethods["StdCF"] = "V2";
  }
  settings.O = input.Take(input.U8());
  settings.U = input.Take(input.U8());
  settings.FileID = input.Take(input.U8());
  const std::string owner = AsText(input.Take(input.U8()));
  const std::string user = AsText(input.Take(input.U8()));
  const std::string password = AsText(input.Take(input.U8()));
  const auto objectNumber = static_cast<int32_t>(input.U16() | uint32_t{input.U16()} << 16);
  const int32_t generation = input.U16();
  const vx::Bytes encrypted = input.Rest();
  const bool supported = vx::UnsupportedEncryption(settings).empty();
  const bool consistent = (flags & 8) && supported;
  if (consistent) MakeEntries(settings, owner, user);

  try {
    vx::TvxCryptStream stage(vx::TvxMemoryStream::FromBytes(encrypted), settings, objectNumber,
                             generation);
    vx::TvxEncryptionSettings outcome;
    const bool opened = stage.Authenticate(outcome, password);
    if (!supported) __builtin_trap();  // unsupported encryption must raise
    if (opened) {
      vxfuzz::CheckStage(stage, encrypted.size());
      stage.Reset();
      const vx::Bytes plain = stage.ReadAll();
      if (plain.size() != encrypted.size()) __builtin_trap();
      // The same object's string is deciphered with the same key.
      const std::optional<vx::Bytes> text = vx::TvxCryptStream::DecryptString(
          std::string_view(reinterpret_cast<const char*>(encrypted.data()), encrypted.size()),
          settings, password, objectNumber, generation);
      if (!text || *text != plain) __builtin_trap();
    }
    if (consistent) {
      // Entries made for these passwords must open with either of them.
      vx::TvxCryptStream byOwner(vx::TvxMemoryStream::FromBytes(encrypted), settings, objectNumber,
                                 generation);
      vx::TvxCryptStream byUser(vx::TvxMemoryStream::FromBytes(encrypted), settings, objectNumber,
                                generation);
      vx::TvxEncryptionSettings ownerOutcome, userOutcome;
      if (!byOwner.Authenticate(ownerOutcome, owner) || !byUser.Authenticate(userOutcome, user))
        __builtin_trap();
    }
  } catch (const vx::Exception&) {
    if (supported) __builtin_trap();  // only unsupported encryption may raise here
  }
  return 0;
}
