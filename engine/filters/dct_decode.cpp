#include "engine/filters/dct_decode.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "engine/base/exceptions.h"
#include "engine/filters/dct_transform.h"

namespace vx {

namespace {

inline int16_t Wrap16(int v) {
  return static_cast<int16_t>(v);
}
inline int32_t Clamp16(int32_t v) {
  return std::clamp<int32_t>(v, -32768, 32767);
}

constexpr int kMaxDcSize = 11;
constexpr int kMaxAcSize = 10;
constexpr int kMaxApprox = 13;

}  // namespace

TvxDCTDecode::TvxDCTDecode(TvxStream* source, int colorTransform)
    : source_(source), requestedTransform_(colorTransform) {
  bits_.Attach(&input_);
  ClearFrame();
}

// The helper thread of a pipelined frame. Two slots, each holding an MCU row's coefficients and
// the samples transformed from them: the decoder fills one while the helper transforms the other.
class TvxDCTDecode::RowPipeline {
 public:
  struct Slot {
    std::vector<int32_t> coefs;  // the MCU row's blocks, 64 each, dequantised; zero once placed
    std::vector<uint8_t> flat;   // per block: only its DC coefficient set
    Samples samples;
    int rows = 0;
  };

  explicit RowPipeline(const TvxDCTDecode& decoder) : decoder_(decoder) {
    for (Slot& slot : slots_) {
      slot.coefs.assign(decoder.McuRowBlocks() * 64, 0);
      slot.flat.assign(decoder.McuRowBlocks(), 0);
      decoder.SetUpSamples(slot.samples);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~RowPipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  Slot& SlotOf(int row) { return slots_[row & 1]; }
  // Hands `row` (its slot filled) to the helper.
  void Transform(int row, int rows) {
    SlotOf(row).rows = rows;
    {
      std::lock_guard lock(mutex_);
      pending_ = row;
    }
    changed_.notify_all();
    handed_ = row;
  }
  // The row last handed over, transformed.
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ < 0; });
  }
  int Handed() const { return handed_; }

 private:
  void Run() {
    for (;;) {
      int row;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ >= 0 || stop_; });
        if (stop_) return;
        row = pending_;
      }
      Slot& slot = SlotOf(row);
      decoder_.PlaceMcuRow(slot.coefs.data(), slot.flat.data(), slot.samples);
      decoder_.EmitRows(slot.samples, slot.rows);
      {
        std::lock_guard lock(mutex_);
        pending_ = -1;
      }
      changed_.notify_all();
    }
  }

  const TvxDCTDecode& decoder_;
  Slot slots_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  int pending_ = -1;  // the row handed over and not yet transformed
  bool stop_ = false;
  int handed_ = -1;  // the decoder's own: the last row handed over
  std::thread thread_;
};

TvxDCTDecode::~TvxDCTDecode() = default;

void TvxDCTDecode::ClearFrame() {
  pipeline_.reset();  // its helper stopped before the frame's buffers go
  frameSeen_ = progressive_ = interleaved_ = wholeFrame_ = false;
  width_ = height_ = componentCount_ = 0;
  mcuWidth_ = mcuHeight_ = 8;
  mcusWide_ = mcusHigh_ = 0;
  components_ = {};
  colorTransform_ = requestedTransform_;
  sawJfif_ = sawAdobe_ = false;
  restartInterval_ = 0;
  scan_ = {};
  for (auto& q : quant_) q.fill(0);
  for (auto& t : dcTables_) t.Clear();
  for (auto& t : acTables_) t.Clear();
  samples_ = {};
  served_ = nullptr;
  outPos_ = outEnd_ = 0;
  nextMcuRow_ = 0;
  ended_ = true;
}

int64_t TvxDCTDecode::GetPos() {
  return source_ ? source_->GetPos() : -1;
}

void TvxDCTDecode::Reset() {
  ClearFrame();
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
  input_.Attach(source_);
  bits_.Restart();
  try {
    if (!ParseToScan()) {
      ClearFrame();
      return;
    }
    SetUpFrame();
    if (colorTransform_ == -1) {
      colorTransform_ = 0;
      if (componentCount_ == 3) {
        const bool rgbIds =
            components_[0].id == 'R' && components_[1].id == 'G' && components_[2].id == 'B';
        colorTransform_ = sawJfif_ || !rgbIds ? 1 : 0;
      }
    }
    ended_ = false;
    if (wholeFrame_) {
      DecodeWholeFrame();
    } else {
      expectedRestart_ = 0xD0;
      ResetRestart();
      if (int64_t{width_} * height_ >= pipelineMinPixels_ && mcusHigh_ > 1 &&
          std::thread::hardware_concurrency() > 1) {
        try {
          pipeline_ = std::make_unique<RowPipeline>(*this);
        } catch (const std::system_error&) {
          // No thread to be had: the rows are transformed here.
        }
      }
    }
  } catch (const std::bad_alloc&) {
    ClearFrame();
    throw StreamExceptions::ExOutofMemory();
  }
}

// ---- markers and headers -------------------------------------------------------------------

int TvxDCTDecode::NextMarker() {
  const int pending = bits_.TakeMarker();
  if (pending >= 0) return pending;
  for (;;) {
    int b;
    do b = input_.Byte();
    while (b >= 0 && b != 0xFF);
    if (b < 0) return -1;
    do b = input_.Byte();
    while (b == 0xFF);
    if (b < 0) return -1;
    if (b != 0) return b;
  }
}

int TvxDCTDecode::ReadWord() {
  const int hi = input_.Byte();
  const int lo = input_.Byte();
  return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
}

// Reads markers up to the next start of scan. False at the end of the image, at the end of
// the data and for anything this decoder cannot take.
bool TvxDCTDecode::ParseToScan() {
  for (;;) {
    const int marker = NextMarker();
    if (marker < 0 || marker == 0xD9) return false;
    if (marker == 0xD8) continue;
    // A restart marker left behind by a damaged scan: the next scan may still be sound.
    if (marker >= 0xD0 && marker <= 0xD7 && frameSeen_ && scan_.count > 0) continue;
    if (marker < 0xC0) return false;
    const int length = ReadWord();
    // Application segments and comments shorter than their length field skip nothing.
    if (length < 0 || (length < 2 && marker < 0xE0)) return false;
    switch (marker) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        if (frameSeen_ || !ReadFrameHeader(length, marker == 0xC2)) return false;
        break;
      case 0xC4:
        if (!ReadHuffmanTables(length)) return false;
        break;
      case 0xDB:
        if (!ReadQuantTables(length)) return false;
        break;
      case 0xDD:
        if (length != 4) return false;
        restartInterval_ = ReadWord();
        if (restartInterval_ < 0) return false;
        break;
      case 0xDA:
        return frameSeen_ && ReadScanHeader(length);
      case 0xE0: {
        int rest = length - 2;
        if (rest >= 5) {
          uint8_t id[5];
          for (auto& b : id) {
            const int c = input_.Byte();
            if (c < 0) return false;
            b = static_cast<uint8_t>(c);
          }
          if (std::memcmp(id, "JFIF\0", 5) == 0) sawJfif_ = true;
          rest -= 5;
        }
        if (!input_.Skip(rest)) return false;
        break;
      }
      case 0xEE: {
        if (length < 14) return false;
        uint8_t head[12];
        for (auto& b : head) {
          const int c = input_.Byte();
          if (c < 0) return false;
          b = static_cast<uint8_t>(c);
        }
        bool adobe = false;
        for (int i = 0; i + 5 <= 12 && !adobe; ++i) adobe = std::memcmp(head + i, "Adobe", 5) == 0;
        if (!adobe) return false;
        colorTransform_ = head[11];
        sawAdobe_ = true;
        if (!input_.Skip(length - 14)) return false;
        break;
      }
      default:
        // Other application segments, extensions and comments are skipped; any other
        // frame type (lossless, hierarchical, arithmetic coding) is not decoded.
        if (marker < 0xE0) return false;
        if (length > 2 && !input_.Skip(length - 2)) return false;
        break;
    }
  }
}

bool TvxDCTDecode::ReadFrameHeader(int length, bool progressive) {
  const int precision = input_.Byte();
  height_ = ReadWord();
  width_ = ReadWord();
  componentCount_ = input_.Byte();
  if (precision != 8 || height_ <= 0 || width_ <= 0) return false;
  if (componentCount_ < 1 || componentCount_ > 4) return false;
  if (length < 8 + 3 * componentCount_) return false;
  int hMax = 1, vMax = 1;
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    c.id = input_.Byte();
    const int sampling = input_.Byte();
    c.quant = input_.Byte();
    if (c.id < 0 || sampling < 0 || c.quant < 0 || c.quant > 3) return false;
    c.h = sampling >> 4;
    c.v = sampling & 15;
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
    if (componentCount_ == 1) c.h = c.v = 1;
    hMax = std::max(hMax, c.h);
    vMax = std::max(vMax, c.v);
  }
  if (!input_.Skip(length - 8 - 3 * componentCount_)) return false;
  mcuWidth_ = 8 * hMax;
  mcuHeight_ = 8 * vMax;
  mcusWide_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
  mcusHigh_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
  int64_t samples = 0;
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    // Replication works in whole multiples only.
    if (hMax % c.h != 0 || vMax % c.v != 0) return false;
    c.hExpand = hMax / c.h;
    c.vExpand = vMax / c.v;
    c.blocksWide = mcusWide_ * c.h;
    c.blocksHigh = mcusHigh_ * c.v;
    samples += int64_t{c.blocksWide} * c.blocksHigh * 64;
  }
  if (samples > kMaxSamples || int64_t{width_} * height_ * componentCount_ > sampleLimit_) {
    return false;
  }
  progressive_ = progressive;
  frameSeen_ = true;
  return true;
}

bool TvxDCTDecode::ReadHuffmanTables(int length) {
  int remaining = length - 2;
  while (remaining > 0) {
    const int tableId = input_.Byte();
    if (tableId < 0 || (tableId & 15) > 3 || (tableId >> 4) > 1) return false;
    uint8_t counts[16];
    int total = 0;
    for (auto& n : counts) {
      const int c = input_.Byte();
      if (c < 0) return false;
      n = static_cast<uint8_t>(c);
      total += c;
    }
    remaining -= 17;
    if (total > 256 || total > remaining) return false;
    uint8_t symbols[256];
    for (int i = 0; i < total; ++i) {
      const int c = input_.Byte();
      if (c < 0) return false;
      symbols[i] = static_cast<uint8_t>(c);
    }
    remaining -= total;
    auto& table = (tableId >> 4) ? acTables_[tableId & 15] : dcTables_[tableId & 15];
    if (!table.Build(counts, symbols, total)) return false;
  }
  return remaining == 0;
}

bool TvxDCTDecode::ReadQuantTables(int length) {
  int remaining = length - 2;
  while (remaining > 0) {
    const int tableId = input_.Byte();
    if (tableId < 0 || (tableId >> 4) > 1 || (tableId & 15) > 3) return false;
    const bool wide = (tableId >> 4) == 1;
    remaining -= 1 + (wide ? 128 : 64);
    if (remaining < 0) return false;
    auto& table = quant_[tableId & 15];
    for (int k = 0; k < 64; ++k) {
      int v = input_.Byte();
      if (wide && v >= 0) {
        const int lo = input_.Byte();
        v = lo < 0 ? -1 : (v << 8) | lo;
      }
      if (v < 0) return false;
      table[kJpegBlockOrder[k]] = static_cast<uint16_t>(v);
    }
  }
  return true;
}

bool TvxDCTDecode::ReadScanHeader(int length) {
  const int count = input_.Byte();
  if (count < 1 || count > 4 || length != 2 * count + 6) return false;
  scan_ = {};
  bool included[4] = {};
  for (int i = 0; i < count; ++i) {
    const int selector = input_.Byte();
    const int tables = input_.Byte();
    if (selector < 0 || tables < 0) return false;
    int found = -1;
    if (i < componentCount_ && components_[i].id == selector) found = i;
    for (int j = 0; j < componentCount_ && found < 0; ++j) {
      if (components_[j].id == selector) found = j;
    }
    if (found < 0 || included[found]) return false;
    if ((tables >> 4) > 3 || (tables & 15) > 3) return false;
    included[found] = true;
    components_[found].dcTable = tables >> 4;
    components_[found].acTable = tables & 15;
    scan_.comps[i] = found;
  }
  const int ss = input_.Byte();
  const int se = input_.Byte();
  const int approx = input_.Byte();
  if (ss < 0 || se < 0 || approx < 0) return false;
  scan_.count = count;
  scan_.spectralStart = ss;
  scan_.spectralEnd = se;
  scan_.approxHigh = approx >> 4;
  scan_.approxLow = approx & 15;
  interleaved_ = count == componentCount_;
  return true;
}

// Buffers for the first scan's path: MCU-row planes and the served rows, plus 16-bit
// coefficients for the whole frame when the data is progressive or not interleaved.
void TvxDCTDecode::SetUpFrame() {
  wholeFrame_ = progressive_ || !interleaved_;
  SetUpSamples(samples_);
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    if (wholeFrame_) {
      const size_t count = static_cast<size_t>(c.blocksWide) * c.blocksHigh * 64;
      // Zeroed lazily by the system: untouched pages of a large frame cost nothing.
      c.coefs.reset(static_cast<int16_t*>(std::calloc(count, sizeof(int16_t))));
      if (!c.coefs) throw std::bad_alloc();
      c.hasAc.assign(static_cast<size_t>(c.blocksWide) * c.blocksHigh, 0);
    }
  }
}

void TvxDCTDecode::SetUpSamples(Samples& samples) const {
  for (int i = 0; i < componentCount_; ++i) {
    const Component& c = components_[i];
    samples.planes[i].assign(static_cast<size_t>(c.blocksWide) * 8 * c.v * 8, 0);
    if (c.hExpand > 1) samples.expanded[i].assign(width_, 0);
  }
  samples.out.assign(static_cast<size_t>(mcuHeight_) * width_ * componentCount_, 0);
}

// The blocks of one MCU row, every component's.
size_t TvxDCTDecode::McuRowBlocks() const {
  size_t blocks = 0;
  for (int i = 0; i < componentCount_; ++i)
    blocks += static_cast<size_t>(components_[i].blocksWide) * components_[i].v;
  return blocks;
}

// ---- entropy-coded data --------------------------------------------------------------------

void TvxDCTDecode::ResetRestart() {
  bits_.Restart();
  restartCountdown_ = restartInterval_;
  for (auto& c : components_) c.dcPred = 0;
  eobRun_ = 0;
}

// Called before each MCU: at the end of an interval the expected restart marker must follow.
bool TvxDCTDecode::HandleRestart() {
  if (restartInterval_ == 0) return true;
  if (restartCountdown_ == 0) {
    if (NextMarker() != expectedRestart_) return false;
    expectedRestart_ = expectedRestart_ == 0xD7 ? 0xD0 : expectedRestart_ + 1;
    ResetRestart();
  }
  --restartCountdown_;
  return true;
}

// A sequential block. With `quant` the coefficients are stored dequantised (and kept to 16
// bits), else as coded; only the nonzero ones are written.
template <class Coef>
bool TvxDCTDecode::DecodeBaselineBlock(Component& c, Coef* blk, const uint16_t* quant) {
  const int dcSize = bits_.Decode(dcTables_[c.dcTable]);
  if (dcSize > kMaxDcSize) return false;
  c.dcPred = Wrap16(c.dcPred + bits_.Receive(dcSize));
  blk[0] = static_cast<Coef>(quant ? Clamp16(c.dcPred * quant[0]) : c.dcPred);
  const JpegHuffmanTable& ac = acTables_[c.acTable];
  int last = 0;
  for (int k = 1; k < 64;) {
    int value;
    const int rs = bits_.DecodeAc(ac, value);
    const int run = rs >> 4;
    const int size = rs & 15;
    if (size == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    if (size > kMaxAcSize) return false;
    k += run;
    if (k > 63) break;
    const int pos = kJpegBlockOrder[k];
    blk[pos] = static_cast<Coef>(quant ? Clamp16(value * quant[pos]) : value);
    last = k++;
  }
  lastCoef_ = last;
  return !bits_.Failed();
}

bool TvxDCTDecode::DecodeDcFirst(Component& c, int16_t* blk) {
  const int size = bits_.Decode(dcTables_[c.dcTable]);
  if (size > kMaxDcSize) return false;
  c.dcPred = Wrap16(c.dcPred + bits_.Receive(size));
  blk[0] = Wrap16(c.dcPred * (1 << scan_.approxLow));
  return !bits_.Failed();
}

bool TvxDCTDecode::DecodeDcRefine(int16_t* blk) {
  if (bits_.Bit()) blk[0] = Wrap16(blk[0] | (1 << scan_.approxLow));
  return !bits_.Failed();
}

bool TvxDCTDecode::DecodeAcFirst(Component& c, int16_t* blk, uint8_t& hasAc) {
  if (eobRun_ > 0) {
    --eobRun_;
    return true;
  }
  const JpegHuffmanTable& ac = acTables_[c.acTable];
  const int se = scan_.spectralEnd;
  for (int k = scan_.spectralStart; k <= se; ++k) {
    const int rs = bits_.Decode(ac);
    const int run = rs >> 4;
    const int size = rs & 15;
    if (size == 0) {
      if (run == 15) {
        k += 15;
        continue;
      }
      eobRun_ = (1 << run) - 1;
      if (run) eobRun_ += bits_.Bits(run);
      break;
    }
    if (size > kMaxAcSize) return false;
    k += run;
    const int value = bits_.Receive(size);
    if (k <= se) {
      blk[kJpegBlockOrder[k]] = Wrap16(value * (1 << scan_.approxLow));
      hasAc = 1;
    }
  }
  return !bits_.Failed();
}

// Successive approximation of AC coefficients. A coefficient that is already nonzero gets a
// correction bit that moves it away from zero (its sign decides the direction); a newly
// nonzero one takes the sign bit that follows its symbol.
bool TvxDCTDecode::DecodeAcRefine(Component& c, int16_t* blk, uint8_t& hasAc) {
  const int p1 = 1 << scan_.approxLow;
  const int se = scan_.spectralEnd;
  auto refine = [&](int16_t& coef) {
    if (bits_.Bit() && (coef & p1) == 0) coef = Wrap16(coef >= 0 ? coef + p1 : coef - p1);
  };
  int k = scan_.spectralStart;
  if (eobRun_ == 0) {
    const JpegHuffmanTable& ac = acTables_[c.acTable];
    for (; k <= se; ++k) {
      const int rs = bits_.Decode(ac);
      int run = rs >> 4;
      const int size = rs & 15;
      int value = 0;
      if (size != 0) {
        if (size != 1) return false;
        value = bits_.Bit() ? p1 : -p1;
      } else if (run != 15) {
        eobRun_ = 1 << run;
        if (run) eobRun_ += bits_.Bits(run);
        break;
      }
      // Skip `run` zero coefficients, refining the nonzero ones met on the way.
      for (; k <= se; ++k) {
        int16_t& coef = blk[kJpegBlockOrder[k]];
        if (coef != 0) {
          refine(coef);
        } else if (--run < 0) {
          break;
        }
      }
      if (value != 0 && k <= se) {
        blk[kJpegBlockOrder[k]] = Wrap16(value);
        hasAc = 1;
      }
      if (bits_.Failed()) return false;
    }
  }
  if (eobRun_ > 0) {
    for (; k <= se; ++k) {
      int16_t& coef = blk[kJpegBlockOrder[k]];
      if (coef != 0) refine(coef);
    }
    --eobRun_;
  }
  return !bits_.Failed();
}

bool TvxDCTDecode::DecodeFrameBlock(Component& c, int16_t* blk, uint8_t& hasAc) {
  if (!progressive_) {
    std::fill(blk, blk + 64, 0);
    return DecodeBaselineBlock<int16_t>(c, blk, nullptr);
  }
  if (scan_.spectralStart == 0) {
    return scan_.approxHigh == 0 ? DecodeDcFirst(c, blk) : DecodeDcRefine(blk);
  }
  return scan_.approxHigh == 0 ? DecodeAcFirst(c, blk, hasAc) : DecodeAcRefine(c, blk, hasAc);
}

// Progressive scans must keep to the structure the coding allows; others are not decoded.
bool TvxDCTDecode::ScanIsValid() const {
  if (!progressive_) return true;
  const int ss = scan_.spectralStart, se = scan_.spectralEnd;
  if (se > 63 || ss > se) return false;
  if (ss == 0 ? se != 0 : scan_.count != 1) return false;
  return scan_.approxHigh <= kMaxApprox && scan_.approxLow <= kMaxApprox;
}

void TvxDCTDecode::DecodeScan() {
  if (!ScanIsValid()) return;
  expectedRestart_ = 0xD0;
  ResetRestart();
  if (scan_.count == 1) {
    // One component: the units are its own blocks, as many as its samples need.
    Component& c = components_[scan_.comps[0]];
    const int wide = (width_ * c.h + mcuWidth_ - 1) / mcuWidth_;
    const int high = (height_ * c.v + mcuHeight_ - 1) / mcuHeight_;
    const bool acScan = progressive_ && scan_.spectralStart > 0;
    for (int by = 0; by < high; ++by) {
      int16_t* row = c.coefs.get() + static_cast<size_t>(by) * c.blocksWide * 64;
      uint8_t* hasAc = c.hasAc.data() + static_cast<size_t>(by) * c.blocksWide;
      for (int bx = 0; bx < wide;) {
        if (acScan && eobRun_ > 0) {
          // Inside an end-of-band run, blocks without AC coefficients need no bits: skip
          // them in one step, so that long runs cost nothing per block.
          int limit = std::min(wide - bx, eobRun_);
          if (restartInterval_ > 0) limit = std::min(limit, restartCountdown_);
          int n = scan_.approxHigh == 0 ? limit : 0;
          for (uint64_t eight = 0; n + 8 <= limit; n += 8) {
            std::memcpy(&eight, hasAc + bx + n, 8);
            if (eight != 0) break;
          }
          while (n < limit && !hasAc[bx + n]) ++n;
          if (n > 0) {
            bx += n;
            eobRun_ -= n;
            if (restartInterval_ > 0) restartCountdown_ -= n;
            continue;
          }
        }
        if (!HandleRestart() || !DecodeFrameBlock(c, row + bx * 64, hasAc[bx])) return;
        ++bx;
      }
    }
    return;
  }
  for (int my = 0; my < mcusHigh_; ++my) {
    for (int mx = 0; mx < mcusWide_; ++mx) {
      if (!HandleRestart()) return;
      for (int i = 0; i < scan_.count; ++i) {
        Component& c = components_[scan_.comps[i]];
        for (int by = 0; by < c.v; ++by) {
          int16_t* row = c.coefs.get() + (static_cast<size_t>(my) * c.v + by) * c.blocksWide * 64;
          for (int bx = 0; bx < c.h; ++bx) {
            uint8_t unused = 0;
            if (!DecodeFrameBlock(c, row + (mx * c.h + bx) * 64, unused)) return;
          }
        }
      }
    }
  }
}

// Every scan in turn; a damaged scan ends early and the next one is looked for after it.
void TvxDCTDecode::DecodeWholeFrame() {
  int scans = 0;
  do {
    DecodeScan();
  } while (++scans < kMaxScans && ParseToScan());
}

// ---- samples -------------------------------------------------------------------------------

namespace {

// Transforms one stored block into its 8 x 8 samples.
void PlaceBlock(const int16_t* blk, const uint16_t* quant, uint8_t* dst, ptrdiff_t stride) {
  int ac = 0;
  for (int i = 1; i < 64; ++i) ac |= blk[i];
  if (ac == 0) {
    const uint8_t v = JpegFlatSample(Clamp16(blk[0] * quant[0]));
    for (int r = 0; r < 8; ++r) std::memset(dst + r * stride, v, 8);
    return;
  }
  alignas(32) int32_t deq[64];
  for (int i = 0; i < 64; ++i) deq[i] = Clamp16(blk[i] * quant[i]);
  JpegInverseDct(deq, dst, stride);
}

}  // namespace

// A dequantised block's samples at `dst`, `stride` apart: one value where only its DC
// coefficient is set (`flat`), else the inverse transform. The block is left zero for the next.
void TvxDCTDecode::PlaceBlockSamples(int32_t* block, bool flat, uint8_t* dst, ptrdiff_t stride) {
  if (flat) {
    const uint8_t v = JpegFlatSample(block[0]);
    for (int r = 0; r < 8; ++r) std::memset(dst + r * stride, v, 8);
    block[0] = 0;
  } else {
    JpegInverseDct(block, dst, stride);
    std::memset(block, 0, 64 * sizeof *block);
  }
}

bool TvxDCTDecode::DecodeMcuRow() {
  alignas(32) int32_t blk[64] = {};
  for (int mx = 0; mx < mcusWide_; ++mx) {
    if (!HandleRestart()) return false;
    for (int i = 0; i < scan_.count; ++i) {
      Component& c = components_[scan_.comps[i]];
      const uint16_t* quant = quant_[c.quant].data();
      const ptrdiff_t stride = static_cast<ptrdiff_t>(c.blocksWide) * 8;
      uint8_t* plane = samples_.planes[scan_.comps[i]].data();
      for (int by = 0; by < c.v; ++by) {
        for (int bx = 0; bx < c.h; ++bx) {
          if (!DecodeBaselineBlock<int32_t>(c, blk, quant)) return false;
          PlaceBlockSamples(blk, lastCoef_ == 0, plane + by * 8 * stride + (mx * c.h + bx) * 8,
                            stride);
        }
      }
    }
  }
  return true;
}

// An MCU row's coefficients, each component's blocks in its plane's order, kept for
// `PlaceMcuRow`; false where the data fails, as `DecodeMcuRow`.
bool TvxDCTDecode::DecodeMcuRowCoefficients(int32_t* coefs, uint8_t* flat) {
  std::array<size_t, 4> first{};  // each component's first block
  for (int i = 1; i < componentCount_; ++i)
    first[i] =
        first[i - 1] + static_cast<size_t>(components_[i - 1].blocksWide) * components_[i - 1].v;
  for (int mx = 0; mx < mcusWide_; ++mx) {
    if (!HandleRestart()) return false;
    for (int i = 0; i < scan_.count; ++i) {
      const int index = scan_.comps[i];
      Component& c = components_[index];
      const uint16_t* quant = quant_[c.quant].data();
      for (int by = 0; by < c.v; ++by) {
        for (int bx = 0; bx < c.h; ++bx) {
          const size_t block =
              first[index] + static_cast<size_t>(by) * c.blocksWide + mx * c.h + bx;
          if (!DecodeBaselineBlock<int32_t>(c, coefs + block * 64, quant)) return false;
          flat[block] = lastCoef_ == 0;
        }
      }
    }
  }
  return true;
}

// The samples of an MCU row kept by `DecodeMcuRowCoefficients`, placed as `DecodeMcuRow`
// places them; the coefficients are left zero for the next row.
void TvxDCTDecode::PlaceMcuRow(int32_t* coefs, const uint8_t* flat, Samples& samples) const {
  for (int i = 0; i < componentCount_; ++i) {
    const Component& c = components_[i];
    const ptrdiff_t stride = static_cast<ptrdiff_t>(c.blocksWide) * 8;
    for (int by = 0; by < c.v; ++by) {
      for (int bx = 0; bx < c.blocksWide; ++bx, coefs += 64, ++flat)
        PlaceBlockSamples(coefs, *flat, samples.planes[i].data() + by * 8 * stride + bx * 8,
                          stride);
    }
  }
}

void TvxDCTDecode::TransformMcuRow() {
  const int my = nextMcuRow_;
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    const ptrdiff_t stride = static_cast<ptrdiff_t>(c.blocksWide) * 8;
    for (int by = 0; by < c.v; ++by) {
      const int16_t* row = c.coefs.get() + (static_cast<size_t>(my) * c.v + by) * c.blocksWide * 64;
      for (int bx = 0; bx < c.blocksWide; ++bx) {
        const int16_t* blk = row + bx * 64;
        PlaceBlock(blk, quant_[c.quant].data(),
                   samples_.planes[i].data() + by * 8 * stride + bx * 8, stride);
      }
    }
  }
}

// One row of a component at full resolution: the plane row itself, or a replicated copy.
const uint8_t* TvxDCTDecode::ComponentRow(Samples& samples, int index, int y) const {
  const Component& c = components_[index];
  const int planeRow = y / c.vExpand;
  const uint8_t* src =
      samples.planes[index].data() + static_cast<size_t>(planeRow) * c.blocksWide * 8;
  if (c.hExpand == 1) return src;
  uint8_t* wide = samples.expanded[index].data();
  if (samples.expandedRow[index] != planeRow) {
    samples.expandedRow[index] = planeRow;
    const int e = c.hExpand;
    if (e == 2) {
      for (int x = 0; x < width_; ++x) wide[x] = src[x >> 1];
    } else {
      for (int x = 0; x < width_; ++x) wide[x] = src[x / e];
    }
  }
  return wide;
}

// Interleaves the components of `rows` pixel rows of the current MCU row at full resolution,
// applying the colour transform.
void TvxDCTDecode::EmitRows(Samples& samples, int rows) const {
  const int n = componentCount_;
  const size_t rowBytes = static_cast<size_t>(width_) * n;
  const bool transform = colorTransform_ != 0 && n >= 3;
  samples.expandedRow.fill(-1);
  for (int y = 0; y < rows; ++y) {
    uint8_t* out = samples.out.data() + y * rowBytes;
    const uint8_t* src[4] = {};
    for (int i = 0; i < n; ++i) src[i] = ComponentRow(samples, i, y);
    if (transform) {
      JpegYccToRgb(src[0], src[1], src[2], n == 4 ? src[3] : nullptr, out, width_);
    } else if (n == 1) {
      std::memcpy(out, src[0], static_cast<size_t>(width_));
    } else {
      for (int i = 0; i < n; ++i) {
        const uint8_t* s = src[i];
        for (int x = 0; x < width_; ++x) out[x * n + i] = s[x];
      }
    }
  }
}

bool TvxDCTDecode::ProduceRows() {
  if (ended_ || nextMcuRow_ >= mcusHigh_) return false;
  if (pipeline_) return ProducePipelinedRows();
  const int rows = std::min(mcuHeight_, height_ - nextMcuRow_ * mcuHeight_);
  if (wholeFrame_) {
    TransformMcuRow();
  } else if (!DecodeMcuRow()) {
    ended_ = true;
    return false;
  }
  EmitRows(samples_, rows);
  served_ = samples_.out.data();
  outPos_ = 0;
  outEnd_ = static_cast<size_t>(rows) * width_ * componentCount_;
  ++nextMcuRow_;
  return true;
}

// Serves MCU row `nextMcuRow_`, which the helper transforms while the row after it is decoded
// here; a row that fails to decode ends the rows after the one before it, as one by one.
bool TvxDCTDecode::ProducePipelinedRows() {
  RowPipeline& p = *pipeline_;
  const int row = nextMcuRow_;
  const auto rowsOf = [&](int r) { return std::min(mcuHeight_, height_ - r * mcuHeight_); };
  if (p.Handed() < row) {
    RowPipeline::Slot& first = p.SlotOf(row);
    if (p.Handed() >= 0 || !DecodeMcuRowCoefficients(first.coefs.data(), first.flat.data())) {
      ended_ = true;
      return false;
    }
    p.Transform(row, rowsOf(row));
  }
  bool nextDecoded = false;
  if (row + 1 < mcusHigh_) {
    RowPipeline::Slot& next = p.SlotOf(row + 1);
    nextDecoded = DecodeMcuRowCoefficients(next.coefs.data(), next.flat.data());
  }
  p.Wait();
  if (nextDecoded) p.Transform(row + 1, rowsOf(row + 1));
  served_ = p.SlotOf(row).samples.out.data();
  outPos_ = 0;
  outEnd_ = static_cast<size_t>(rowsOf(row)) * width_ * componentCount_;
  ++nextMcuRow_;
  return true;
}

int TvxDCTDecode::GetChar() {
  if (outPos_ < outEnd_ || ProduceRows()) return served_[outPos_++];
  return -1;
}

int TvxDCTDecode::LookChar() {
  if (outPos_ < outEnd_ || ProduceRows()) return served_[outPos_];
  return -1;
}

int64_t TvxDCTDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    if (outPos_ == outEnd_ && !ProduceRows()) break;
    const size_t chunk = std::min<size_t>(outEnd_ - outPos_, static_cast<size_t>(count - done));
    std::memcpy(buffer + done, served_ + outPos_, chunk);
    outPos_ += chunk;
    done += static_cast<int64_t>(chunk);
  }
  return done;
}

}  // namespace vx
