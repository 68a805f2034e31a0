#pragma once

#include <string>

#include "engine/base/exceptions.h"

namespace vx {

// Base of the document component's page errors; never raised itself.
class EPDFException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EPDFException"; }
};

class EInvalidPageError : public EPDFException {
 public:
  using EPDFException::EPDFException;
  const char* ClassName() const noexcept override { return "EInvalidPageError"; }
  // "Invalid page number (%d)"
  static EInvalidPageError Number(long long page);
  // "Invalid page range (%s)"
  static EInvalidPageError Range(const std::string& text);
};

class EFileNotFound : public Exception {
 public:
  EFileNotFound() : Exception("File Not Found") {}
  const char* ClassName() const noexcept override { return "EFileNotFound"; }
};

}  // namespace vx
