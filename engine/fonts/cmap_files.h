#pragma once

// Finding and reading CMap files. The names come from PDF files (a font's /Encoding name, its
// /Registry and /Ordering), so they are accepted only as one plain file name, and only
// regular files of bounded size are read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/limits.h"

namespace vx {

// The largest CMap file read (Adobe's largest are about 330 KB).
inline constexpr size_t kMaxCMapFileSize = limits::kCMapFileBytes;

// True for one path component of letters, digits, ".", "_", "+" and "-" that does not start
// with a dot, at most 255 bytes: no folder can be named and no file outside the folder.
bool IsSafeCMapFileName(std::string_view name);

// The whole content of a regular file of at most `maxBytes` bytes; nothing for a missing
// file, a folder, a FIFO, a device, a file over the limit or a read error. Never blocks.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes);

// The "CMAPS" folder beside the running program, with a final "/"; empty when the program's
// location is unknown.
const std::string& ProgramCMapFolder();

// Where CMap files are looked for, in order: the document's folder, then the program's.
std::vector<std::string> CMapFolders(const std::string& documentFolder);

}  // namespace vx
