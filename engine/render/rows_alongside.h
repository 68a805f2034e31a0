#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vx {

// `rows` rows, each read with `next` on this thread (its `rowBytes` bytes valid until the next
// call) and given to `convert` with its index, in order. With `alongside` (a large image),
// `convert` runs on a second thread a batch of rows behind the reading, so converting a batch
// overlaps decoding the next; it must then touch nothing that `next` touches. Raises the first
// failure in row order, once both threads have stopped (when `convert` fails, `next` may have
// read up to 64 rows beyond that row). Without `alongside`, or without a second thread to be
// had, each row converts as it is read.
void ConvertRows(int32_t rows, size_t rowBytes, bool alongside,
                 const std::function<const uint8_t*()>& next,
                 const std::function<void(int32_t row, const uint8_t* bytes)>& convert);

}  // namespace vx
