// Just enough Hjson to read a BBS's configuration blocks as a guide prints
// them (objects, arrays, quoted strings, numbers, true, false, null and
// comments; no quoteless strings), and to merge one over another the way
// lodash's merge does: objects key by key, anything else replaced.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trevask::testing {

struct HjsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  std::string text;  // a string's text, a number's or boolean's spelling
  std::vector<HjsonValue> items;
  std::map<std::string, HjsonValue> members;

  const HjsonValue* member(const std::string& key) const {
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
  }
};

// The value `text` holds: an object, with or without its outer braces.
// Empty when it cannot be read.
std::optional<HjsonValue> parse_hjson(const std::string& text);

// `over` merged into `base`.
void merge_hjson(HjsonValue& base, const HjsonValue& over);

}  // namespace trevask::testing
