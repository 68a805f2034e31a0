#pragma once

// Pieces of PDF text for tests that write their objects by hand.
#include <string>

namespace vxtest {

// A stream object's text: `dict`'s entries (without << >>) and `data` with its /Length.
inline std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

}  // namespace vxtest
