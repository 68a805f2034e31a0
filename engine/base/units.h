#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vx {

// The screen's pixels per inch, from which pixel measurements derive. The application sets
// it once at start-up from the screen it runs on; until then (and in every test) it is 96.
// Setting it refills UnitConversionTable.
void SetScreenPixelsPerInch(int ppi);
int ScreenPixelsPerInch();

enum TvxMeasurementUnit : int { muPixels = 0, muPoints = 1, muInches = 2, muMM = 3, muTwips = 4 };

// Factors between the measurement units: a value in a row's unit times Factors[row][i] is the
// value in the i-th of the other four units, in unit order (the row's own unit left out).
struct TvxUnitConversionTable {
  double ScreenDPI;
  double Factors[5][4];
};

constexpr TvxUnitConversionTable MakeUnitConversionTable(double dpi) {
  return {dpi,
          {{72 / dpi, 1 / dpi, 25.4 / dpi, 15.0},
           {dpi / 72, 1.0 / 72, 25.4 / 72, 20.0},
           {dpi, 72.0, 25.4, 1440.0},
           {dpi / 25.4, 72 / 25.4, 1 / 25.4, 1440 / 25.4},
           {dpi / 1440, 0.05, 1.0 / 1440, 25.4 / 1440}}};
}

// The table for the current screen resolution.
const TvxUnitConversionTable& UnitConversionTable();

// Points to screen pixels (ScreenDPI / 72 per point).
long double PointsToPixels(long double value);

// Decimal, or hexadecimal after "$", with an optional sign: true when the whole text was a
// number; value gets it (0 on failure).
bool TryParseInt(std::string_view s, int32_t& value);

// The first or last `count` characters of 8-bit text, counted as UTF-16 code units of its
// wide form.
std::string WideLeftStr(std::string_view s, int64_t count);
std::string WideRightStr(std::string_view s, int64_t count);

// Guards the unit-conversion table for code that refills it while others may read.
std::mutex& UnitTableLock();

}  // namespace vx
