#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/object.h"
#include "engine/base/recursion_guard.h"
#include "engine/base/stream.h"
#include "engine/model/diagnostics.h"
#include "engine/model/objects.h"

namespace vx {

class TStream;
class TvxPDDictionary;
class TvxPDReader;
class TvxEncryptionSettings;
class TvxUserPermissions;

// The cache of one document's objects by object number. Every object read stays here for the
// document's life; nothing is evicted.
class TvxPDCollection : public TvxObject {
 public:
  // Stores `obj` under its object number (ExInvalidObject for no object).
  void Put(PDObjectPtr obj);
  TvxPDBaseObject* Get(int32_t objNum) const;

 private:
  std::unordered_map<int32_t, PDObjectPtr> objects_;
};

// One opened PDF file: the reader, the object cache, the trailer, catalog, encryption and
// information dictionaries, and the password check. The object model and the parser reach
// the document through it (objects by number, decryption of strings and stream data); tests
// stand in for the file by overriding LoadObject and the decryption hooks.
class TvxPDBaseDoc : public TvxObject {
 public:
  // Nested loads deeper than this (a chain of indirect objects each needing the next to be
  // read) answer nothing, so hostile files cannot exhaust the stack.
  static constexpr int kMaxLoadDepth = limits::kObjectLoadDepth;

  TvxPDBaseDoc();
  TvxPDBaseDoc(const TvxPDBaseDoc&) = delete;
  TvxPDBaseDoc& operator=(const TvxPDBaseDoc&) = delete;
  ~TvxPDBaseDoc() override;

  // Reads the cross-reference data of `stream` and, for an encrypted file, checks `password`
  // (as owner password first, then as user password): ExInvalidPassword when neither matches,
  // ExUnsupportedEncryption for encryption the standard handler cannot read.
  void Open(std::shared_ptr<TStream> stream, const std::string& password);
  // /Root: ExBadRootObj when missing or not a dictionary, ExNoPageTreeObj without /Pages.
  TvxPDDictionary* GetCatalog();
  // /Encrypt, or nullptr for a file that is not encrypted.
  TvxPDDictionary* GetEncrypt();
  // /Info; a file without one (or with one that is not a dictionary) gets a new one in memory.
  TvxPDDictionary* GetInfo();
  TvxPDDictionary* GetTrailer() const { return trailer_.get(); }
  // The two strings of the trailer's /ID as stored; empty without an /ID.
  void GetTrailerIDs(std::string& id1, std::string& id2) const;
  // Puts a newly created indirect object into the cache.
  void AddObject(PDObjectPtr obj);
  // A new empty indirect dictionary in the cache, numbered one above the highest object
  // number of the cross-reference table (which is raised to it); in memory only. nullptr
  // when the numbers are used up.
  TvxPDDictionary* AddNewDictionary();
  bool IsOwner() const { return owner_; }
  const std::string& GetPassword() const { return password_; }
  const TvxEncryptionSettings* GetSecurity() const { return security_.get(); }
  const TvxEncryptionSettings* GetAuthSettings() const { return auth_.get(); }
  TvxPDReader* GetReader() const { return reader_.get(); }
  // The permissions the /P entry grants, plus those in `permissionBits`; they accumulate in
  // the /Encrypt settings.
  TvxUserPermissions GetPermissionFlags(uint8_t permissionBits);

  // The indirect object `objNum`, owned by the document; nullptr when the document has none,
  // cannot read it, or is reading that very object right now: a reference back into an
  // object being loaded (such as a stream whose /Length names the stream itself) answers
  // nothing instead of recursing without end.
  TvxPDBaseObject* GetObject(int32_t objNum);
  // Whether `objNum` is being loaded (a GetObject for it is under way).
  bool IsLoading(int32_t objNum) const;

  // What was skipped while reading or drawing this document (see diagnostics.h).
  TvxDiagnostics& GetDiagnostics() { return diagnostics_; }
  const TvxDiagnostics& GetDiagnostics() const { return diagnostics_; }

  // True when strings and stream data of the file are encrypted.
  virtual bool IsEncrypted() const { return encrypted_; }
  // Wraps the raw data of stream object objNum/genNum in the decrypting stage, which owns
  // `data`; the data itself when the document is not encrypted.
  virtual StreamRef MakeDecryptStream(StreamRef data, int32_t objNum, int32_t genNum);
  // The decrypted bytes of a string inside object objNum/genNum; unchanged when the document
  // is not encrypted.
  virtual std::string DecryptString(std::string bytes, int32_t objNum, int32_t genNum);

  // Writer side. Whether the object read as `objNum` has already been written out.
  virtual bool IsObjectWritten(int32_t objNum) const;
  // Whether strings and stream data are to be written encrypted (an encrypted document, or
  // encryption settings enabled for saving).
  virtual bool EncryptsOutput() const { return false; }
  // The bytes of a string or stream data as written inside object objNum/genNum.
  virtual std::string EncryptString(std::string bytes, int32_t objNum, int32_t genNum) {
    return bytes;
  }

 protected:
  // Finds or reads the object `objNum` (the cache, or the file). GetObject never calls it
  // for a number that is already being loaded.
  virtual TvxPDBaseObject* LoadObject(int32_t objNum);

 private:
  void ReadEncryption(TvxPDDictionary* encrypt);

  // The objects being loaded, innermost last.
  TvxRecursionGuard loading_{kMaxLoadDepth};
  std::shared_ptr<TStream> stream_;
  std::unique_ptr<TvxPDReader> reader_;
  std::unique_ptr<TvxPDCollection> cache_;
  std::unique_ptr<TvxPDDictionary> trailer_;
  // A catalog or encryption dictionary recognised by its /Type belongs here, not to the cache.
  std::unique_ptr<TvxPDBaseObject> catalogObj_;
  std::unique_ptr<TvxPDBaseObject> encryptObj_;
  TvxPDDictionary* catalog_ = nullptr;
  TvxPDDictionary* encrypt_ = nullptr;
  TvxPDDictionary* info_ = nullptr;
  int32_t catalogNum_ = -1;
  int32_t encryptNum_ = -1;
  int32_t infoNum_ = -1;
  bool encrypted_ = false;
  bool owner_ = false;
  std::string password_;
  std::unique_ptr<TvxEncryptionSettings> security_;
  std::unique_ptr<TvxEncryptionSettings> auth_;
  TvxDiagnostics diagnostics_;
};

}  // namespace vx
