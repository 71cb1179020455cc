/*
 * Reads Hjson text in one forward pass and merges the resulting trees. value() and members() call
 * each other for nested data, sharing the position at_, and an empty optional from either one
 * abandons the whole parse.
 */
#include "support/hjson.h"

#include <cctype>
#include <utility>

namespace trevask::testing {
namespace {

HjsonValue make(HjsonValue::Kind kind, std::string text = "") {
  HjsonValue value;
  value.kind = kind;
  value.text = std::move(text);
  return value;
}

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool at_end() {
    skip();
    return at_ >= text_.size();
  }

  // Blanks, line ends, commas between members, and comments.
  void skip() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Commas count as blanks, so they are optional and may trail or repeat: [1,,2] gives two
      // items. The cast is needed because isspace is undefined for negative char values.
      if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
        ++at_;
      } else if (c == '#' || text_.compare(at_, 2, "//") == 0) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        return;
      }
    }
  }

  char peek() {
    skip();
    return at_ < text_.size() ? text_[at_] : '\0';
  }

  std::optional<HjsonValue> value() {
    const char c = peek();
    if (c == '{') {
      ++at_;
      return members('}');
    }
    if (c == '[') {
      ++at_;
      HjsonValue array = make(HjsonValue::Kind::array);
      while (peek() != ']') {
        // At the end of the text peek() gives '\0', never ']', so without this check an unclosed
        // array would not be told apart from a bad item.
        if (at_end()) return std::nullopt;
        auto item = value();
        if (!item) return std::nullopt;
        array.items.push_back(*item);
      }
      ++at_;
      return array;
    }
    if (c == '\'' || c == '"') {
      // There are no escapes: the string runs to the next quote of the same sort, and the other
      // sort may stand inside it.
      const std::size_t end = text_.find(c, at_ + 1);
      if (end == std::string::npos) return std::nullopt;
      HjsonValue string = make(HjsonValue::Kind::string, text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return string;
    }
    const std::string word = bare();
    if (word == "null") return HjsonValue{};
    if (word == "true" || word == "false") return make(HjsonValue::Kind::boolean, word);
    // The spelling is kept unconverted, so -1.5 is stored as the text "-1.5".
    if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-')) {
      return make(HjsonValue::Kind::number, word);
    }
    return std::nullopt;
  }

  // An object's members up to `close` ('\0': the end of the text).
  std::optional<HjsonValue> members(char close) {
    HjsonValue object = make(HjsonValue::Kind::object);
    while (peek() != close) {
      if (at_end()) return std::nullopt;
      const std::string key = bare();
      // Keys must be bare words; a quoted key makes bare() return an empty string and the parse
      // fail.
      if (key.empty() || peek() != ':') return std::nullopt;
      ++at_;
      auto member = value();
      if (!member) return std::nullopt;
      // A key given twice keeps its last value.
      object.members[key] = *member;
    }
    if (close != '\0') ++at_;
    return object;
  }

 private:
  std::string bare() {
    skip();
    const std::size_t from = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                  text_[at_] == '_' || text_[at_] == '-' || text_[at_] == '.')) {
      ++at_;
    }
    return text_.substr(from, at_ - from);
  }

  // Held by reference, so the text must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<HjsonValue> parse_hjson(const std::string& text) {
  Reader reader(text);
  if (reader.peek() == '{') {
    auto value = reader.value();
    // Anything but blanks and comments after the closing brace makes the text unreadable.
    return value && reader.at_end() ? value : std::nullopt;
  }
  return reader.members('\0');
}

void merge_hjson(HjsonValue& base, const HjsonValue& over) {
  if (base.kind != HjsonValue::Kind::object || over.kind != HjsonValue::Kind::object) {
    base = over;
    return;
  }
  for (const auto& [key, value] : over.members) {
    auto it = base.members.find(key);
    if (it == base.members.end()) {
      base.members[key] = value;
    } else {
      // Only a pair of objects is merged deeper: {a: {x: 1, y: 2}} with {a: {y: 3}} over it gives
      // {a: {x: 1, y: 3}}, while an array replaces the old one whole.
      merge_hjson(it->second, value);
    }
  }
}

}  // namespace trevask::testing
