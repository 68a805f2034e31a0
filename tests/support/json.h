#pragma once

// A small JSON reader for test expectations: objects, arrays, strings, numbers, booleans, null.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t index) const;
  bool Has(const std::string& key) const { return fields.count(key) > 0; }

  // Throws std::runtime_error on malformed input.
  static Json Parse(const std::string& text);
};

}  // namespace vxtest
