#include "engine/fonts/cmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/fonts/cmap_files.h"
#include "support/cpu_stopwatch.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

const char kVerticalCMap[] =
    "/CIDSystemInfo 3 dict dup begin /Registry (Test) def /Ordering (Tiny) def end def\n"
    "/WMode 1 def\n"
    "1 begincidrange <20> <7e> 100 endcidrange\n";
// CID -> Unicode for the collection above.
const char kTinyUnicode[] = "1 beginbfrange <0064> <00c2> <0041> endbfrange\n";

struct Mapped {
  int32_t code;
  int byteCount;
};

Mapped Map(const TvxPDCMap& cmap, std::string_view text, size_t at, bool raw) {
  int count = 0;
  const int32_t code = cmap.MapCode(text, at, count, raw);
  return {code, count};
}

TEST(CMap, IdentityNamesAreBuiltIn) {
  TvxCMapCache cache;
  for (const char* name : {"Identity", "Identity-H", "Identity-V"}) {
    auto cmap = TvxPDCMap::CreateByName("", name, {}, cache);
    ASSERT_TRUE(cmap) << name;
    EXPECT_EQ(cmap->GetCodeMap(), nullptr);
    EXPECT_EQ(cmap->GetVertical(), std::string_view(name) == "Identity-V" ? 1 : 0) << name;
    // Two bytes make one code, high byte first; a last lone byte is a code alone.
    Mapped m = Map(*cmap, "\x01\x02\xff\x80\x41", 0, false);
    EXPECT_EQ(m.code, 0x0102);
    EXPECT_EQ(m.byteCount, 2);
    EXPECT_EQ(Map(*cmap, "\x01\x02\xff\x80\x41", 2, false).code, 0xff80);
    m = Map(*cmap, "\x01\x02\xff\x80\x41", 4, false);
    EXPECT_EQ(m.code, 0x41);
    EXPECT_EQ(m.byteCount, 2);
  }
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(CMap, NamedFileWithUnicodeMapAndCache) {
  vxtest::TempDir dir;
  vxtest::WriteFile(dir.File("Tiny-H"), std::string(kVerticalCMap));
  vxtest::WriteFile(dir.File("Test-Tiny-UCS2"), std::string(kTinyUnicode));
  const std::vector<std::string> folders = {dir.path().string() + "/"};
  TvxCMapCache cache;
  auto cmap = TvxPDCMap::CreateByName("Test-Tiny-UCS2", "Tiny-H", folders, cache);
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->GetVertical(), 1);
  ASSERT_TRUE(cmap->GetUnicodeMap());
  Mapped m = Map(*cmap, "AB", 1, true);  // 'B' = 0x42 -> CID 100 + 0x22
  EXPECT_EQ(m.code, 134);
  EXPECT_EQ(m.byteCount, 1);
  EXPECT_EQ(Map(*cmap, "AB", 1, false).code, 0x41 + 134 - 100);
  // No range: the CID is -1, which the Unicode map does not hold either.
  EXPECT_EQ(Map(*cmap, "\x10", 0, true).code, -1);

  // A second font naming the same CMap shares the parse; the folder without a final "/" too.
  auto again = TvxPDCMap::CreateByName("", "Tiny-H", {dir.path().string()}, cache);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetCodeMap(), cmap->GetCodeMap());
  EXPECT_EQ(cache.Size(), 2u);  // the code map and the Unicode map

  // Identity names take their Unicode map from the font's registry and ordering.
  auto identity = TvxPDCMap::CreateByName("Test-Tiny-UCS2", "Identity-H", folders, cache);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->GetUnicodeMap(), cmap->GetUnicodeMap());
  EXPECT_EQ(Map(*identity, std::string_view("\x00\x65", 2), 0, false).code, 0x42);
  EXPECT_EQ(Map(*identity, std::string_view("\x00\x65", 2), 0, true).code, 0x65);
}

TEST(CMap, EmbeddedText) {
  auto cmap = TvxPDCMap::CreateFromText(kVerticalCMap, "Test-Tiny-UCS2", "Custom");
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->GetName(), "Custom");
  EXPECT_EQ(cmap->GetVertical(), 1);
  EXPECT_EQ(cmap->GetUnicodeMap(), nullptr);
  EXPECT_EQ(Map(*cmap, " ", 0, false).code, 100);
}

TEST(CMap, NamesThatLeaveTheFolderGiveNoMapAtOnce) {
  vxtest::TempDir dir;
  const std::string folder = dir.File("a/b/CMAPS") + "/";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(folder + "sub");
  vxtest::WriteFile(dir.File("secret"), std::string(kVerticalCMap));
  vxtest::WriteFile(folder + "sub/inner", std::string(kVerticalCMap));
  ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
  std::filesystem::create_directories(folder + "folder");
  {
    std::ofstream big(folder + "big");
    big << kVerticalCMap;
  }
  std::filesystem::resize_file(folder + "big", kMaxCMapFileSize + 1);
  ASSERT_TRUE(std::filesystem::exists(folder + "../../../secret"));

  const vxtest::CpuStopwatch cpu;
  TvxCMapCache cache;
  // "/..#2F..#2F..#2Fsecret" as a PDF name, absolute paths, folders, devices, FIFOs.
  for (const char* name : {"../../../secret", "/dev/zero", "..", ".", "sub/inner", "", "fifo",
                           "folder", "big", "zero\n", "a\\b"}) {
    EXPECT_FALSE(TvxPDCMap::CreateByName("", name, {folder, "/dev/"}, cache)) << name;
  }
  // The registry and ordering name a file too.
  auto identity = TvxPDCMap::CreateByName("../../../secret", "Identity-H", {folder}, cache);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->GetUnicodeMap(), nullptr);
  EXPECT_EQ(TvxPDCMap::CreateByName("", "zero", {"/dev/"}, cache), nullptr);
  EXPECT_LT(cpu.Seconds(), 10.0);
}

TEST(CMap, SafeFileNames) {
  for (const char* ok : {"90ms-RKSJ-H", "UniJIS-UCS2-H", "Adobe-Japan1-UCS2", "a.b_c+d"})
    EXPECT_TRUE(IsSafeCMapFileName(ok)) << ok;
  for (const char* bad : {"", ".", "..", ".hidden", "a/b", "a\\b", "a b", "a:b", "\xc3\xa9"})
    EXPECT_FALSE(IsSafeCMapFileName(bad)) << bad;
  EXPECT_FALSE(IsSafeCMapFileName(std::string(256, 'a')));
}

// The build copies Adobe's CMaps beside the programs; a document whose own folder lacks a
// CMap finds it there.
TEST(CMap, FoundBesideTheProgram) {
  const std::string& folder = ProgramCMapFolder();
  if (folder.empty() || !std::filesystem::exists(folder + "90ms-RKSJ-H"))
    GTEST_SKIP() << "no CMaps beside the test program (poppler-data missing at build time)";
  TvxCMapCache cache;
  auto cmap = TvxPDCMap::CreateByName("", "90ms-RKSJ-H", CMapFolders("./no-such-folder/"), cache);
  ASSERT_TRUE(cmap);
  ASSERT_TRUE(cmap->GetUnicodeMap());  // Adobe-Japan1-UCS2
  // One byte at a time: "A" is CID 264, Unicode "A"; 0xA1 (half-width katakana) is CID 327.
  EXPECT_EQ(Map(*cmap, "A\xa1", 0, true).code, 264);
  EXPECT_EQ(Map(*cmap, "A\xa1", 0, false).code, 'A');
  EXPECT_EQ(Map(*cmap, "A\xa1", 1, true).code, 327);
  EXPECT_EQ(Map(*cmap, "A\xa1", 1, false).code, 0xFF61);
}

}  // namespace
}  // namespace vx
