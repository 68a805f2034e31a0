/*
 * Checks the exception classes derived from EScrivlet. Each class is thrown from a std::function
 * and caught as EScrivlet, and must report its own class name and fixed message through ClassName,
 * Message and what. Classes that take an argument have it appended to the message. A second test
 * shows that the two classes named ExInvalidStream, in StreamExceptions and in PDBaseExceptions,
 * are separate types even though they share name and message.
 */
#include "engine/base/exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx {
namespace {

struct Case {
  std::function<void()> raise;
  const char* className;
  const char* message;
};

TEST(Exceptions, EveryClassReportsItsOwnNameAndFixedMessage) {
  const Case cases[] = {
      {[] { throw ExInvalidBuffer(); }, "ExInvalidBuffer", "Invalid Buffer"},
      {[] { throw StreamExceptions::ExInvalidStream(); }, "ExInvalidStream", "Invalid Stream"},
      {[] { throw ExOutofMemory(); }, "ExOutofMemory", "Out of Memory"},
      {[] { throw ExCompressionError("stream error"); }, "ExCompressionError",
       "Compression error stream error"},
      {[] { throw ExInvalidKeyLen(); }, "ExInvalidKeyLen", "RC4: Invalid key length"},
      {[] { throw PDBaseExceptions::ExInvalidStream(); }, "ExInvalidStream", "Invalid Stream"},
      {[] { throw ExInvalidObject(); }, "ExInvalidObject", "Invalid Object"},
      {[] { throw ExInvalidPassword(); }, "ExInvalidPassword", "Invalid password"},
      {[] { throw ExStartXrefNotFound(); }, "ExStartXrefNotFound", "startxref not found"},
      {[] { throw ExBadRootObj(); }, "ExBadRootObj", "Catalog not found"},
      {[] { throw ExNoPageTreeObj(); }, "ExNoPageTreeObj", "No Page Entry in Catalog"},
      {[] { throw ExInvalidPDFFile(); }, "ExInvalidPDFFile", "Invalid PDF Document"},
      {[] { throw ExImproperCrossRefTableOrStream(); }, "ExImproperCrossRefTableOrStream",
       "Improper Cross reference Table or Stream"},
      {[] { throw ExPasswordRequired(); }, "ExPasswordRequired",
       "Encrypted PDF: Password required for loading"},
      {[] { throw ExBadPage(); }, "ExBadPage", "Bad Page object"},
      {[] { throw ExBadAction(); }, "ExBadAction", "Bad Action object"},
      {[] { throw ExUnsupportedEncryption("revision 6"); }, "ExUnsupportedEncryption",
       "Unsupported encryption: revision 6"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      // Reached only if the lambda returned without throwing.
      ADD_FAILURE() << c.className << " was not raised";
    } catch (const EScrivlet& e) {
      EXPECT_STREQ(e.ClassName(), c.className);
      EXPECT_EQ(e.Message(), c.message);
      // what must give the same text as Message, so code that only knows std::exception reports
      // the same message.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Exceptions, TheTwoInvalidStreamClassesAreDistinct) {
  bool caughtByOther = false;
  try {
    try {
      throw StreamExceptions::ExInvalidStream();
    } catch (const PDBaseExceptions::ExInvalidStream&) {
      caughtByOther = true;
    }
  } catch (const EScrivlet& e) {
    // The outer handler receives it instead, still reporting the shared class name.
    EXPECT_STREQ(e.ClassName(), "ExInvalidStream");
  }
  EXPECT_FALSE(caughtByOther);
}

}  // namespace
}  // namespace vx
