/*
 * Declares the object model: TvxPDBaseObject holds the numbers and flags every object shares, plus
 * the virtual predicates, Clone, Assign and Write. The scalar, reference and lexer kinds override
 * these. Ownership passes through PDObjectPtr, so a Clone result belongs to its caller. An object
 * counts as indirect exactly when its object number is not -1. WriteScalar reads and rewrites
 * these numbers, while the modified flag decides what an onlyModified write emits.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/object.h"

namespace vx {

class TvxStream;
class TvxPDXRef;
class TvxPDBaseObject;

using PDObjectPtr = std::unique_ptr<TvxPDBaseObject>;

// The code GetKind returns.
enum TvxPDObjectKind : int {
  // These values index kPDObjectKindNames, so a kind added here needs its name at the same
  // position and a larger array.
  okBoolean = 0,
  okInteger = 1,
  okReal = 2,
  okString = 3,
  okName = 4,
  okCommand = 5,
  okNull = 6,
  okEOF = 7,
  okError = 8,
  okArray = 9,
  okDictionary = 10,
  okIndirectRef = 11,
  okStream = 12,
  okOther = 13,
};

// The kind names, indexed by TvxPDObjectKind.
extern const char* const kPDObjectKindNames[14];

// Base of every PDF object. Object and generation numbers are -1 for a direct object.
class TvxPDBaseObject : public TvxObject {
 public:
  TvxPDBaseObject() = default;

  virtual bool IsBoolean() const { return false; }
  virtual bool IsInteger() const { return false; }
  virtual bool IsReal() const { return false; }
  virtual bool IsString() const { return false; }
  virtual bool IsName() const { return false; }
  virtual bool IsNull() const { return false; }
  virtual bool IsArray() const { return false; }
  virtual bool IsDictionary() const { return false; }
  virtual bool IsStream() const { return false; }
  virtual bool IsIndirectRef() const { return false; }
  virtual bool IsCommand() const { return false; }
  virtual bool IsError() const { return false; }
  virtual bool IsEOF() const { return false; }
  // The base answers false for every predicate and comparison, so EqualsName and EqualsCommand can
  // only match on objects that override them.
  virtual bool EqualsName(std::string_view s) const { return false; }
  virtual bool EqualsCommand(std::string_view s) const { return false; }
  virtual bool IsType(std::string_view s) const { return false; }
  // A new object that the caller owns.
  virtual PDObjectPtr Clone() const = 0;
  // The base version copies only the object and generation numbers.
  virtual void Assign(const TvxPDBaseObject& source);
  // Serialises the object as PDF text; returns the number of bytes written.
  virtual int64_t Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) { return 0; }

  int32_t GetObjNum() const { return objNum_; }
  int32_t GetGenNum() const { return genNum_; }
  void SetObjNum(int32_t n) { objNum_ = n; }
  void SetGenNum(int32_t n) { genNum_ = n; }
  // Tests only the object number; a TvxPDIndirectRef also answers true, since its constructor
  // stores the referenced numbers here.
  bool IsIndirect() const { return objNum_ != -1; }
  bool IsNumber() const { return IsInteger() || IsReal(); }
  int GetKind() const;

  // The number of the enclosing indirect object, which encrypts the strings nested in it.
  int32_t GetParentObjNum() const { return parentObjNum_; }
  void SetParentObjNum(int32_t n) { parentObjNum_ = n; }
  // Set by WriteScalar once an object's value has been written.
  bool IsWritten() const { return written_; }
  void SetWritten(bool w) { written_ = w; }
  // An object with this flag clear is skipped when Write is called with onlyModified.
  bool IsModified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }

 protected:
  // The common frame of the scalar writers: the renumbered header of an indirect object,
  // the value, and the trailer. Returns the bytes written.
  int64_t WriteScalar(TvxStream* stream, bool onlyModified, TvxPDXRef* xref,
                      std::string_view value);
  // Copies only the two numbers; the parent number and both flags keep their values.
  void CopyNumbers(const TvxPDBaseObject& o) {
    objNum_ = o.objNum_;
    genNum_ = o.genNum_;
  }

 private:
  // 0 until set; unlike the object's own numbers, it has no -1 default for direct objects.
  int32_t parentObjNum_ = 0;
  // -1 marks a direct object, which IsIndirect tests.
  int32_t objNum_ = -1;
  int32_t genNum_ = -1;
  bool written_ = false;
  bool modified_ = false;
};

// Has no Assign of its own, so assigning to a null only copies the source's numbers.
class TvxPDNull final : public TvxPDBaseObject {
 public:
  bool IsNull() const override { return true; }
  PDObjectPtr Clone() const override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
};

class TvxPDBoolean final : public TvxPDBaseObject {
 public:
  explicit TvxPDBoolean(bool value) : value_(value) {}
  static std::unique_ptr<TvxPDBoolean> CreateIndirect(bool value, int32_t objNum, int32_t genNum);
  bool IsBoolean() const override { return true; }
  PDObjectPtr Clone() const override;
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
  bool GetValue() const { return value_; }

 private:
  bool value_;
};

class TvxPDInteger final : public TvxPDBaseObject {
 public:
  explicit TvxPDInteger(int32_t value) : value_(value) {}
  static std::unique_ptr<TvxPDInteger> CreateIndirect(int32_t value, int32_t objNum,
                                                      int32_t genNum);
  bool IsInteger() const override { return true; }
  PDObjectPtr Clone() const override;
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t v) { value_ = v; }

 private:
  int32_t value_;
};

class TvxPDReal final : public TvxPDBaseObject {
 public:
  // The value is held as a long double and turned back into text by FloatToPDFStr on output.
  explicit TvxPDReal(long double value) : value_(value) {}
  static std::unique_ptr<TvxPDReal> CreateIndirect(long double value, int32_t objNum,
                                                   int32_t genNum);
  bool IsReal() const override { return true; }
  PDObjectPtr Clone() const override;
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
  long double GetValue() const { return value_; }
  void SetValue(long double v) { value_ = v; }

 private:
  long double value_;
};

// A name: the text without "/", with its "#" escapes decoded.
class TvxPDName final : public TvxPDBaseObject {
 public:
  // Decodes the "#" escapes of its argument, so it must get the text as written in the file, not a
  // value already decoded.
  explicit TvxPDName(std::string_view text) : value_(DecodeNameText(text)) {}
  static std::unique_ptr<TvxPDName> CreateIndirect(std::string_view text, int32_t objNum,
                                                   int32_t genNum);
  bool IsName() const override { return true; }
  bool EqualsName(std::string_view s) const override;
  PDObjectPtr Clone() const override;
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
  const std::string& GetValue() const { return value_; }

  static std::string DecodeNameText(std::string_view text);
  static std::string EncodeNameText(std::string_view text);

 private:
  // A tag that selects the private constructor, which stores a value already decoded; Clone relies
  // on it.
  struct Decoded {};
  TvxPDName(Decoded, std::string value) : value_(std::move(value)) {}
  std::string value_;
};

// A string of bytes as read: a hex string keeps its hexadecimal digits.
class TvxPDString final : public TvxPDBaseObject {
 public:
  // For a hex string, value holds the hexadecimal digits, and GetText decodes them on demand.
  TvxPDString(std::string value, bool isHex) : value_(std::move(value)), isHex_(isHex) {}
  static std::unique_ptr<TvxPDString> CreateIndirect(std::string value, int32_t objNum,
                                                     int32_t genNum, bool isHex);
  bool IsString() const override { return true; }
  PDObjectPtr Clone() const override;
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
  // The bytes as stored (a hex string's digits).
  const std::string& GetValue() const { return value_; }
  // A hex string's digits decoded; a literal string's bytes unchanged.
  std::string GetText() const;
  bool IsHex() const { return isHex_; }
  // The flag must match the new value, since Write either emits the value as hex digits between
  // angle brackets or escapes it as literal bytes.
  void SetValue(std::string value, bool isHex) {
    value_ = std::move(value);
    isHex_ = isHex;
  }

  // The literal form "(...)" with the PDF escapes.
  static std::string EscapeLiteral(std::string_view bytes);

 private:
  std::string value_;
  bool isHex_;
};

class TvxPDIndirectRef final : public TvxPDBaseObject {
 public:
  // Stores the referenced object's numbers in the base fields, so GetObjNum names the target and
  // IsIndirect answers true.
  TvxPDIndirectRef(int32_t objNum, int32_t genNum) {
    SetObjNum(objNum);
    SetGenNum(genNum);
  }
  bool IsIndirectRef() const override { return true; }
  PDObjectPtr Clone() const override;
  int64_t Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) override;
};

// A keyword or content-stream operator as the lexer read it.
class TvxPDCommand final : public TvxPDBaseObject {
 public:
  explicit TvxPDCommand(std::string text) : value_(std::move(text)) {}
  bool IsCommand() const override { return true; }
  // An exact, byte-for-byte comparison, with no escape decoding as in EqualsName.
  bool EqualsCommand(std::string_view s) const override { return value_ == s; }
  PDObjectPtr Clone() const override;
  const std::string& GetValue() const { return value_; }

 private:
  std::string value_;
};

// Neither this nor TvxPDError overrides Write, so writing either emits nothing and returns 0.
class TvxPDEOF final : public TvxPDBaseObject {
 public:
  bool IsEOF() const override { return true; }
  PDObjectPtr Clone() const override;
};

class TvxPDError final : public TvxPDBaseObject {
 public:
  bool IsError() const override { return true; }
  PDObjectPtr Clone() const override;
};

}  // namespace vx
