#include "engine/base/units.h"

#include <atomic>

#include "engine/base/utils.h"

namespace vx {

namespace {
// Constant-initialised values: nothing depends on the order of static initialisation.
std::atomic<int> gScreenPpi{96};
constinit TvxUnitConversionTable gUnitTable = MakeUnitConversionTable(96);
}  // namespace

void SetScreenPixelsPerInch(int ppi) {
  if (ppi <= 0) ppi = 96;
  std::lock_guard<std::mutex> hold(UnitTableLock());
  gScreenPpi.store(ppi);
  gUnitTable = MakeUnitConversionTable(ppi);
}

int ScreenPixelsPerInch() {
  return gScreenPpi.load();
}

const TvxUnitConversionTable& UnitConversionTable() {
  return gUnitTable;
}

long double PointsToPixels(long double value) {
  return value * static_cast<long double>(gUnitTable.Factors[muPoints][0]);
}

bool TryParseInt(std::string_view s, int32_t& value) {
  return StrToInt32(s, value);
}

// The system code page is single-byte with one UTF-16 unit per byte (engine/base/code_page.h),
// so cutting the wide form and narrowing it back is cutting the 8-bit text.
std::string WideLeftStr(std::string_view s, int64_t count) {
  if (count <= 0) return {};
  return std::string(s.substr(0, static_cast<size_t>(count)));
}

std::string WideRightStr(std::string_view s, int64_t count) {
  if (count <= 0) return {};
  const size_t n = std::min(s.size(), static_cast<size_t>(count));
  return std::string(s.substr(s.size() - n));
}

std::mutex& UnitTableLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace vx
