#pragma once

// Builds small PDF files for the reader's tests: objects at known offsets, classic tables,
// uncompressed cross-reference streams and object streams, and hand-made damage between.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vxtest {

class PdfBuilder {
 public:
  using Row = std::array<int64_t, 3>;  // type, field 2, field 3

  int64_t Pos() const { return static_cast<int64_t>(text.size()); }

  // "num gen obj" with `body`; returns its offset.
  int64_t Obj(int num, const std::string& body, int gen = 0) {
    const int64_t at = Pos();
    offsets[num] = at;
    text += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return at;
  }

  // An object stream holding `objects` (number, text); `pad` bytes of blanks come before the
  // first object, whose header offset then is `pad`.
  static std::string ObjStm(const std::vector<std::pair<int, std::string>>& objects,
                            const std::string& extra = "", int pad = 0) {
    std::string header, body(static_cast<size_t>(pad), ' ');
    for (const auto& [num, obj] : objects) {
      header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
      body += obj + "\n";
    }
    header += "\n";
    return "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
           std::to_string(header.size()) + " /Length " +
           std::to_string(header.size() + body.size()) + " " + extra + " >>\nstream\n" + header +
           body + "\nendstream";
  }

  // A classic table over objects 0..`size`-1 of `offsets` (the others free); returns its
  // offset.
  int64_t Table(int size, const std::string& trailer) {
    const int64_t at = Pos();
    text += "xref\n0 " + std::to_string(size) + "\n";
    for (int n = 0; n < size; ++n) {
      const auto it = offsets.find(n);
      text += it == offsets.end() ? Entry(0, 65535, 'f') : Entry(it->second, 0, 'n');
    }
    text += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\n";
    return at;
  }

  static std::string Entry(int64_t offset, int gen, char kind) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010lld %05d %c \n", static_cast<long long>(offset), gen, kind);
    return buf;
  }

  // An uncompressed cross-reference stream object `num` with `rows` written in `widths`.
  int64_t XRefStream(int num, const std::vector<Row>& rows, std::array<int, 3> widths,
                     const std::string& dict) {
    std::string data;
    for (const Row& row : rows)
      for (int f = 0; f < 3; ++f)
        for (int b = widths[f] - 1; b >= 0; --b)
          data += static_cast<char>((static_cast<uint64_t>(row[f]) >> (8 * b)) & 0xFF);
    return Obj(num, "<< /Type /XRef /W [" + std::to_string(widths[0]) + " " +
                        std::to_string(widths[1]) + " " + std::to_string(widths[2]) + "] " + dict +
                        " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                        "\nendstream");
  }

  std::string Finish(int64_t startxref) const {
    return text + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
  }

  // A whole sound file of `objects`, numbered from 1, with a classic table; `trailer` holds the
  // trailer's entries besides /Size.
  static std::string File(const std::vector<std::string>& objects,
                          const std::string& trailer = "/Root 1 0 R") {
    PdfBuilder b;
    for (size_t i = 0; i < objects.size(); ++i) b.Obj(static_cast<int>(i + 1), objects[i]);
    return b.Finish(b.Table(static_cast<int>(objects.size()) + 1, trailer));
  }

  std::string text = "%PDF-1.5\n";
  std::map<int, int64_t> offsets;
};

}  // namespace vxtest
