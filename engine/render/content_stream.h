#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/base/limits.h"
#include "engine/model/element.h"
#include "engine/model/objects.h"
#include "engine/model/rect.h"
#include "engine/render/content_reader.h"
#include "engine/render/operand.h"
#include "engine/render/state.h"

namespace vx {

class TvxPDExportDevice;
class TvxPDImage;
class TvxPDResource;
class TvxPDStream;
class TvxPageRun;

// What an operator accepts in one operand position; the values are the type codes of
// TvxPDContentStream::CheckOperandType.
enum class TvxOperandType : uint8_t {
  Boolean,
  Integer,
  Number,  // Integer or Real
  String,
  Name,
  Array,
  DictionaryOrName,
  NumberOrName,
  None,  // accepts nothing: the positions past an operator's count
};

// A W or W* seen and waiting for the end of the path.
enum class TvxPendingClip : uint8_t { None, NonZero, EvenOdd };
// How a painting operator fills the path.
enum class TvxPathFill : uint8_t { None, NonZero, EvenOdd };

// Runs one content stream against a device: collects operands, finds each operator in a
// static table, checks its operands and calls its handler. Draws nothing itself.
class TvxPDContentStream : public TvxPDElement {
 public:
  static constexpr int kMaxOperands = limits::kOperands;
  static constexpr int kOperatorCount = 73;
  // q beyond this many saved states is counted and ignored, with its Q.
  static constexpr int32_t kMaxSaveDepth = limits::kSaveDepth;

  using Handler = void (TvxPDContentStream::*)(std::span<const TvxOperand> operands);
  struct Operator {
    std::string_view name;
    // n >= 0: exactly n operands are used (the oldest n); -n: at most n are accepted.
    int8_t count;
    // Operand types; entries past |count| are None.
    std::array<TvxOperandType, 33> types;
    Handler handler;
  };

  // `owner` is the page's contents for page streams, the form's resources for form streams.
  // `stream` belongs to the document.
  TvxPDContentStream(TvxPDDocument* doc, TvxPDElement* owner, TvxPDStream* stream);
  ~TvxPDContentStream() override;

  // Runs the stream as part of the page `run` draws, on the state it holds (a new one for the
  // run's visible box when it has none). Every exception of the run is swallowed: it ends this
  // stream only.
  void DisplayPage(TvxPageRun& run);
  // The same for page `pageNumber` on a run of its own made from these values (`clipBox` is
  // not read: the device was asked about the page before).
  void DisplayPage(TvxPDExportDevice* device, int32_t pageNumber, double horzDpi, double vertDpi,
                   int32_t rotation, const TvxPDRect* clipBox, const TvxPDRect* pageBox);
  // Runs a form's stream on `state` (which this object then owns) with `resources` (may be
  // null), within the device's page run (one of its own outside a page). Exceptions pass
  // through.
  void Process(TvxPDExportDevice* device, std::unique_ptr<TvxPDState> state,
               TvxPDResource* resources);

  // The operator record for `name` (exact, case-sensitive); nullptr when unknown.
  static const Operator* FindOperator(std::string_view name);
  static std::span<const Operator> GetOperatorTable();
  // Type codes: 0 Boolean, 1 Integer, 2 number, 3 String, 4 Name, 5 Array, 6 Dictionary or
  // Name, 7 number or Name, 8 and above nothing.
  static bool CheckOperandType(const TvxOperand& operand, uint8_t code);
  static bool CheckOperandType(const TvxOperand& operand, TvxOperandType type);
  // Integer i -> i * 65536, real x -> x * 65536 rounded half to even; both saturate.
  static int32_t ToFixed(const TvxOperand& operand);
  static int32_t ToFixed(double value);
  static int32_t ToFixed(int32_t value);

  // Runs operator `name` with `operands` (oldest first) after the count and type checks.
  void ExecuteOperator(std::string_view name, std::span<const TvxOperand> operands);

  TvxPDState* GetState() const { return state_.get(); }
  void SetState(std::unique_ptr<TvxPDState> state) { state_ = std::move(state); }
  std::unique_ptr<TvxPDState> TakeState() { return std::move(state_); }
  TvxPDExportDevice* GetDevice() const { return device_; }
  TvxPDResource* GetResources() const { return resources_; }
  TvxPDStream* GetStream() const { return stream_; }
  bool IsFontChanged() const { return fontChanged_; }
  void SetFontChanged(bool v) { fontChanged_ = v; }
  int32_t GetOperandCount() const { return operandCount_; }

  // The operand stack: each operand's storage in its slot, the operands side by side for the
  // handlers' span. Stacks are reused from run to run on a thread (a form drawn ten thousand
  // times sets one up once).
  struct OperandStack {
    std::array<TvxOperandSlot, kMaxOperands> slots;
    TvxOperandSlot scratch;
    std::array<TvxOperand, kMaxOperands> operands;
  };
  struct StackReturn {
    void operator()(OperandStack* stack) const;
  };
  // Moves the operands left at the end of this stream onto `next` (the page's next stream).
  void MoveOperandsTo(TvxPDContentStream& next);
  int32_t GetCompatibilityDepth() const { return compatibilityDepth_; }

 private:
  void Run(TvxContentReader& reader);
  // Takes the operand just read into the scratch slot onto the stack (dropped past 32).
  void PushScratch();
  void ClearOperands();
  void EndPath();
  // Adds to the document's list of what was skipped, for this stream's page.
  void Note(std::string what) const;
  // Draws an image within the page's image budget (past it the rest of the page is cut).
  void DrawImage(TvxPDImage& image);
  // Ends a path: closes it first when asked, fills, strokes.
  void Paint(bool close, TvxPathFill fill, bool stroke);
  // Colour components from number operands, the rest 0.
  static TvxColorComponents Components(std::span<const TvxOperand> o);
  void SetDeviceFill(int components, std::span<const TvxOperand> o);
  void SetDeviceStroke(int components, std::span<const TvxOperand> o);
  void SetColorSpace(std::string_view name, bool stroke);
  void SetColorN(std::span<const TvxOperand> o, bool stroke);

  // Path and painting.
  void OpMoveTo(std::span<const TvxOperand> o);
  void OpLineTo(std::span<const TvxOperand> o);
  void OpCurveTo(std::span<const TvxOperand> o);
  void OpCurveToV(std::span<const TvxOperand> o);
  void OpCurveToY(std::span<const TvxOperand> o);
  void OpClosePath(std::span<const TvxOperand> o);
  void OpRectangle(std::span<const TvxOperand> o);
  void OpFill(std::span<const TvxOperand> o);
  void OpEoFill(std::span<const TvxOperand> o);
  void OpStroke(std::span<const TvxOperand> o);
  void OpCloseStroke(std::span<const TvxOperand> o);
  void OpFillStroke(std::span<const TvxOperand> o);
  void OpEoFillStroke(std::span<const TvxOperand> o);
  void OpCloseFillStroke(std::span<const TvxOperand> o);
  void OpCloseEoFillStroke(std::span<const TvxOperand> o);
  void OpEndPath(std::span<const TvxOperand> o);
  void OpClip(std::span<const TvxOperand> o);
  void OpEoClip(std::span<const TvxOperand> o);
  // Graphics state.
  void OpSave(std::span<const TvxOperand> o);
  void OpRestore(std::span<const TvxOperand> o);
  void OpConcat(std::span<const TvxOperand> o);
  void OpLineWidth(std::span<const TvxOperand> o);
  void OpLineCap(std::span<const TvxOperand> o);
  void OpLineJoin(std::span<const TvxOperand> o);
  void OpMiterLimit(std::span<const TvxOperand> o);
  void OpFlatness(std::span<const TvxOperand> o);
  void OpDash(std::span<const TvxOperand> o);
  void OpExtGState(std::span<const TvxOperand> o);
  // Colour.
  void OpFillGray(std::span<const TvxOperand> o);
  void OpStrokeGray(std::span<const TvxOperand> o);
  void OpFillRGB(std::span<const TvxOperand> o);
  void OpStrokeRGB(std::span<const TvxOperand> o);
  void OpFillCMYK(std::span<const TvxOperand> o);
  void OpStrokeCMYK(std::span<const TvxOperand> o);
  void OpFillColorSpace(std::span<const TvxOperand> o);
  void OpStrokeColorSpace(std::span<const TvxOperand> o);
  void OpFillColor(std::span<const TvxOperand> o);
  void OpStrokeColor(std::span<const TvxOperand> o);
  void OpFillColorN(std::span<const TvxOperand> o);
  void OpStrokeColorN(std::span<const TvxOperand> o);
  // XObjects, inline images, compatibility sections, operators without effect.
  void OpDo(std::span<const TvxOperand> o);
  void OpBeginImage(std::span<const TvxOperand> o);
  void OpBeginCompat(std::span<const TvxOperand> o);
  void OpEndCompat(std::span<const TvxOperand> o);
  void OpNone(std::span<const TvxOperand> o);
  // Text (text_operators.cpp).
  void OpTextNextLineShow(std::span<const TvxOperand> o);   // '
  void OpTextSpacingShow(std::span<const TvxOperand> o);    // "
  void OpBeginText(std::span<const TvxOperand> o);          // BT
  void OpEndText(std::span<const TvxOperand> o);            // ET
  void OpTextNextLine(std::span<const TvxOperand> o);       // T*
  void OpCharSpacing(std::span<const TvxOperand> o);        // Tc
  void OpTextMove(std::span<const TvxOperand> o);           // Td
  void OpTextMoveLeading(std::span<const TvxOperand> o);    // TD
  void OpFont(std::span<const TvxOperand> o);               // Tf
  void OpShowText(std::span<const TvxOperand> o);           // Tj
  void OpShowTextArray(std::span<const TvxOperand> o);      // TJ
  void OpLeading(std::span<const TvxOperand> o);            // TL
  void OpTextMatrix(std::span<const TvxOperand> o);         // Tm
  void OpRenderMode(std::span<const TvxOperand> o);         // Tr
  void OpRise(std::span<const TvxOperand> o);               // Ts
  void OpWordSpacing(std::span<const TvxOperand> o);        // Tw
  void OpHorizontalScaling(std::span<const TvxOperand> o);  // Tz
  // Text showing (text_operators.cpp): false when there is no font (nothing is shown), else
  // tells the device a changed font first.
  bool BeginShow();
  void ShowString(const TvxOperand& s);

 public:
  // Cuts `bytes` into codes through the state's font and hands them to the device; `wideCode`
  // marks the two bytes of one code of a hex string in a CID font.
  void ShowText(std::string_view bytes, bool wideCode);
  // A hex string's digits: two a code (four in a CID font), each code shown on its own.
  // Raises ExInvalidObject for a character that is no hex digit.
  void ShowHexString(std::string_view digits);

 private:
  static const std::array<Operator, kOperatorCount> kOperators;

  TvxPDStream* stream_;
  TvxPDExportDevice* device_ = nullptr;
  TvxPageRun* run_ = nullptr;  // during a run
  std::unique_ptr<TvxPDState> state_;
  TvxPDResource* resources_ = nullptr;
  TvxContentReader* reader_ = nullptr;  // during a run
  TvxPendingClip pendingClip_ = TvxPendingClip::None;
  int32_t compatibilityDepth_ = 0;
  // q beyond kMaxSaveDepth: how many are open (their Q are ignored too).
  int64_t ignoredSaves_ = 0;
  bool fontChanged_ = false;
  OperandStack& Stack();

  std::unique_ptr<OperandStack, StackReturn> stack_;
  int32_t operandCount_ = 0;
};

}  // namespace vx
