// Host resources: plain texts (CR LF lines, NUL at the end) for the driver's menus.
#include "host_resources.h"

#include <string>

#include "id_table_text.h"
#include "print_modes.h"

namespace dotgen::datamodule {
namespace {

// Builds the texts as tab-separated CR LF lines in a std::string and turns them into bytes with
// one closing NUL. The version and ink names are literals, while the media and mode lists are
// generated from the design tables and so follow any change there.
Bytes WithNul(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

}  // namespace

Bytes VersionText() { return WithNul("dottab\tVer140\t2024/05/20"); }

Bytes InkNamesText() {
  return WithNul(
      "0\tBlack\r\n1\tCyan\r\n2\tMagenta\r\n3\tYellow\r\n4\tLightCyan\r\n5\tLightMagenta\r\n"
      "14\tGrey\r\n15\tLightGrey\r\n16\tOptimizer\r\n");
}

Bytes MediaNamesText() {
  std::string t;
  for (const Media& m : Medias()) {
    // The number is 100 plus the name's place in the ID table's media list, so PlainPaper gives
    // 100.
    t += std::to_string(MediaNumberOf(m.name)) + '\t' + m.name + "\r\n";
  }
  return WithNul(t);
}

Bytes ModeListText() {
  std::string t;
  for (const PrintMode& p : PrintModes()) {
    const Media& m = Medias()[static_cast<size_t>(p.media)];
    t += std::to_string(MediaNumberOf(m.name)) + '\t' + std::to_string(p.hRes) + '\t' +
         std::to_string(p.vRes) + '\t' + std::to_string(p.outBit) + '\t' +
         DropSets()[static_cast<size_t>(p.dropSet)].micro + "\r\n";
  }
  return WithNul(t);
}

}  // namespace dotgen::datamodule
