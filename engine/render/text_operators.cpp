// Text operators. Their table entries are in place; the text engine gives them their bodies.
#include "engine/render/content_stream.h"

namespace vx {

void TvxPDContentStream::OpTextNextLineShow(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpTextSpacingShow(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpBeginText(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpEndText(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpTextNextLine(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpCharSpacing(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpTextMove(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpTextMoveLeading(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpFont(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpShowText(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpShowTextArray(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpLeading(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpTextMatrix(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpRenderMode(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpRise(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpWordSpacing(std::span<const TvxOperand>) {}
void TvxPDContentStream::OpHorizontalScaling(std::span<const TvxOperand>) {}

}  // namespace vx
