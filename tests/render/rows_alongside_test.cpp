// Rows read on one thread and converted on another: every row once, in order, with its own
// bytes, and failures raised as reading and converting row by row would raise them.
#include "engine/render/rows_alongside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx {
namespace {

struct Seen {
  std::vector<int32_t> converted;  // rows in the order convert saw them
  bool bytesRight = true;
  int32_t readCalls = 0;
};

// Row y reads as bytes (y + i) & 0xFF, from one buffer reused for every row, as a decoder
// hands out its rows. Reading fails at `readFails` and converting at `convertFails` (-1: never).
void Convert(Seen& run, int32_t rows, int32_t readFails = -1, int32_t convertFails = -1) {
  constexpr size_t kBytes = 37;
  std::vector<uint8_t> line(kBytes);
  ConvertRows(
      rows, kBytes, /*alongside=*/true,
      [&] {
        if (run.readCalls == readFails) throw std::runtime_error("read");
        for (size_t i = 0; i < kBytes; ++i) line[i] = uint8_t(run.readCalls + i);
        ++run.readCalls;
        return line.data();
      },
      [&](int32_t y, const uint8_t* bytes) {
        if (y == convertFails) throw std::logic_error("convert");
        // Slow at times, so that the reading runs as far ahead as the rows it holds allow.
        if (y % 200 == 40) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        for (size_t i = 0; i < kBytes; ++i) run.bytesRight &= bytes[i] == uint8_t(y + i);
        run.converted.push_back(y);
      });
}

std::vector<int32_t> Upto(int32_t n) {
  std::vector<int32_t> v(size_t(n > 0 ? n : 0));
  for (int32_t i = 0; i < n; ++i) v[size_t(i)] = i;
  return v;
}

TEST(RowsAlongside, EveryRowOnceInOrderWithItsBytes) {
  for (int32_t rows : {0, 1, 31, 32, 33, 64, 65, 1000, 4099}) {
    Seen run;
    Convert(run, rows);
    EXPECT_EQ(run.converted, Upto(rows)) << rows;
    EXPECT_TRUE(run.bytesRight) << rows;
    EXPECT_EQ(run.readCalls, rows);
  }
}

TEST(RowsAlongside, FailuresComeAsRowByRowTheyWould) {
  // Reading fails, mid-batch or not: the rows read before are converted still.
  for (int32_t at : {0, 20, 40, 64, 500, 999}) {
    Seen run;
    EXPECT_THROW(Convert(run, 1000, at), std::runtime_error) << at;
    EXPECT_EQ(run.converted, Upto(at)) << at;
    EXPECT_TRUE(run.bytesRight) << at;
  }
  // Converting fails: no row after it is converted, and its failure is the one raised even
  // when reading would have failed further on.
  for (int32_t at : {0, 33, 700}) {
    for (int32_t readFails : {-1, at + 1, at + 90}) {
      Seen run;
      EXPECT_THROW(Convert(run, 1000, readFails, at), std::logic_error) << at;
      EXPECT_EQ(run.converted, Upto(at)) << at;
    }
  }
}

}  // namespace
}  // namespace vx
