/*
 * Interprets a PDF content stream against an export device. DisplayPage (for page streams) or
 * Process (for form streams) sets device_, run_, state_ and resources_, rewinds the stream's data,
 * and hands a TvxContentReader to Run. Run reads operands straight into pooled stack slots until
 * an operator appears, charges the page run's budgets, and calls ExecuteOperator. ExecuteOperator
 * finds the operator through a hashed index over kOperators, checks the operand count and types,
 * and calls the handler with the oldest operands. Handlers change state_ first and then tell
 * device_, and operands are cleared after every operator.
 */
#include "engine/render/content_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/scope_exit.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/contents.h"
#include "engine/render/export_device.h"
#include "engine/render/form.h"
#include "engine/render/gstate.h"
#include "engine/render/image.h"
#include "engine/render/page_run.h"
#include "engine/render/resource.h"
#include "engine/render/xobject.h"

namespace vx {

namespace {

using C = TvxPDContentStream;
using Types = std::array<TvxOperandType, 33>;
constexpr TvxOperandType kInteger = TvxOperandType::Integer;
constexpr TvxOperandType kNumber = TvxOperandType::Number;
constexpr TvxOperandType kString = TvxOperandType::String;
constexpr TvxOperandType kName = TvxOperandType::Name;
constexpr TvxOperandType kArray = TvxOperandType::Array;
constexpr TvxOperandType kDictOrName = TvxOperandType::DictionaryOrName;
constexpr TvxOperandType kNumberOrName = TvxOperandType::NumberOrName;

// Fills every position with None, then writes the given types from position 0: T({kName, kNumber})
// gives Name, Number, then None in the other 31 positions.
constexpr Types T(std::initializer_list<TvxOperandType> types) {
  Types t{};
  for (auto& v : t) v = TvxOperandType::None;
  size_t i = 0;
  for (TvxOperandType c : types) t[i++] = c;
  return t;
}
// Repeat(kNumber, 4) gives Number in positions 0 to 3 and None in positions 4 to 32.
constexpr Types Repeat(TvxOperandType type, size_t n) {
  Types t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = i < n ? type : TvxOperandType::None;
  return t;
}

}  // namespace

// Sorted by byte order, searched by exact match.
const std::array<C::Operator, C::kOperatorCount> C::kOperators = {{
    {"\"", 3, T({kNumber, kNumber, kString}), &C::OpTextSpacingShow},
    {"'", 1, T({kString}), &C::OpTextNextLineShow},
    {"B", 0, T({}), &C::OpFillStroke},
    {"B*", 0, T({}), &C::OpEoFillStroke},
    {"BDC", 2, T({kName, kDictOrName}), &C::OpNone},
    {"BI", 0, T({}), &C::OpBeginImage},
    {"BMC", 1, T({kName}), &C::OpNone},
    {"BT", 0, T({}), &C::OpBeginText},
    {"BX", 0, T({}), &C::OpBeginCompat},
    {"CS", 1, T({kName}), &C::OpStrokeColorSpace},
    {"DP", 2, T({kName, kDictOrName}), &C::OpNone},
    {"Do", 1, T({kName}), &C::OpDo},
    {"EI", 0, T({}), &C::OpNone},
    {"EMC", 0, T({}), &C::OpNone},
    {"ET", 0, T({}), &C::OpEndText},
    {"EX", 0, T({}), &C::OpEndCompat},
    {"F", 0, T({}), &C::OpFill},
    {"G", 1, T({kNumber}), &C::OpStrokeGray},
    {"ID", 0, T({}), &C::OpNone},
    {"J", 1, T({kInteger}), &C::OpLineCap},
    {"K", 4, Repeat(kNumber, 4), &C::OpStrokeCMYK},
    {"M", 1, T({kNumber}), &C::OpMiterLimit},
    {"MP", 1, T({kName}), &C::OpNone},
    {"Q", 0, T({}), &C::OpRestore},
    {"RG", 3, Repeat(kNumber, 3), &C::OpStrokeRGB},
    {"S", 0, T({}), &C::OpStroke},
    {"SC", -4, Repeat(kNumber, 4), &C::OpStrokeColor},
    {"SCN", -33, Repeat(kNumberOrName, 33), &C::OpStrokeColorN},
    {"T*", 0, T({}), &C::OpTextNextLine},
    {"TD", 2, T({kNumber, kNumber}), &C::OpTextMoveLeading},
    {"TJ", 1, T({kArray}), &C::OpShowTextArray},
    {"TL", 1, T({kNumber}), &C::OpLeading},
    {"Tc", 1, T({kNumber}), &C::OpCharSpacing},
    {"Td", 2, T({kNumber, kNumber}), &C::OpTextMove},
    {"Tf", 2, T({kName, kNumber}), &C::OpFont},
    {"Tj", 1, T({kString}), &C::OpShowText},
    {"Tm", 6, Repeat(kNumber, 6), &C::OpTextMatrix},
    {"Tr", 1, T({kInteger}), &C::OpRenderMode},
    {"Ts", 1, T({kNumber}), &C::OpRise},
    {"Tw", 1, T({kNumber}), &C::OpWordSpacing},
    {"Tz", 1, T({kNumber}), &C::OpHorizontalScaling},
    {"W", 0, T({}), &C::OpClip},
    {"W*", 0, T({}), &C::OpEoClip},
    {"b", 0, T({}), &C::OpCloseFillStroke},
    {"b*", 0, T({}), &C::OpCloseEoFillStroke},
    {"c", 6, Repeat(kNumber, 6), &C::OpCurveTo},
    {"cm", 6, Repeat(kNumber, 6), &C::OpConcat},
    {"cs", 1, T({kName}), &C::OpFillColorSpace},
    {"d", 2, T({kArray, kNumber}), &C::OpDash},
    {"d0", 2, T({kNumber, kNumber}), &C::OpNone},
    {"d1", 6, Repeat(kNumber, 6), &C::OpNone},
    {"f", 0, T({}), &C::OpFill},
    {"f*", 0, T({}), &C::OpEoFill},
    {"g", 1, T({kNumber}), &C::OpFillGray},
    {"gs", 1, T({kName}), &C::OpExtGState},
    {"h", 0, T({}), &C::OpClosePath},
    {"i", 1, T({kNumber}), &C::OpFlatness},
    {"j", 1, T({kInteger}), &C::OpLineJoin},
    {"k", 4, Repeat(kNumber, 4), &C::OpFillCMYK},
    {"l", 2, T({kNumber, kNumber}), &C::OpLineTo},
    {"m", 2, T({kNumber, kNumber}), &C::OpMoveTo},
    {"n", 0, T({}), &C::OpEndPath},
    {"q", 0, T({}), &C::OpSave},
    {"re", 4, Repeat(kNumber, 4), &C::OpRectangle},
    {"rg", 3, Repeat(kNumber, 3), &C::OpFillRGB},
    {"ri", 1, T({kName}), &C::OpNone},
    {"s", 0, T({}), &C::OpCloseStroke},
    {"sc", -4, Repeat(kNumber, 4), &C::OpFillColor},
    {"scn", -33, Repeat(kNumberOrName, 33), &C::OpFillColorN},
    {"sh", 1, T({kName}), &C::OpNone},
    {"v", 4, Repeat(kNumber, 4), &C::OpCurveToV},
    {"w", 1, T({kNumber}), &C::OpLineWidth},
    {"y", 4, Repeat(kNumber, 4), &C::OpCurveToY},
}};

// A null stream gives an element with no dictionary; StartData then finds no data, so both run
// entry points draw nothing.
TvxPDContentStream::TvxPDContentStream(TvxPDDocument* doc, TvxPDElement* owner, TvxPDStream* stream)
    : TvxPDElement(doc, stream ? stream->GetDictionary() : nullptr, owner), stream_(stream) {}

TvxPDContentStream::~TvxPDContentStream() = default;

namespace {

// Operators are one to three bytes: each is packed with its length into one key, found in a
// small open-addressed table without a string comparison.
constexpr uint32_t PackOperator(std::string_view n) {
  // The length goes in the top byte and the bytes in the low three, so names with trailing zero
  // bytes still get distinct keys: "Tf" packs to 0x02006654.
  uint32_t k = static_cast<uint32_t>(n.size()) << 24;
  for (size_t i = 0; i < n.size(); ++i)
    k |= static_cast<uint32_t>(static_cast<uint8_t>(n[i])) << (8 * i);
  return k;
}
constexpr size_t Slot(uint32_t key) {
  // Multiplicative hash in 32-bit unsigned arithmetic, which wraps; the top 8 bits of the product
  // pick the slot.
  return (key * 2654435761u) >> 24;
}  // 0..255

struct OperatorIndex {
  std::array<uint32_t, 256> keys{};
  // -1 marks an empty slot; int8_t is enough because there are only kOperatorCount (73) table
  // rows.
  std::array<int8_t, 256> index{};
  OperatorIndex(std::span<const TvxPDContentStream::Operator> table) {
    index.fill(-1);
    for (size_t i = 0; i < table.size(); ++i) {
      const uint32_t key = PackOperator(table[i].name);
      size_t s = Slot(key);
      while (index[s] >= 0) s = (s + 1) & 255;
      keys[s] = key;
      index[s] = static_cast<int8_t>(i);
    }
  }
};

}  // namespace

const TvxPDContentStream::Operator* TvxPDContentStream::FindOperator(std::string_view name) {
  // Built on the first call; C++ runs this initialization only once, even when several threads
  // call at the same time.
  static const OperatorIndex lookup(kOperators);
  // A key holds at most three name bytes, so a longer name cannot match any entry and is refused
  // before hashing.
  if (name.empty() || name.size() > 3) return nullptr;
  const uint32_t key = PackOperator(name);
  // Follows the same probe sequence as the build; with 73 entries in 256 slots some slot is always
  // empty, so a miss ends there.
  for (size_t s = Slot(key);; s = (s + 1) & 255) {
    if (lookup.index[s] < 0) return nullptr;
    if (lookup.keys[s] == key) return &kOperators[static_cast<size_t>(lookup.index[s])];
  }
}

std::span<const TvxPDContentStream::Operator> TvxPDContentStream::GetOperatorTable() {
  return kOperators;
}

bool TvxPDContentStream::CheckOperandType(const TvxOperand& o, uint8_t code) {
  // Codes at or above None's value (8) are refused before the cast, so no out-of-range enum value
  // reaches the switch.
  return code < static_cast<uint8_t>(TvxOperandType::None) &&
         CheckOperandType(o, static_cast<TvxOperandType>(code));
}

bool TvxPDContentStream::CheckOperandType(const TvxOperand& o, TvxOperandType type) {
  switch (type) {
    case TvxOperandType::Boolean:
      return o.kind == okBoolean;
    case TvxOperandType::Integer:
      return o.kind == okInteger;
    case TvxOperandType::Number:
      return o.IsNumber();
    case TvxOperandType::String:
      return o.kind == okString;
    case TvxOperandType::Name:
      return o.kind == okName;
    case TvxOperandType::Array:
      return o.kind == okArray;
    case TvxOperandType::DictionaryOrName:
      return o.kind == okDictionary || o.kind == okName;
    case TvxOperandType::NumberOrName:
      return o.IsNumber() || o.kind == okName;
    case TvxOperandType::None:
      return false;
  }
  return false;
}

int32_t TvxPDContentStream::ToFixed(int32_t value) {
  // Multiplies in 64 bits so the product cannot overflow before the clamp: 1 gives 65536, and
  // 40000 gives 2621440000, which clamps to 2147483647.
  const int64_t v = static_cast<int64_t>(value) * 65536;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t TvxPDContentStream::ToFixed(double value) {
  // NaN would make every comparison below false and reach an undefined cast, so it maps to 0.
  if (std::isnan(value)) return 0;
  // Round half to even, as the default floating-point rounding mode does.
  const double v = std::nearbyint(value * 65536.0);
  // The saturation is checked before the cast because converting an out-of-range double to int32_t
  // is undefined.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t TvxPDContentStream::ToFixed(const TvxOperand& o) {
  if (o.kind == okInteger) return ToFixed(o.integer);
  if (o.kind == okReal) return ToFixed(o.number);
  // Operands that are not numbers convert to 0.
  return 0;
}

void TvxPDContentStream::ExecuteOperator(std::string_view name,
                                         std::span<const TvxOperand> operands) {
  const Operator* op = FindOperator(name);
  // Unknown operators are skipped silently, and their operands are cleared by Run.
  if (!op) return;
  size_t n = operands.size();
  // A fixed count needs at least that many operands and uses only the oldest: "1 2 3 m" moves to
  // (1, 2), while "1 m" is skipped.
  if (op->count >= 0) {
    if (n < static_cast<size_t>(op->count)) return;
    n = static_cast<size_t>(op->count);
  } else if (n > static_cast<size_t>(-op->count)) {
    return;
  }
  // One operand of the wrong type cancels the whole operator.
  for (size_t i = 0; i < n; ++i)
    if (!CheckOperandType(operands[i], op->types[i])) return;
  (this->*(op->handler))(operands.first(n));
}

namespace {

// Stacks given back by finished runs on this thread, ready for the next one. A content stream
// that outlives the list (freed during thread exit) frees its stack itself.
thread_local bool freeStacksGone = false;
// The destructor raises freeStacksGone; that flag is a plain bool with no destructor, so it can
// still be read after this list is gone.
struct FreeStacks {
  std::vector<std::unique_ptr<TvxPDContentStream::OperandStack>> items;
  ~FreeStacks() { freeStacksGone = true; }
};
thread_local FreeStacks freeStacks;
// Caps the pool so that a thread holds no more than this many idle stacks.
constexpr size_t kMaxFreeStacks = 64;

}  // namespace

void TvxPDContentStream::StackReturn::operator()(OperandStack* stack) const {
  std::unique_ptr<OperandStack> owned(stack);
  // Objects are released so a pooled stack keeps no PDF objects alive between runs; the storage
  // strings are kept so their buffers are reused.
  for (TvxOperandSlot& slot : owned->slots) slot.object.reset();
  owned->scratch.object.reset();
  // When the list is gone or full, owned deletes the stack as it leaves scope.
  if (!freeStacksGone && freeStacks.items.size() < kMaxFreeStacks)
    freeStacks.items.push_back(std::move(owned));
}

TvxPDContentStream::OperandStack& TvxPDContentStream::Stack() {
  if (!stack_) {
    if (freeStacksGone || freeStacks.items.empty()) {
      // stack_ carries StackReturn as its deleter, so a plain unique_ptr is released into it
      // instead of being assigned.
      stack_.reset(std::make_unique<OperandStack>().release());
    } else {
      // Takes the stack returned most recently.
      stack_.reset(freeStacks.items.back().release());
      freeStacks.items.pop_back();
    }
  }
  return *stack_;
}

void TvxPDContentStream::PushScratch() {
  OperandStack& st = Stack();
  if (operandCount_ >= kMaxOperands) return;  // the oldest 32 are kept
  const auto i = static_cast<size_t>(operandCount_++);
  // A swap, not a move: the slot's old storage goes to scratch, so both keep their allocated
  // buffers for later tokens.
  std::swap(st.slots[i], st.scratch);
  // After the swap the operand may still refer to what scratch now holds; Bind must run before the
  // copy below.
  st.slots[i].Bind();
  // operands mirrors the slots so the handlers get one contiguous span.
  st.operands[i] = st.slots[i].operand;
}

void TvxPDContentStream::ClearOperands() {
  if (!stack_) return;
  // Only objects are released; the operands array needs no clearing because operandCount_ bounds
  // every read of it.
  for (int32_t i = 0; i < operandCount_; ++i) stack_->slots[static_cast<size_t>(i)].object.reset();
  operandCount_ = 0;
}

void TvxPDContentStream::MoveOperandsTo(TvxPDContentStream& next) {
  for (int32_t i = 0; i < operandCount_; ++i) {
    // Each operand passes through next's scratch slot into PushScratch, oldest first, so next
    // keeps the order; operands past next's limit are dropped.
    std::swap(next.Stack().scratch, stack_->slots[static_cast<size_t>(i)]);
    next.PushScratch();
  }
  ClearOperands();
}

void TvxPDContentStream::Run(TvxContentReader& reader) {
  if (run_ && !run_->SpendStreamRun()) {
    // The note is added only when the count is exactly one past the limit, not again for every
    // later refused stream.
    if (run_->GetStreamRunCount() == kMaxPageStreamRuns + 1)
      Note("page content cut: more than " + std::to_string(kMaxPageStreamRuns) +
           " content streams run");
    return;
  }
  OperandStack& st = Stack();
  for (;;) {
    // Operands go straight into the next free slot; a 33rd and later one into the scratch
    // slot, which drops it.
    const bool full = operandCount_ >= kMaxOperands;
    TvxOperandSlot& slot = full ? st.scratch : st.slots[static_cast<size_t>(operandCount_)];
    // The reader writes the token into the slot chosen above, so an operand needs no copy.
    const TvxContentReader::Token token = reader.Next(slot);
    // Operands not consumed by an operator stay on the stack, where MoveOperandsTo can pass them
    // to the page's next stream.
    if (token == TvxContentReader::Token::End) break;
    if (token == TvxContentReader::Token::Operand) {
      // A scratch operand is not counted, and the next token overwrites it.
      if (!full) st.operands[static_cast<size_t>(operandCount_++)] = slot.operand;
      continue;
    }
    // The budget is charged before the operator runs; past it, this stream ends here.
    if (run_ && !run_->SpendOperator()) {
      if (run_->GetOperatorCount() == kMaxPageOperators + 1)
        Note("page content cut: more than " + std::to_string(kMaxPageOperators) + " operators");
      break;
    }
    ExecuteOperator(
        reader.OperatorName(),
        std::span<const TvxOperand>(st.operands.data(), static_cast<size_t>(operandCount_)));
    // Runs whether or not the operator executed, so operands never carry over to a later operator.
    ClearOperands();
  }
}

namespace {

// The stream's decoded data from its start; nullptr when there is none.
TvxStream* StartData(TvxPDStream* stream) {
  TvxStream* data = stream ? stream->GetStream() : nullptr;
  // Rewinds, so a stream run again starts from its first byte.
  if (data) stream->Reset();
  return data;
}

TvxPDBaseDoc* BaseDoc(TvxPDDocument* doc) {
  return doc ? doc->GetBaseDoc() : nullptr;
}

}  // namespace

void TvxPDContentStream::DisplayPage(TvxPDExportDevice* device, int32_t pageNumber, double horzDpi,
                                     double vertDpi, int32_t rotation, const TvxPDRect*,
                                     const TvxPDRect* pageBox) {
  // The page this stream belongs to; a page number the document cannot give has no
  // resources.
  auto* contents = dynamic_cast<TvxPDContents*>(GetParent());
  TvxPDPage* page = contents ? contents->GetPage() : nullptr;
  // A stream whose parent is not page contents falls back to the document's page with this number,
  // which may also be null.
  if (!page && GetDocument()) page = GetDocument()->GetPage(pageNumber);
  // The run lives only for this call and is torn down when DisplayPage returns.
  TvxPageRun run(*device, page, pageNumber, horzDpi, vertDpi, rotation, pageBox);
  DisplayPage(run);
}

void TvxPDContentStream::DisplayPage(TvxPageRun& run) {
  device_ = &run.GetDevice();
  run_ = &run;
  // Clears run_ on every exit, since it points at a run this object does not own.
  TvxScopeExit endRun([this] { run_ = nullptr; });
  resources_ = run.GetPage() ? run.GetPage()->GetResources() : nullptr;
  // A state already held (from SetState or an earlier stream of the page) is kept, so graphics
  // state carries from one content stream to the next.
  if (!state_)
    state_ = TvxPDState::Create(run.GetRotation(), run.GetHorzDpi(), run.GetVertDpi(),
                                run.GetVisibleBox());
  state_->SetPageNumber(run.GetPageNumber());
  // Brings the device in line with the state before any operator runs.
  device_->SetDefaultMatrix(state_->GetCTM());
  device_->UpdateAll(state_.get());
  try {
    if (TvxStream* data = StartData(stream_)) {
      TvxContentReader reader(data, BaseDoc(GetDocument()));
      // reader_ points at a local; it is nulled after the try block so it never outlives this
      // call.
      reader_ = &reader;
      Run(reader);
    }
  } catch (const std::exception& e) {
    Note(std::string("content stream ended early: ") + e.what());
  } catch (...) {
    Note("content stream ended early");
  }
  reader_ = nullptr;
}

void TvxPDContentStream::Process(TvxPDExportDevice* device, std::unique_ptr<TvxPDState> state,
                                 TvxPDResource* resources) {
  device_ = device;
  state_ = std::move(state);
  resources_ = resources;
  std::optional<TvxPageRun> ownRun;
  // run_ is read back from the device after the optional run of its own has been made.
  if (!device->GetPageRun()) ownRun.emplace(*device);
  run_ = device->GetPageRun();
  // Declared after ownRun, so it runs first on exit: run_ and reader_ are nulled before what they
  // point at is destroyed, also when an exception passes through.
  TvxScopeExit endRun([this] {
    run_ = nullptr;
    reader_ = nullptr;
  });
  TvxStream* data = StartData(stream_);
  if (!data) return;
  TvxContentReader reader(data, BaseDoc(GetDocument()));
  reader_ = &reader;
  Run(reader);
}

void TvxPDContentStream::Note(std::string what) const {
  // Without a base document the note is dropped; the page number comes from the state, else the
  // run, else 0.
  if (GetDocument() && GetDocument()->GetBaseDoc())
    GetDocument()->GetBaseDoc()->GetDiagnostics().Add(
        std::move(what), "page " + std::to_string(state_ ? state_->GetPageNumber()
                                                  : run_ ? run_->GetPageNumber()
                                                         : 0));
}

// --- Path construction and painting -------------------------------------------------------

void TvxPDContentStream::OpMoveTo(std::span<const TvxOperand> o) {
  state_->MoveTo(o[0].number, o[1].number);
}

void TvxPDContentStream::OpLineTo(std::span<const TvxOperand> o) {
  // Without a current point (no m yet), l is ignored; c, v, y and h follow the same rule.
  if (state_->IsCurrentPoint()) state_->LineTo(o[0].number, o[1].number);
}

void TvxPDContentStream::OpCurveTo(std::span<const TvxOperand> o) {
  if (state_->IsCurrentPoint())
    state_->CurveTo(o[0].number, o[1].number, o[2].number, o[3].number, o[4].number, o[5].number);
}

void TvxPDContentStream::OpCurveToV(std::span<const TvxOperand> o) {
  if (state_->IsCurrentPoint())
    state_->CurveTo(state_->GetPathX(), state_->GetPathY(), o[0].number, o[1].number, o[2].number,
                    o[3].number);
}

void TvxPDContentStream::OpCurveToY(std::span<const TvxOperand> o) {
  if (state_->IsCurrentPoint())
    state_->CurveTo(o[0].number, o[1].number, o[2].number, o[3].number, o[2].number, o[3].number);
}

void TvxPDContentStream::OpClosePath(std::span<const TvxOperand>) {
  if (state_->IsCurrentPoint()) state_->ClosePath();
}

void TvxPDContentStream::OpRectangle(std::span<const TvxOperand> o) {
  const double x = o[0].number, y = o[1].number;
  // A zero-size rectangle still shows as a hairline square.
  const double w = o[2].number == 0 ? 0.2 : o[2].number;
  const double h = o[3].number == 0 ? 0.2 : o[3].number;
  // "10 20 0 5 re" traces (10,20), (10.2,20), (10.2,25), (10,25) and closes; negative sizes are
  // kept as given.
  state_->MoveTo(x, y);
  state_->LineTo(x + w, y);
  state_->LineTo(x + w, y + h);
  state_->LineTo(x, y + h);
  state_->ClosePath();
}

void TvxPDContentStream::EndPath() {
  if (state_->GetPath().IsTruncated())
    Note("path cut at " + std::to_string(TvxPDPath::kMaxPoints) + " points");
  // A pending clip is applied only to a path that has a current point.
  if (state_->IsCurrentPoint()) {
    if (pendingClip_ == TvxPendingClip::NonZero) device_->Clip(state_.get());
    if (pendingClip_ == TvxPendingClip::EvenOdd) device_->EoClip(state_.get());
  }
  // Reset in every case, so a W is never carried over to the next path.
  pendingClip_ = TvxPendingClip::None;
  state_->ClearPath();
}

void TvxPDContentStream::OpFill(std::span<const TvxOperand>) {
  // Paint takes (close, fill rule, stroke); both f and F map here.
  Paint(false, TvxPathFill::NonZero, false);
}
void TvxPDContentStream::OpEoFill(std::span<const TvxOperand>) {
  Paint(false, TvxPathFill::EvenOdd, false);
}
void TvxPDContentStream::OpStroke(std::span<const TvxOperand>) {
  Paint(false, TvxPathFill::None, true);
}
void TvxPDContentStream::OpCloseStroke(std::span<const TvxOperand>) {
  Paint(true, TvxPathFill::None, true);
}
void TvxPDContentStream::OpFillStroke(std::span<const TvxOperand>) {
  Paint(false, TvxPathFill::NonZero, true);
}
void TvxPDContentStream::OpEoFillStroke(std::span<const TvxOperand>) {
  Paint(false, TvxPathFill::EvenOdd, true);
}
void TvxPDContentStream::OpCloseFillStroke(std::span<const TvxOperand>) {
  Paint(true, TvxPathFill::NonZero, true);
}
void TvxPDContentStream::OpCloseEoFillStroke(std::span<const TvxOperand>) {
  Paint(true, TvxPathFill::EvenOdd, true);
}
void TvxPDContentStream::OpEndPath(std::span<const TvxOperand>) {
  EndPath();
}
void TvxPDContentStream::OpClip(std::span<const TvxOperand>) {
  // Only marks the clip; it takes effect when EndPath runs.
  pendingClip_ = TvxPendingClip::NonZero;
}
void TvxPDContentStream::OpEoClip(std::span<const TvxOperand>) {
  pendingClip_ = TvxPendingClip::EvenOdd;
}

// --- Graphics state ------------------------------------------------------------------------

void TvxPDContentStream::OpSave(std::span<const TvxOperand>) {
  // Once one q is ignored, every later q is counted as well, so nested pairs stay matched: at the
  // limit, "q q Q Q" raises the count to 2 and then lowers it to 0, leaving state and device
  // unchanged.
  if (ignoredSaves_ > 0 || state_->GetSaveDepth() >= kMaxSaveDepth) {
    ++ignoredSaves_;
    return;
  }
  // The device saves first, then the state is pushed.
  device_->SaveState(state_.get());
  state_ = TvxPDState::Save(std::move(state_));
}

void TvxPDContentStream::OpRestore(std::span<const TvxOperand>) {
  if (ignoredSaves_ > 0) {
    --ignoredSaves_;
    return;
  }
  // The state is popped before the device is told, so the device gets the restored state.
  state_ = TvxPDState::Restore(std::move(state_));
  device_->RestoreState(state_.get());
}

void TvxPDContentStream::OpConcat(std::span<const TvxOperand> o) {
  const TvxPDMatrix m{o[0].number, o[1].number, o[2].number, o[3].number, o[4].number, o[5].number};
  state_->ConcatMatrix(m);
  device_->UpdateMatrix(state_.get(), m);
  // Text drawing depends on the matrix, so the next text show tells the device the font again.
  fontChanged_ = true;
}

void TvxPDContentStream::OpLineWidth(std::span<const TvxOperand> o) {
  state_->SetLineWidth(o[0].number);
  device_->UpdateLineWidth(state_.get());
}

void TvxPDContentStream::OpLineCap(std::span<const TvxOperand> o) {
  state_->SetLineCap(o[0].integer);
  device_->UpdateLineCap(state_.get());
}

void TvxPDContentStream::OpLineJoin(std::span<const TvxOperand> o) {
  state_->SetLineJoin(o[0].integer);
  device_->UpdateLineJoin(state_.get());
}

void TvxPDContentStream::OpMiterLimit(std::span<const TvxOperand> o) {
  state_->SetMiterLimit(o[0].number);
  device_->UpdateMiterLimit(state_.get());
}

void TvxPDContentStream::OpFlatness(std::span<const TvxOperand> o) {
  state_->SetFlatness(o[0].number);
  device_->UpdateFlatness(state_.get());
}

void TvxPDContentStream::OpDash(std::span<const TvxOperand> o) {
  TvxDashArray dash;
  // An operand whose object is not an array gives an empty dash array.
  if (const TvxPDArray* a = AsArray(o[0].object)) {
    dash.reserve(static_cast<size_t>(a->GetCount()));
    for (int32_t i = 0; i < a->GetCount(); ++i)
      dash.push_back(static_cast<float>(AsNumber(a->GetItem(i)).value_or(0.0)));
  }
  state_->SetLineDash(dash, o[1].number);
  device_->UpdateLineDash(state_.get());
}

void TvxPDContentStream::OpExtGState(std::span<const TvxOperand> o) {
  if (!resources_) return;
  TvxPDGState* gs = resources_->GetExtGState(o[0].text);
  if (!gs) return;
  const double ca = gs->GetStrokeOpacity();
  // -1 means the graphics state does not set this value; the device is updated either way.
  if (ca != -1) state_->SetStrokeOpacity(ca);
  device_->UpdateStrokeOpacity(state_.get());
  const double fa = gs->GetFillOpacity();
  if (fa != -1) state_->SetFillOpacity(fa);
  device_->UpdateFillOpacity(state_.get());
}

// --- XObjects and compatibility sections ---------------------------------------------------

void TvxPDContentStream::OpDo(std::span<const TvxOperand> o) {
  // Without resources or a matching name, Do does nothing.
  if (!resources_) return;
  TvxPDXObject* x = resources_->GetXObject(o[0].text);
  if (!x) return;
  // Only image and form XObjects are drawn; any other kind is ignored.
  if (x->GetKind() == TvxPDXObject::kImage) {
    DrawImage(*static_cast<TvxPDImage*>(x));
  } else if (x->GetKind() == TvxPDXObject::kForm) {
    TvxRecursionGuard& guard = run_->GetFormGuard();
    // A form already being drawn, or nesting at kMaxFormDepth, is refused.
    if (guard.IsActive(FormKey(x)) || guard.Depth() >= kMaxFormDepth) {
      Note("form " + std::string(o[0].text) + " not drawn: it draws itself or nests too deep");
      return;
    }
    device_->DrawForm(state_.get(), static_cast<TvxPDForm*>(x));
  }
}

void TvxPDContentStream::DrawImage(TvxPDImage& image) {
  // An image larger than any that may decode is refused cheaply (or reduced while read), so
  // it costs at most what the largest allowed image does.
  const int64_t pixels = int64_t{std::max(0, image.GetWidth())} * std::max(0, image.GetHeight());
  if (!run_->SpendImagePixels(std::min(pixels, kMaxImagePixels))) {
    Note("page content cut: images of more than " + std::to_string(kMaxPageImagePixels) +
         " pixels");
    return;
  }
  device_->DrawImage(state_.get(), &image);
}

void TvxPDContentStream::OpBeginCompat(std::span<const TvxOperand>) {
  ++compatibilityDepth_;
}

void TvxPDContentStream::OpEndCompat(std::span<const TvxOperand>) {
  // An unmatched EX is ignored, so the depth never drops below 0.
  if (compatibilityDepth_ > 0) --compatibilityDepth_;
}

// Handler for operators that are accepted and checked but have no effect here: marked content, ri,
// sh, d0, d1, ID and EI.
void TvxPDContentStream::OpNone(std::span<const TvxOperand>) {}

}  // namespace vx
