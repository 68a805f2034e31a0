#pragma once

#include <cstdint>
#include <string_view>

#include "engine/model/objects.h"

namespace vx {

// One operand on the interpreter's stack, as handlers read it. Numbers are held by value,
// names and strings by a view, arrays and dictionaries by their object; views and objects
// live until the operator has run.
struct TvxOperand {
  TvxPDObjectKind kind = okNull;
  int32_t integer = 0;  // okInteger; okBoolean: 1 for true
  double number = 0;    // okInteger and okReal
  // okName: the decoded name; okString: the bytes as written (a hex string's digits).
  std::string_view text;
  bool hex = false;                         // okString written as <...>
  const TvxPDBaseObject* object = nullptr;  // okArray and okDictionary

  bool IsNumber() const { return kind == okInteger || kind == okReal; }
  bool IsInteger() const { return kind == okInteger; }
  bool IsName() const { return kind == okName; }
  bool IsString() const { return kind == okString; }
  bool IsArray() const { return kind == okArray; }
  bool IsDictionary() const { return kind == okDictionary; }
};

}  // namespace vx
