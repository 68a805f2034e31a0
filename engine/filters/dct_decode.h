#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/base/limits.h"
#include "engine/filters/dct_entropy.h"
#include "engine/filters/filter_stream.h"

namespace vx {

// The engine's JPEG decoder (Huffman-coded, 8-bit precision): baseline and progressive frames,
// restart intervals, chroma subsampling by replication and the YCbCr/YCCK colour transforms.
// It hands out the samples with components interleaved pixel by pixel, rows top to bottom.
//
// Baseline data whose first scan covers every component is decoded one MCU row at a time, so
// memory stays proportional to the width; progressive and non-interleaved frames keep 16-bit
// coefficients for the whole frame and are transformed one MCU row at a time while served.
// Damaged data never raises: what decoded is handed out, then -1.
class TvxDCTDecode : public TvxDecode {
 public:
  // `colorTransform`: -1 decides from the data, 0 keeps the components, else transforms.
  TvxDCTDecode(TvxStream* source, int colorTransform);
  ~TvxDCTDecode() override;

  int LookChar() override;
  int GetChar() override;
  int64_t GetPos() override;
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

  // The frame as the last Reset read it (0 before, or when the header was unusable).
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ComponentCount() const { return componentCount_; }

  // Upper bound on a frame's samples, padding included; larger frames fail before allocating.
  static constexpr int64_t kMaxSamples = limits::kJpegSamples;
  // A tighter bound for the next Reset: a caller that knows the image's size passes its
  // width x height x components, and a frame claiming more samples fails.
  void SetSampleLimit(int64_t samples) { sampleLimit_ = std::min(samples, kMaxSamples); }
  // Frames of at least this many pixels, baseline and interleaved, are transformed on a helper
  // thread while the next MCU row is decoded (from the next Reset). The samples are the same.
  void SetPipelineMinPixels(int64_t pixels) { pipelineMinPixels_ = pixels; }
  // Upper bound on the scans of one frame: every scan walks the whole frame.
  static constexpr int kMaxScans = 1000;

 private:
  struct FreeDeleter {
    void operator()(int16_t* p) const { std::free(p); }
  };
  struct Component {
    int id = 0;
    int h = 1, v = 1;  // sampling factors
    int quant = 0;
    int dcTable = 0, acTable = 0;
    int dcPred = 0;
    int hExpand = 1, vExpand = 1;                   // replication factors up to the full resolution
    int blocksWide = 0, blocksHigh = 0;             // over whole MCUs
    std::unique_ptr<int16_t[], FreeDeleter> coefs;  // whole-frame path: 64 per block
    std::vector<uint8_t> hasAc;  // whole-frame path, per block: an AC coefficient was set
  };

  // One MCU row of samples per component (blocksWide * 8 wide), and the rows served from it.
  struct Samples {
    std::array<std::vector<uint8_t>, 4> planes;
    std::array<std::vector<uint8_t>, 4> expanded;  // a plane row replicated to the full width
    std::array<int, 4> expandedRow{};              // the plane row `expanded` holds
    std::vector<uint8_t> out;                      // pixel rows, components interleaved
  };
  class RowPipeline;

  void ClearFrame();
  bool ParseToScan();
  bool ReadFrameHeader(int length, bool progressive);
  bool ReadHuffmanTables(int length);
  bool ReadQuantTables(int length);
  bool ReadScanHeader(int length);
  int NextMarker();
  int ReadWord();
  void SetUpFrame();

  void ResetRestart();
  bool HandleRestart();
  void DecodeWholeFrame();
  bool ScanIsValid() const;
  void DecodeScan();
  bool DecodeFrameBlock(Component& c, int16_t* coefs, uint8_t& hasAc);
  template <class Coef>
  bool DecodeBaselineBlock(Component& c, Coef* coefs, const uint16_t* quant);
  bool DecodeDcFirst(Component& c, int16_t* coefs);
  bool DecodeDcRefine(int16_t* coefs);
  bool DecodeAcFirst(Component& c, int16_t* coefs, uint8_t& hasAc);
  bool DecodeAcRefine(Component& c, int16_t* coefs, uint8_t& hasAc);

  static void PlaceBlockSamples(int32_t* block, bool flat, uint8_t* dst, ptrdiff_t stride);
  bool DecodeMcuRow();
  bool DecodeMcuRowCoefficients(int32_t* coefs, uint8_t* flat);
  void PlaceMcuRow(int32_t* coefs, const uint8_t* flat, Samples& samples) const;
  void TransformMcuRow();
  bool ProduceRows();
  bool ProducePipelinedRows();
  void SetUpSamples(Samples& samples) const;
  size_t McuRowBlocks() const;
  const uint8_t* ComponentRow(Samples& samples, int index, int y) const;
  void EmitRows(Samples& samples, int rows) const;

  TvxStream* source_;
  int requestedTransform_;
  int64_t sampleLimit_ = kMaxSamples;
  JpegInput input_;
  JpegBitReader bits_;

  bool frameSeen_ = false;
  bool progressive_ = false;
  bool interleaved_ = false;
  bool wholeFrame_ = false;
  int width_ = 0, height_ = 0;
  int componentCount_ = 0;
  int mcuWidth_ = 8, mcuHeight_ = 8;
  int mcusWide_ = 0, mcusHigh_ = 0;
  std::array<Component, 4> components_;
  int colorTransform_ = -1;
  bool sawJfif_ = false, sawAdobe_ = false;
  int restartInterval_ = 0;

  struct Scan {
    int count = 0;
    std::array<int, 4> comps{};  // frame component indexes, in the scan's order
    int spectralStart = 0, spectralEnd = 63;
    int approxHigh = 0, approxLow = 0;
  } scan_;

  std::array<std::array<uint16_t, 64>, 4> quant_{};
  std::array<JpegHuffmanTable, 4> dcTables_;
  std::array<JpegHuffmanTable, 4> acTables_;

  int restartCountdown_ = 0;
  int expectedRestart_ = 0xD0;
  int eobRun_ = 0;
  int lastCoef_ = 0;  // zig-zag index of the last coefficient the baseline block set

  // Served output: the pixel rows of the current MCU row, in `samples_.out` or a pipeline slot's.
  Samples samples_;
  const uint8_t* served_ = nullptr;
  size_t outPos_ = 0, outEnd_ = 0;
  // Large baseline frames: the next MCU row entropy-decoded here while a helper thread
  // transforms the row before.
  int64_t pipelineMinPixels_ = int64_t{1} << 20;
  std::unique_ptr<RowPipeline> pipeline_;
  int nextMcuRow_ = 0;
  bool ended_ = true;
};

}  // namespace vx
