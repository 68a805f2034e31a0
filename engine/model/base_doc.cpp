/*
 * Keeps one opened document's objects and its security state. Open builds the reader over the
 * stream, takes its own copy of the trailer, reads /Encrypt into the security settings and checks
 * the password; only after that do the decryption hooks treat the document as encrypted. GetObject
 * guards against nested reloads of the same number and hands off to LoadObject, which looks in the
 * catalog and encryption holders, then the cache, then the reader, and files each newly read
 * object in one of those three places so the document owns it. GetCatalog, GetEncrypt and GetInfo
 * resolve their trailer entry once and remember both the dictionary and its object number.
 */
#include "engine/model/base_doc.h"

#include <algorithm>
#include <limits>

#include "engine/base/exceptions.h"
#include "engine/base/utils.h"
#include "engine/filters/crypt_stream.h"
#include "engine/filters/encryption_settings.h"
#include "engine/model/containers.h"
#include "engine/model/reader.h"
#include "engine/model/typed_access.h"
#include "engine/model/xref.h"

namespace vx {

// A second object under the same number replaces and frees the earlier one.
void TvxPDCollection::Put(PDObjectPtr obj) {
  if (!obj) throw ExInvalidObject();
  const int32_t n = obj->GetObjNum();
  objects_[n] = std::move(obj);
}

// Lookup only: the collection keeps ownership, and an unknown number gives nullptr.
TvxPDBaseObject* TvxPDCollection::Get(int32_t objNum) const {
  const auto it = objects_.find(objNum);
  return it == objects_.end() ? nullptr : it->second.get();
}

TvxPDBaseDoc::TvxPDBaseDoc() = default;

// The cache goes before the reader: cached stream objects may still read through windows of
// the file the reader holds.
TvxPDBaseDoc::~TvxPDBaseDoc() {
  // These raw pointers point into objects owned by the holders reset below, so they are cleared
  // first.
  info_ = catalog_ = encrypt_ = nullptr;
  cache_.reset();
  catalogObj_.reset();
  encryptObj_.reset();
  trailer_.reset();
  reader_.reset();
}

TvxPDBaseObject* TvxPDBaseDoc::GetObject(int32_t objNum) {
  // Negative numbers never reach the guard or the reader.
  if (objNum < 0) return nullptr;
  // The scope is false when objNum is already being loaded or the depth limit is reached; it stays
  // entered until this call returns, so all of LoadObject runs inside it.
  const TvxRecursionGuard::Scope scope = loading_.Enter(TvxRecursionKey::ObjectNumber(objNum));
  return scope ? LoadObject(objNum) : nullptr;
}

bool TvxPDBaseDoc::IsLoading(int32_t objNum) const {
  return loading_.IsActive(TvxRecursionKey::ObjectNumber(objNum));
}

namespace {

// The bytes of a string object: hex digits decoded as plain pairs, never as text.
Bytes StringBytes(const TvxPDBaseObject* o) {
  const TvxPDString* s = AsString(o);
  if (!s) return {};
  if (s->IsHex()) return HexToBytes(s->GetValue());
  return Bytes(s->GetValue().begin(), s->GetValue().end());
}

}  // namespace

TvxPDBaseObject* TvxPDBaseDoc::LoadObject(int32_t objNum) {
  // The two holders come first because objects recognised by /Type are kept there and never enter
  // the cache.
  if (catalogObj_ && catalogObj_->GetObjNum() == objNum) return catalogObj_.get();
  if (encryptObj_ && encryptObj_->GetObjNum() == objNum) return encryptObj_.get();
  // A cached object marked as an error answers nullptr without going back to the reader.
  if (cache_)
    if (TvxPDBaseObject* o = cache_->Get(objNum)) return o->IsError() ? nullptr : o;
  if (!reader_) return nullptr;
  PDObjectPtr obj = reader_->GetObject(objNum);
  if (!obj) return nullptr;
  // The raw pointer is taken before obj is moved; whichever holder below takes obj owns it from
  // then on.
  TvxPDBaseObject* result = obj.get();
  if (const TvxPDDictionary* d = AsDictionary(result)) {
    // The first object typed /Catalog or /Encrypt is kept as such; a second never replaces it.
    if (!catalogObj_ && d->IsType("Catalog")) {
      catalogObj_ = std::move(obj);
      return result;
    }
    if (!encryptObj_ && d->IsType("Encrypt")) {
      encryptObj_ = std::move(obj);
      return result;
    }
  }
  // The cache is made on first need, here and in AddObject.
  if (!cache_) cache_ = std::make_unique<TvxPDCollection>();
  cache_->Put(std::move(obj));
  return result;
}

void TvxPDBaseDoc::AddObject(PDObjectPtr obj) {
  if (!cache_) cache_ = std::make_unique<TvxPDCollection>();
  cache_->Put(std::move(obj));
}

// Follows LoadObject's placement: a catalog or encryption dictionary is found in its holder,
// anything else in the cache; a number not loaded yet counts as not written.
bool TvxPDBaseDoc::IsObjectWritten(int32_t objNum) const {
  for (const TvxPDBaseObject* o : {catalogObj_.get(), encryptObj_.get()})
    if (o && o->GetObjNum() == objNum) return o->IsWritten();
  const TvxPDBaseObject* o = cache_ ? cache_->Get(objNum) : nullptr;
  return o && o->IsWritten();
}

void TvxPDBaseDoc::Open(std::shared_ptr<TStream> stream, const std::string& password) {
  // Dropping the old reader first releases its hold on the previous stream before stream_ is
  // replaced.
  reader_.reset();
  stream_ = std::move(stream);
  reader_ = std::make_unique<TvxPDReader>(this);
  reader_->Open(stream_);
  // The trailer is a copy owned here and bound to this document, so its indirect references
  // resolve through GetObject.
  trailer_ = reader_->GetTrailerCopy();
  if (trailer_) trailer_->SetDocument(this);
  // ReadEncryption sets encrypted_; until then DecryptString and MakeDecryptStream pass data
  // through, which is how /Encrypt's own strings are read as stored.
  if (TvxPDDictionary* encrypt = GetEncrypt()) ReadEncryption(encrypt);
  if (!encrypted_) return;
  // Encryption this handler cannot read is refused here, before anything is "decrypted".
  CheckEncryptionSupported(*security_);
  // A stage with no data and object 0 serves only to test the password against the settings; the
  // matching settings are filled into found.
  TvxCryptStream check(nullptr, *security_, 0, 0);
  auto found = std::make_unique<TvxEncryptionSettings>();
  if (!check.Authenticate(*found, password)) throw ExInvalidPassword();
  // owner_ records whether the password matched as owner password; the password is kept for
  // decrypting each later string and stream.
  owner_ = found->OwnerAccess;
  auth_ = std::move(found);
  password_ = password;
}

TvxPDDictionary* TvxPDBaseDoc::GetEncrypt() {
  // Only a found dictionary is remembered; while encrypt_ is null each call looks in the trailer
  // again.
  if (encrypt_ || !trailer_) return encrypt_;
  const TvxPDBaseObject* raw = trailer_->GetValueRaw("Encrypt");
  // Read while the document does not count as encrypted yet: its strings stay as stored.
  encrypt_ = AsDictionary(trailer_->GetValue("Encrypt"));
  // A direct /Encrypt dictionary has no object number of its own, so -1 is stored.
  if (encrypt_) encryptNum_ = raw && raw->IsIndirectRef() ? raw->GetObjNum() : -1;
  return encrypt_;
}

void TvxPDBaseDoc::ReadEncryption(TvxPDDictionary* encrypt) {
  security_ = std::make_unique<TvxEncryptionSettings>();
  TvxEncryptionSettings& s = *security_;
  // Only the first /ID string is taken, as decoded bytes when it is hex.
  if (const auto* ids = AsArray(trailer_->GetValue("ID")); ids && ids->GetCount() > 0)
    s.FileID = StringBytes(ids->GetItem(0));
  s.Filter = NameOr(encrypt, "Filter", "Standard");
  s.V = IntOr(encrypt, "V", 0);
  s.R = IntOr(encrypt, "R", 0);
  s.Length = IntOr(encrypt, "Length", 0);
  s.O = StringBytes(encrypt->GetValue("O"));
  s.U = StringBytes(encrypt->GetValue("U"));
  s.PermissionFlags = IntOr(encrypt, "P", 0);
  // Without /EncryptMetadata the settings' own default stands.
  s.EncryptMetadata = BoolOr(encrypt, "EncryptMetadata", s.EncryptMetadata);
  s.StreamFilter = NameOr(encrypt, "StmF", "");
  s.StringFilter = NameOr(encrypt, "StrF", "");
  // Each named crypt filter in /CF maps to its /CFM method; entries that are not dictionaries are
  // skipped.
  if (TvxPDDictionary* cf = AsDictionary(encrypt->GetValue("CF"))) {
    for (int32_t i = 0; i < cf->GetCount(); ++i)
      if (TvxPDDictionary* f = AsDictionary(cf->GetValueAt(i)))
        s.CryptFilterMethods[cf->GetKey(i)] = NameOr(f, "CFM", "");
  }
  // /Length 40 (or none) is the 40-bit level, 128 the 128-bit one; other lengths keep the
  // settings' own level and are read from Length.
  if (!encrypt->GetValue("Length") || s.Length == 40)
    s.Level = el40Bit;
  else if (s.Length == 128)
    s.Level = el128Bit;
  encrypted_ = true;
}

StreamRef TvxPDBaseDoc::MakeDecryptStream(StreamRef data, int32_t objNum, int32_t genNum) {
  // Data passes through unchanged unless the document is encrypted and the settings cover streams.
  if (!encrypted_ || !security_ || !security_->EncryptsStreams()) return data;
  auto crypt = MakeRef<TvxCryptStream>(std::move(data), *security_, objNum, genNum);
  TvxEncryptionSettings outcome;
  crypt->Authenticate(outcome, password_);
  return crypt;
}

std::string TvxPDBaseDoc::DecryptString(std::string bytes, int32_t objNum, int32_t genNum) {
  if (!encrypted_ || !security_ || !security_->EncryptsStrings()) return bytes;
  auto plain = TvxCryptStream::DecryptString(bytes, *security_, password_, objNum, genNum);
  // When decryption gives no result the bytes come back as stored.
  return plain ? std::string(plain->begin(), plain->end()) : bytes;
}

// Unlike GetEncrypt, a missing or broken /Root throws, and nothing is remembered until a /Root
// with /Pages is found, so each call retries.
TvxPDDictionary* TvxPDBaseDoc::GetCatalog() {
  if (catalog_) return catalog_;
  const TvxPDBaseObject* raw = trailer_ ? trailer_->GetValueRaw("Root") : nullptr;
  TvxPDDictionary* root = trailer_ ? AsDictionary(trailer_->GetValue("Root")) : nullptr;
  if (!root) throw ExBadRootObj();
  if (!root->GetValue("Pages")) throw ExNoPageTreeObj();
  catalogNum_ = raw && raw->IsIndirectRef() ? raw->GetObjNum() : -1;
  catalog_ = root;
  return catalog_;
}

TvxPDDictionary* TvxPDBaseDoc::GetInfo() {
  if (info_ || !trailer_) return info_;
  const TvxPDBaseObject* raw = trailer_->GetValueRaw("Info");
  // An /Info that is not a dictionary counts as absent.
  if (TvxPDDictionary* info = AsDictionary(trailer_->GetValue("Info"))) {
    info_ = info;
    infoNum_ = raw && raw->IsIndirectRef() ? raw->GetObjNum() : -1;
    const TvxPDString* date = AsString(info->GetValue("CreationDate"));
    // A hex creation date is replaced by a literal string with the same text.
    if (date && date->IsHex())
      info->SetValue("CreationDate", std::make_unique<TvxPDString>(date->GetText(), false));
    return info_;
  }
  // A document without information gets a dictionary in memory with the engine's producer.
  info_ = AddNewDictionary();
  // When object numbers are used up info_ stays null and the next call tries again.
  if (!info_) return nullptr;
  info_->Add("Producer", std::make_unique<TvxPDString>("Brenvoss Scrivlet v 4.0", false));
  infoNum_ = info_->GetObjNum();
  // The trailer now refers to the new number, so its /Info resolves through the cache from here
  // on.
  trailer_->SetValue("Info", std::make_unique<TvxPDIndirectRef>(infoNum_, 0));
  return info_;
}

// Example: with a highest object number of 57 the new dictionary is 58 0 and the table's maximum
// becomes 58; without a reader or table it is numbered 1.
TvxPDDictionary* TvxPDBaseDoc::AddNewDictionary() {
  TvxPDXRef* xref = reader_ ? reader_->GetXRef() : nullptr;
  // Keeps the +1 below from overflowing.
  if (xref && xref->GetMaxObjNum() == std::numeric_limits<int32_t>::max()) return nullptr;
  const int32_t number = xref ? xref->GetMaxObjNum() + 1 : 1;
  if (xref) xref->SetMaxObjNum(number);
  auto dict = TvxPDDictionary::CreateIndirect(number, 0, this);
  TvxPDDictionary* result = dict.get();
  AddObject(std::move(dict));
  return result;
}

// Values are taken as stored, so a hex string yields its digits, not the decoded bytes
// ReadEncryption uses.
void TvxPDBaseDoc::GetTrailerIDs(std::string& id1, std::string& id2) const {
  id1.clear();
  id2.clear();
  const auto* ids = trailer_ ? AsArray(trailer_->GetValue("ID")) : nullptr;
  if (!ids) return;
  // A missing item leaves its id empty, since GetItem gives nullptr out of range.
  if (const TvxPDString* s = AsString(ids->GetItem(0))) id1 = s->GetValue();
  if (const TvxPDString* s = AsString(ids->GetItem(1))) id2 = s->GetValue();
}

TvxUserPermissions TvxPDBaseDoc::GetPermissionFlags(uint8_t permissionBits) {
  // Settings are made when none exist, so an unencrypted document can be asked too; they stay in
  // security_.
  if (!security_) security_ = std::make_unique<TvxEncryptionSettings>();
  TvxEncryptionSettings& s = *security_;
  // Taken as unsigned so a negative /P is tested bit by bit.
  const uint32_t p = static_cast<uint32_t>(s.PermissionFlags);
  // permissionBits is indexed by the permission's enum value; example: /P 20 grants print (4) and
  // copy (16), and bit 1 << AllowModify in permissionBits adds modify as well.
  auto grant = [&](TvxUserPermissionsType perm, uint32_t pBit) {
    if ((p & pBit) || (permissionBits & (1u << perm))) s.UserPermissions.Include(perm);
  };
  grant(AllowPrint, 4);
  grant(AllowModify, 8);
  grant(AllowCopy, 16);
  grant(AllowAnnotation, 32);
  // The upper four bits count only at the 128-bit level set by ReadEncryption.
  if (s.Level == el128Bit) {
    grant(AllowFormFill, 256);
    grant(AllowAccessibility, 512);
    grant(AllowDocAssembly, 1024);
    grant(AllowHighResPrint, 2048);
  }
  return s.UserPermissions;
}

}  // namespace vx
