#pragma once

#include <exception>
#include <string>

namespace vx {

// The class library's exception: a message and the class name the program shows to the user.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

// Errors of the byte-stream layer beneath the engine (failed open, seek or write).
class EStreamError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EStreamError"; }
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EFOpenError"; }
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EWriteError"; }
};

// Root of the engine's own exceptions; every subclass carries one fixed message.
class EScrivlet : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EScrivlet"; }
};

#define VX_FIXED_EXCEPTION(Name, Text)                                     \
  class Name : public ::vx::EScrivlet {                                    \
   public:                                                                 \
    static constexpr const char* kMessage = Text;                          \
    Name() : EScrivlet(kMessage) {}                                        \
    const char* ClassName() const noexcept override { return #Name; }      \
                                                                           \
   protected:                                                              \
    explicit Name(std::string message) : EScrivlet(std::move(message)) {} \
  };

// Raised by the byte buffers and the filter decoders.
namespace StreamExceptions {
VX_FIXED_EXCEPTION(ExInvalidBuffer, "Invalid Buffer")
VX_FIXED_EXCEPTION(ExInvalidStream, "Invalid Stream")
VX_FIXED_EXCEPTION(ExOutofMemory, "Out of Memory")
VX_FIXED_EXCEPTION(ExInvalidKeyLen, "RC4: Invalid key length")

// "Compression error " followed by the compression library's own message.
class ExCompressionError : public EScrivlet {
 public:
  explicit ExCompressionError(const std::string& libraryMessage)
      : EScrivlet("Compression error " + libraryMessage) {}
  const char* ClassName() const noexcept override { return "ExCompressionError"; }
};

// "Unsupported encryption: " followed by what the security handler cannot read (another
// security handler, AES, a revision it does not know). Never carries a password.
class ExUnsupportedEncryption : public EScrivlet {
 public:
  explicit ExUnsupportedEncryption(const std::string& what)
      : EScrivlet("Unsupported encryption: " + what) {}
  const char* ClassName() const noexcept override { return "ExUnsupportedEncryption"; }
};
}  // namespace StreamExceptions

// Raised by the object model, the reader and the document.
namespace PDBaseExceptions {
VX_FIXED_EXCEPTION(ExInvalidStream, "Invalid Stream")
VX_FIXED_EXCEPTION(ExInvalidObject, "Invalid Object")
VX_FIXED_EXCEPTION(ExInvalidPassword, "Invalid password")
VX_FIXED_EXCEPTION(ExStartXrefNotFound, "startxref not found")
VX_FIXED_EXCEPTION(ExBadRootObj, "Catalog not found")
VX_FIXED_EXCEPTION(ExNoPageTreeObj, "No Page Entry in Catalog")
VX_FIXED_EXCEPTION(ExInvalidPDFFile, "Invalid PDF Document")
VX_FIXED_EXCEPTION(ExImproperCrossRefTableOrStream, "Improper Cross reference Table or Stream")
VX_FIXED_EXCEPTION(ExPasswordRequired, "Encrypted PDF: Password required for loading")
VX_FIXED_EXCEPTION(ExBadPage, "Bad Page object")
VX_FIXED_EXCEPTION(ExBadAction, "Bad Action object")
}  // namespace PDBaseExceptions

// The object-model names are the ones most code means; the stream group is always qualified.
using PDBaseExceptions::ExBadAction;
using PDBaseExceptions::ExBadPage;
using PDBaseExceptions::ExBadRootObj;
using PDBaseExceptions::ExImproperCrossRefTableOrStream;
using PDBaseExceptions::ExInvalidObject;
using PDBaseExceptions::ExInvalidPassword;
using PDBaseExceptions::ExInvalidPDFFile;
using PDBaseExceptions::ExNoPageTreeObj;
using PDBaseExceptions::ExPasswordRequired;
using PDBaseExceptions::ExStartXrefNotFound;
using StreamExceptions::ExCompressionError;
using StreamExceptions::ExInvalidBuffer;
using StreamExceptions::ExInvalidKeyLen;
using StreamExceptions::ExOutofMemory;
using StreamExceptions::ExUnsupportedEncryption;

}  // namespace vx
