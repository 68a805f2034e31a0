/*
 * A recursive-descent JSON reader: Parse hands the text to a Reader, whose Value call dispatches
 * on the next non-blank character and recurses for object members and array items, advancing one
 * shared position. Parse reads a single value and leaves any text after it unchecked. The two
 * lookup operators return one shared static Null value for a missing key or an out-of-range index,
 * so chained lookups such as j["a"][0] never throw.
 */
#include "support/json.h"

#include <cstdlib>
#include <stdexcept>

namespace vxtest {

namespace {

struct Reader {
  const std::string& s;
  size_t p = 0;

  void Blank() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t')) ++p;
  }
  // Skips blanks before looking, so each lookahead also consumes whitespace; running out of text
  // throws.
  char Peek() {
    Blank();
    if (p >= s.size()) throw std::runtime_error("json: unexpected end");
    return s[p];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("json: expected ") + c);
    ++p;
  }
  std::string Str() {
    Expect('"');
    std::string out;
    while (p < s.size() && s[p] != '"') {
      char c = s[p++];
      if (c != '\\') {
        out += c;
        continue;
      }
      c = s[p++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          const unsigned cp = static_cast<unsigned>(std::strtoul(s.substr(p, 4).c_str(), nullptr, 16));
          p += 4;
          if (cp < 0x80) {
            out += static_cast<char>(cp);
          } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          }
          break;
        }
        default: out += c;
      }
    }
    // Steps over the closing quote.
    ++p;
    return out;
  }
  Json Value() {
    Json v;
    const char c = Peek();
    if (c == '{') {
      v.kind = Json::Object;
      ++p;
      // The comma operator skips the '}' and returns the empty object.
      if (Peek() == '}') return ++p, v;
      for (;;) {
        std::string key = Str();
        Expect(':');
        // A repeated key overwrites its earlier value.
        v.fields[key] = Value();
        if (Peek() == ',') {
          ++p;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++p;
      if (Peek() == ']') return ++p, v;
      for (;;) {
        v.items.push_back(Value());
        if (Peek() == ',') {
          ++p;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::String;
      v.text = Str();
      return v;
    }
    if (s.compare(p, 4, "true") == 0) return p += 4, v.kind = Json::Bool, v.boolean = true, v;
    // boolean already defaults to false, so only the kind is set.
    if (s.compare(p, 5, "false") == 0) return p += 5, v.kind = Json::Bool, v;
    if (s.compare(p, 4, "null") == 0) return p += 4, v;
    char* end = nullptr;
    // strtod parses from the current position; if it consumes nothing, the text is no value at
    // all.
    v.number = std::strtod(s.c_str() + p, &end);
    if (end == s.c_str() + p) throw std::runtime_error("json: bad value");
    v.kind = Json::Number;
    p = static_cast<size_t>(end - s.c_str());
    return v;
  }
};

const Json& NullJson() {
  static const Json null;
  return null;
}

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  const auto it = fields.find(key);
  return it == fields.end() ? NullJson() : it->second;
}

const Json& Json::operator[](size_t index) const {
  return index < items.size() ? items[index] : NullJson();
}

Json Json::Parse(const std::string& text) {
  Reader r{text};
  return r.Value();
}

}  // namespace vxtest
