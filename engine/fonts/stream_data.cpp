/*
 * Reads a PDF stream's decoded bytes in one bounded call, turning a missing stream, a thrown
 * Exception or an oversized result into nullopt with a reason.
 */
#include "engine/fonts/stream_data.h"

#include "engine/base/exceptions.h"
#include "engine/model/containers.h"

namespace vx {

std::optional<Bytes> ReadStreamData(TvxPDStream* stream, int64_t cap, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<Bytes> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (!stream) return fail("no stream");
  try {
    stream->Reset();
    TvxStream* data = stream->GetStream();
    // Asking for cap + 1 bytes tells a stream of exactly cap bytes apart from one that goes past
    // it.
    Bytes bytes = data ? data->ReadAll(cap + 1) : Bytes{};
    if (data) data->Close();
    if (static_cast<int64_t>(bytes.size()) > cap)
      return fail("larger than " + std::to_string(cap >> 20) + " MiB");
    return bytes;
  } catch (const Exception& e) {
    return fail(e.Message());
  }
}

}  // namespace vx
