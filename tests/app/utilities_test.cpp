// The file-name sanitiser, the extension remover and the message-pumping delay.
#include "app/utilities.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

namespace rastrix {
namespace {

struct NameCase {
  const char16_t* in;
  const char16_t* out;
};

template <size_t N, typename Function>
void ExpectNames(const NameCase (&cases)[N], Function function) {
  for (const NameCase& c : cases) {
    EXPECT_EQ(function(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
        << QString::fromUtf16(c.in).toStdString();
  }
}

TEST(SanitizeFileName, ReplacesTheNineForbiddenCharactersOnly) {
  const NameCase cases[] = {
      {u"a:b?c", u"a_b_c"},
      {u"x\"y|z<w", u"x_y_z_w"},
      {u"\"*/:<>?\\|", u"_________"},
      {u"report>final*", u"report_final_"},
      // Everything else stays: trailing dots and blanks, control characters, device names,
      // accents.
      {u"report 2024. ", u"report 2024. "},
      {u"tab\there", u"tab\there"},
      {u"CON", u"CON"},
      {u"r\u00e9sum\u00e9", u"r\u00e9sum\u00e9"},
      {u"...", u"..."},
      {u".hidden", u".hidden"},
      // A name that would be the output folder itself or its parent gets a folder of its own.
      {u"", u"_"},
      {u".", u"_"},
      {u"..", u"__"},
  };
  ExpectNames(cases, SanitizeFileName);
}

TEST(RemoveFileExt, CutsFromTheLastDotOfTheLastPathPart) {
  const NameCase cases[] = {
      {u"archive.old.pdf", u"archive.old"},
      {u"no_extension", u"no_extension"},
      {u"file.PDF", u"file"},
      {u"name.", u"name"},
      {u".pdf", u""},
      {u"dir/file.pdf", u"dir/file"},
      {u"dir.v2/file", u"dir.v2/file"},  // the dot belongs to a folder
      {u"dir/.hidden", u"dir/"},
      {u"x.y\\z", u"x"},  // a backslash is an ordinary character on Linux
      {u"", u""},
  };
  ExpectNames(cases, RemoveFileExt);
}

// The sub-folder a conversion makes for a PDF file stays inside the output folder.
TEST(SubFolderName, NeverLeavesTheOutputFolder) {
  const NameCase cases[] = {
      {u"...pdf", u"__"},
      {u"..pdf", u"_"},
      {u".pdf", u"_"},
      {u"a:b.pdf", u"a_b"},
      {u"report.final.pdf", u"report.final"},
  };
  ExpectNames(cases, [](const QString& name) { return SanitizeFileName(RemoveFileExt(name)); });
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

using Clock = std::chrono::steady_clock;
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Delay, ZeroHandlesPendingEventsAndPassesAMillisecond) {
  bool handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  const auto start = Clock::now();
  Delay(0);
  EXPECT_TRUE(handled);
  EXPECT_GE(MsSince(start), 1);
}

TEST(Delay, HandlesEventsWhileWaitingAndSleepsInBetween) {
  bool handled = false;
  QTimer::singleShot(30, [&] { handled = true; });
  const auto start = Clock::now();
  const double cpu_start = ProcessCpuMs();
  Delay(150);
  const long long waited = MsSince(start);
  const double cpu = ProcessCpuMs() - cpu_start;
  EXPECT_TRUE(handled) << "an event due during the wait was not handled";
  EXPECT_GT(waited, 150);
  EXPECT_LT(waited, 2000);
  EXPECT_LT(cpu, waited / 2.0) << "the wait kept a processor busy";
}

TEST(Delay, NegativeReturnsAfterOneRound) {
  bool handled = false;
  QTimer::singleShot(0, [&] { handled = true; });
  const auto start = Clock::now();
  Delay(-10);
  EXPECT_TRUE(handled);
  EXPECT_LT(MsSince(start), 2000) << "a hang, not a slow machine";
}

}  // namespace
}  // namespace rastrix
