// Inline images: BI <dictionary> ID <data> EI.
#include <cstdint>

#include "engine/base/char_classes.h"
#include "engine/base/limits.h"
#include "engine/base/memory_stream.h"
#include "engine/filters/filter_manager.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/content_stream.h"
#include "engine/render/contents.h"
#include "engine/render/export_device.h"
#include "engine/render/image.h"

namespace vx {

namespace {

// Inline data beyond this is skipped, not kept: a real inline image is small.
constexpr size_t kMaxInlineData = limits::kInlineImageBytes;

// The value under a full or an abbreviated key.
const TvxPDBaseObject* Entry(const TvxPDDictionary& d, std::string_view full,
                             std::string_view abbreviated) {
  const TvxPDBaseObject* v = d.GetValue(full);
  return v ? v : d.GetValue(abbreviated);
}

// The byte count of the data: as /L gives it, or for unfiltered data with a device colour
// space as its size gives it; 0 when it cannot be known (filters, a named or array colour
// space, odd values).
int64_t KnownDataLength(const TvxPDDictionary& d) {
  // A length the writer gave (PDF 2.0) counts first, filtered or not.
  if (const auto length = AsNumber(Entry(d, "Length", "L")); length && *length > 0 && *length < 1e9)
    return static_cast<int64_t>(*length);
  if (Entry(d, "Filter", "F")) return 0;
  const auto w = AsNumber(Entry(d, "Width", "W"));
  const auto h = AsNumber(Entry(d, "Height", "H"));
  if (!w || !h || *w <= 0 || *h <= 0 || *w > 1e6 || *h > 1e6) return 0;
  const TvxPDBoolean* mask = AsBoolean(Entry(d, "ImageMask", "IM"));
  int64_t bpc = 1, comps = 1;
  if (!mask || !mask->GetValue()) {
    const auto b = AsNumber(Entry(d, "BitsPerComponent", "BPC"));
    if (!b) return 0;
    bpc = static_cast<int64_t>(*b);
    const TvxPDName* cs = AsName(Entry(d, "ColorSpace", "CS"));
    if (!cs) return 0;
    const std::string& n = cs->GetValue();
    if (n == "DeviceGray" || n == "G" || n == "Indexed" || n == "I")
      comps = 1;
    else if (n == "DeviceRGB" || n == "RGB")
      comps = 3;
    else if (n == "DeviceCMYK" || n == "CMYK")
      comps = 4;
    else
      return 0;
  }
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return 0;
  const auto width = static_cast<int64_t>(*w), height = static_cast<int64_t>(*h);
  return (width * comps * bpc + 7) / 8 * height;
}

bool IsDelimiterOrEnd(int c) {
  return c < 0 || !IsPDRegularByte(c);
}

// Reads the image data up to its EI and consumes the EI. With a known length the data are
// taken whole first, so "EI" inside them cannot end them, and an EI right after them ends
// the image; a length too short for the data is read on to the EI standing between white
// space and a delimiter, as every EI must when no length is known.
Bytes ReadInlineData(TvxStream& s, int64_t knownLength) {
  Bytes data;
  auto keep = [&data](int c) {
    if (data.size() < kMaxInlineData) data.push_back(static_cast<uint8_t>(c));
  };
  for (int64_t i = 0; i < knownLength; ++i) {
    const int c = s.Next();
    if (c < 0) return data;
    keep(c);
  }
  const size_t known = data.size();
  int prev = ' ';
  for (;;) {
    const int c = s.Next();
    if (c < 0) return data;
    const bool atLength = knownLength > 0 && data.size() == known;
    if (c == 'E' && (IsPDWhiteSpaceByte(prev) || atLength) && s.Peek() == 'I') {
      s.Next();
      if (IsDelimiterOrEnd(s.Peek())) {
        // The white space before EI belongs to the syntax, not to the data.
        if (data.size() > known && IsPDWhiteSpaceByte(data.back())) data.pop_back();
        return data;
      }
      keep('E');
      keep('I');
      prev = 'I';
      continue;
    }
    keep(c);
    prev = c;
  }
}

}  // namespace

namespace {

// An inline image's dictionary value as a PDF object.
PDObjectPtr ToObject(TvxOperandSlot& slot) {
  const TvxOperand& o = slot.operand;
  switch (o.kind) {
    case okInteger:
      return std::make_unique<TvxPDInteger>(o.integer);
    case okReal:
      return std::make_unique<TvxPDReal>(o.number);
    case okName:
      return std::make_unique<TvxPDName>(TvxPDName::EncodeNameText(o.text));
    case okString:
      return std::make_unique<TvxPDString>(std::string(o.text), o.hex);
    case okBoolean:
      return std::make_unique<TvxPDBoolean>(o.integer != 0);
    case okArray:
    case okDictionary:
      return std::move(slot.object);
    default:
      return std::make_unique<TvxPDNull>();
  }
}

}  // namespace

void TvxPDContentStream::OpBeginImage(std::span<const TvxOperand>) {
  if (!reader_) return;
  auto dict =
      std::make_unique<TvxPDDictionary>(GetDocument() ? GetDocument()->GetBaseDoc() : nullptr);
  TvxOperandSlot key, value;
  using Token = TvxContentReader::Token;
  for (;;) {
    const Token k = reader_->Next(key);
    if (k == Token::End) return;  // no ID: no image
    if (k == Token::Operator && reader_->OperatorName() == "ID") break;
    if (k != Token::Operand || !key.operand.IsName()) continue;  // only names make keys
    const Token v = reader_->Next(value);
    if (v == Token::End) return;
    if (v == Token::Operator && reader_->OperatorName() == "ID") break;
    if (v == Token::Operand && value.operand.kind == okError) break;
    dict->Add(std::string(key.operand.text),
              v == Token::Operator
                  ? std::make_unique<TvxPDCommand>(std::string(reader_->OperatorName()))
                  : ToObject(value));
  }
  TvxStream* source = reader_->GetStream();
  if (!source) return;
  source->Next();  // the one white-space byte after ID
  Bytes data = ReadInlineData(*source, KnownDataLength(*dict));
  std::unique_ptr<TvxPDStream> stream = TvxPDFilterManager::MakeDecodedStream(
      std::move(dict), TvxMemoryStream::FromBytes(std::move(data)));
  if (!stream) return;
  TvxPDElement* owner = GetParent();
  if (auto* contents = dynamic_cast<TvxPDContents*>(owner)) owner = contents->GetPage();
  TvxPDImage image(GetDocument(), owner, stream.get());
  image.SetInline();
  DrawImage(image);
}

}  // namespace vx
