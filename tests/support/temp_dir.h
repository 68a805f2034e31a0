#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vxtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// The file's bytes; empty when it cannot be read.
std::vector<unsigned char> ReadFileBytes(const std::string& path);

// Runs a shell command, returning its exit status; its standard output goes to `output`.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Runs a program found on the PATH with these arguments and no shell in between, so that no
// argument (a file name, a password) is ever read as shell syntax. Returns its exit status, -1
// when it could not be run; its standard output goes to `output`, its errors are dropped.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr);
// True when a program of that name is on the PATH.
bool HaveTool(const std::string& name);

}  // namespace vxtest
