/*
 * Implements the scalar PDF objects: each kind clones itself, takes another object's value through
 * Assign, and serialises through the shared WriteScalar frame. That frame gives an indirect object
 * a fresh number from the cross-reference table before writing it. Names are held decoded in
 * memory and escaped again only on output. Strings keep their bytes, or a hex string its digits,
 * exactly as stored. GetKind turns the Is* predicates into the codes that index
 * kPDObjectKindNames.
 */
#include "engine/model/objects.h"

#include "engine/base/exceptions.h"
#include "engine/base/stream.h"
#include "engine/base/utils.h"
#include "engine/model/xref.h"

namespace vx {

// Fourteen entries, one per code from okBoolean (0) to okOther (13), so
// kPDObjectKindNames[GetKind()] is in range for every result.
const char* const kPDObjectKindNames[14] = {
    "boolean", "integer", "real",  "AnsiString", "name",         "command", "null",
    "eof",     "error",   "array", "dict",       "indirect ref", "stream",  "none"};

int TvxPDBaseObject::GetKind() const {
  if (IsBoolean()) return okBoolean;
  if (IsInteger()) return okInteger;
  if (IsReal()) return okReal;
  if (IsString()) return okString;
  if (IsName()) return okName;
  if (IsNull()) return okNull;
  if (IsArray()) return okArray;
  if (IsDictionary()) return okDictionary;
  if (IsStream()) return okStream;
  if (IsIndirectRef()) return okIndirectRef;
  if (IsCommand()) return okCommand;
  if (IsError()) return okError;
  if (IsEOF()) return okEOF;
  return okOther;
}

void TvxPDBaseObject::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
}

int64_t TvxPDBaseObject::WriteScalar(TvxStream* stream, bool onlyModified, TvxPDXRef* xref,
                                     std::string_view value) {
  // Under onlyModified an object without the modified flag writes nothing, and the flag is not
  // cleared here, so a later pass sees the same state.
  if (onlyModified && !modified_) return 0;
  if (!stream) return 0;
  int64_t written = 0;
  const bool indirect = IsIndirect();
  // With an xref whose highest number is 7, the object becomes 8, the table records 8 at the
  // stream position just before its header, and the header reads "8 0 obj". Without an xref the
  // number is 1 and no entry is made.
  if (indirect) {
    int32_t number = 1;
    if (xref) {
      number = xref->GetMaxObjNum() + 1;
      xref->SetMaxObjNum(number);
      xref->SetEntry(number, TvxPDXRefEntry(stream->GetPos(), 0, 1));
    }
    objNum_ = number;
    genNum_ = 0;
    written +=
        stream->WriteString(SafeIntToStr(objNum_) + " " + SafeIntToStr(genNum_) + " obj\r\n");
  }
  written_ = true;
  written += stream->WriteString(value);
  if (indirect) written += stream->WriteString("\r\nendobj\r\n");
  return written;
}

namespace {
// A new object of kind T carrying the numbers of an indirect object.
template <class T, class... Args>
std::unique_ptr<T> Numbered(int32_t objNum, int32_t genNum, Args&&... args) {
  // The arguments go to T's constructor unchanged, so a TvxPDName made this way decodes its text
  // like any other.
  auto o = std::make_unique<T>(std::forward<Args>(args)...);
  o->SetObjNum(objNum);
  o->SetGenNum(genNum);
  return o;
}
}  // namespace

// --- null, boolean, integer, real -------------------------------------------------------

PDObjectPtr TvxPDNull::Clone() const {
  return std::make_unique<TvxPDNull>();
}

int64_t TvxPDNull::Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) {
  return WriteScalar(s, onlyModified, x, "null");
}

std::unique_ptr<TvxPDBoolean> TvxPDBoolean::CreateIndirect(bool value, int32_t objNum,
                                                           int32_t genNum) {
  return Numbered<TvxPDBoolean>(objNum, genNum, value);
}

PDObjectPtr TvxPDBoolean::Clone() const {
  auto o = std::make_unique<TvxPDBoolean>(value_);
  o->CopyNumbers(*this);
  return o;
}

void TvxPDBoolean::Assign(const TvxPDBaseObject& source) {
  // Unlike the Integer, Real, Name and String versions, this leaves the numbers as they are; only
  // a boolean source changes anything.
  if (source.IsBoolean()) value_ = static_cast<const TvxPDBoolean&>(source).value_;
}

int64_t TvxPDBoolean::Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) {
  // A null stream raises ExInvalidStream here, where the other scalar writers return 0 through
  // WriteScalar's own check.
  if (!s) throw PDBaseExceptions::ExInvalidStream();
  return WriteScalar(s, onlyModified, x, value_ ? "true" : "false");
}

std::unique_ptr<TvxPDInteger> TvxPDInteger::CreateIndirect(int32_t value, int32_t objNum,
                                                           int32_t genNum) {
  return Numbered<TvxPDInteger>(objNum, genNum, value);
}

PDObjectPtr TvxPDInteger::Clone() const {
  auto o = std::make_unique<TvxPDInteger>(value_);
  o->CopyNumbers(*this);
  return o;
}

void TvxPDInteger::Assign(const TvxPDBaseObject& source) {
  // Numbers are copied from any source kind but the value only from an integer, so assigning a
  // real keeps the old value with the real's numbers.
  CopyNumbers(source);
  if (source.IsInteger()) value_ = static_cast<const TvxPDInteger&>(source).value_;
}

int64_t TvxPDInteger::Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) {
  return WriteScalar(s, onlyModified, x, SafeIntToStr(value_));
}

std::unique_ptr<TvxPDReal> TvxPDReal::CreateIndirect(long double value, int32_t objNum,
                                                     int32_t genNum) {
  return Numbered<TvxPDReal>(objNum, genNum, value);
}

PDObjectPtr TvxPDReal::Clone() const {
  auto o = std::make_unique<TvxPDReal>(value_);
  o->CopyNumbers(*this);
  return o;
}

void TvxPDReal::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
  if (source.IsReal()) value_ = static_cast<const TvxPDReal&>(source).value_;
}

int64_t TvxPDReal::Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) {
  return WriteScalar(s, onlyModified, x, FloatToPDFStr(value_));
}

// --- names -------------------------------------------------------------------------------

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string TvxPDName::DecodeNameText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '#') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) {
      // "#" among the last two characters: the "#" alone goes, the rest stays verbatim.
      out.append(text.substr(i + 1));
      break;
    }
    // A "#" with two following characters consumes all three; when either is not a hex digit, none
    // of them reaches the output, so "a#zzb" decodes to "ab".
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi >= 0 && lo >= 0) out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// Every byte below "!" and the PDF delimiters are escaped, so the name reads back as it is.
std::string TvxPDName::EncodeNameText(std::string_view text) {
  // Example: "A B/" becomes "A#20B#2F", the high nibble (c >> 4) and low nibble (c & 15) picking
  // the two digits.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Made unsigned so that bytes from 0x80 up compare and shift as 128..255, not as negatives;
    // they pass both tests and are copied unescaped.
    const auto c = static_cast<unsigned char>(ch);
    bool escape = c < 0x21;
    switch (c) {
      case '#':
      case '%':
      case '(':
      case ')':
      case '/':
      case '<':
      case '>':
      case '[':
      case ']':
      case '{':
      case '}':
        escape = true;
        break;
      default:
        break;
    }
    if (escape) {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::unique_ptr<TvxPDName> TvxPDName::CreateIndirect(std::string_view text, int32_t objNum,
                                                     int32_t genNum) {
  return Numbered<TvxPDName>(objNum, genNum, text);
}

bool TvxPDName::EqualsName(std::string_view s) const {
  // Plain names (the common case) need no decoding.
  if (s.find('#') == std::string_view::npos) return value_ == s;
  // The argument is decoded because value_ is stored decoded, so "A#42" equals a name stored as
  // "AB".
  return value_ == DecodeNameText(s);
}

PDObjectPtr TvxPDName::Clone() const {
  // The private Decoded constructor copies value_ as it is; the public one would decode it a
  // second time, turning "/a#2341", held as "a#41", into "aA".
  auto o = std::unique_ptr<TvxPDName>(new TvxPDName(Decoded{}, value_));
  o->CopyNumbers(*this);
  o->SetModified(IsModified());
  return o;
}

void TvxPDName::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
  if (source.IsName()) value_ = static_cast<const TvxPDName&>(source).value_;
}

int64_t TvxPDName::Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) {
  return WriteScalar(s, onlyModified, x, "/" + EncodeNameText(value_));
}

// --- strings -----------------------------------------------------------------------------

std::unique_ptr<TvxPDString> TvxPDString::CreateIndirect(std::string value, int32_t objNum,
                                                         int32_t genNum, bool isHex) {
  return Numbered<TvxPDString>(objNum, genNum, std::move(value), isHex);
}

// The clone also keeps the modified and written flags, so an onlyModified write treats it like the
// original.
PDObjectPtr TvxPDString::Clone() const {
  auto o = std::make_unique<TvxPDString>(value_, isHex_);
  o->CopyNumbers(*this);
  o->SetModified(IsModified());
  o->SetWritten(IsWritten());
  return o;
}

void TvxPDString::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
  if (source.IsString()) {
    const auto& s = static_cast<const TvxPDString&>(source);
    value_ = s.value_;
    isHex_ = s.isHex_;
  }
}

std::string TvxPDString::GetText() const {
  return isHex_ ? HexDecodeString(value_) : value_;
}

std::string TvxPDString::EscapeLiteral(std::string_view bytes) {
  std::string out = "(";
  out.reserve(bytes.size() + 2);
  for (char c : bytes) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '(':
        out += "\\(";
        break;
      case ')':
        out += "\\)";
        break;
      case '\\':
        out += "\\\\";
        break;
      // Every other byte, including other control characters and bytes from 0x80 up, is copied as
      // it is.
      default:
        out.push_back(c);
    }
  }
  out.push_back(')');
  return out;
}

int64_t TvxPDString::Write(TvxStream* s, bool onlyModified, TvxPDXRef* x) {
  // A hex string is written back from its stored digits between angle brackets; a literal string
  // a(b is written as (a\(b).
  return WriteScalar(s, onlyModified, x, isHex_ ? "<" + value_ + ">" : EscapeLiteral(value_));
}

// --- references and lexer kinds ----------------------------------------------------------

PDObjectPtr TvxPDIndirectRef::Clone() const {
  return std::make_unique<TvxPDIndirectRef>(GetObjNum(), GetGenNum());
}

// A reference is never renumbered: the xref is ignored, the generation is forced to 0 on the
// object itself and written as "0", and the written flag stays untouched.
int64_t TvxPDIndirectRef::Write(TvxStream* s, bool onlyModified, TvxPDXRef*) {
  if (onlyModified && !IsModified()) return 0;
  if (!s) return 0;
  SetGenNum(0);
  return s->WriteString(SafeIntToStr(GetObjNum()) + " 0 R");
}

PDObjectPtr TvxPDCommand::Clone() const {
  return std::make_unique<TvxPDCommand>(value_);
}
PDObjectPtr TvxPDEOF::Clone() const {
  return std::make_unique<TvxPDEOF>();
}
PDObjectPtr TvxPDError::Clone() const {
  return std::make_unique<TvxPDError>();
}

}  // namespace vx
