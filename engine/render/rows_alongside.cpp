#include "engine/render/rows_alongside.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vx {

namespace {

// Rows handed over at a time: enough that a hand-over (a wake-up of the other thread, dear on
// a virtual machine) costs little beside converting them. The rows read wait in a ring of
// twice as many, which long rows still fit in a core's cache.
constexpr int32_t kBatchRows = 32;
constexpr int32_t kRingRows = 2 * kBatchRows;

void ConvertInTurn(int32_t rows, const std::function<const uint8_t*()>& next,
                   const std::function<void(int32_t, const uint8_t*)>& convert) {
  for (int32_t y = 0; y < rows; ++y) convert(y, next());
}

}  // namespace

void ConvertRows(int32_t rows, size_t rowBytes, bool alongside,
                 const std::function<const uint8_t*()>& next,
                 const std::function<void(int32_t, const uint8_t*)>& convert) {
  if (!alongside || rows <= kBatchRows) return ConvertInTurn(rows, next, convert);
  std::vector<uint8_t> ring(rowBytes * kRingRows);
  std::mutex mutex;
  std::condition_variable changed;
  int32_t read = 0;       // rows in the ring, counted from the first
  int32_t converted = 0;  // rows converted; their places in the ring are free
  bool reading = true;    // false once no more rows come
  std::exception_ptr readFailure, convertFailure;

  const auto convertRows = [&] {
    int32_t y = 0;
    for (;;) {
      int32_t until;
      {
        std::unique_lock lock(mutex);
        converted = y;
        changed.notify_all();
        changed.wait(lock, [&] { return read > y || !reading; });
        until = read;
        if (until == y) return;
      }
      try {
        for (; y < until; ++y) convert(y, ring.data() + size_t(y % kRingRows) * rowBytes);
      } catch (...) {
        std::lock_guard lock(mutex);
        convertFailure = std::current_exception();
        changed.notify_all();
        return;
      }
    }
  };
  std::thread converter;
  try {
    converter = std::thread(convertRows);
  } catch (const std::system_error&) {
    return ConvertInTurn(rows, next, convert);
  }
  int32_t y = 0;
  try {
    while (y < rows) {
      const int32_t until = std::min(rows, y + kBatchRows);
      {
        // The rows up to `until` take the places of rows kRingRows before them.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return converted >= until - kRingRows || convertFailure; });
        if (convertFailure) break;
      }
      for (; y < until; ++y)
        std::memcpy(ring.data() + size_t(y % kRingRows) * rowBytes, next(), rowBytes);
      std::lock_guard lock(mutex);
      read = y;
      changed.notify_all();
    }
  } catch (...) {
    readFailure = std::current_exception();
  }
  {
    // Rows read before a failure are converted still, as they would have been one by one.
    std::lock_guard lock(mutex);
    read = y;
    reading = false;
  }
  changed.notify_all();
  converter.join();
  // A conversion that failed did so at a row before any the reading failed at.
  if (convertFailure) std::rethrow_exception(convertFailure);
  if (readFailure) std::rethrow_exception(readFailure);
}

}  // namespace vx
