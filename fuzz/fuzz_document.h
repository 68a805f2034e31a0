#pragma once

// The set-up of the targets that take the input as a whole PDF file: the document component
// loads it, offered the empty password and no other, and the target's check runs on it.
// Refusing the file, or failing on it, with an engine exception is an answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/component/pdf_document.h"

namespace vxfuzz {

template <class Check>
void WithLoadedDocument(const uint8_t* data, size_t size, Check&& check) {
  // The stream outlives the document, which reads from it as long as it lives.
  vx::TMemoryStream file(vx::Bytes(data, data + size));
  vx::TvxPDFDocument pdf;
  pdf.OnPassword = [](vx::TvxCustomPDFDocument*, std::string&, bool& cont, int) { cont = false; };
  try {
    if (pdf.LoadFromStream(file)) check(pdf);
  } catch (const vx::Exception&) {
  }
}

}  // namespace vxfuzz
