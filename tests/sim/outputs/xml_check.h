// A strict reader of the XML the tool writes: it checks that tags nest and close, that
// attributes are quoted and unique, that text and attribute values hold no bare '<' or '&'
// but known entities, and returns the elements it met. Enough to prove an SVG well-formed;
// DOCTYPEs and CDATA sections are refused, since the tool writes neither.
#pragma once

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// One element, held in a flat list in the order of the opening tags. The root is entry 0 at depth
// 0, and for <a><b/><c/></a> the children of a are 1 and 2.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values as written, entities unresolved
  std::string text;                               // character data directly inside
  int depth = 0;
  std::vector<std::size_t> children;  // indices into the element list
};

class XmlReader {
 public:
  // Throws std::runtime_error naming the offset of the first fault.
  static std::vector<XmlElement> read(std::string_view text) {
    XmlReader reader(text);
    reader.document();
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // list would be copied. The elements own their strings and don't depend on the input text
    // afterwards.
    return std::move(reader.elements_);
  }

 private:
  explicit XmlReader(std::string_view text) : s_(text) {}

  // Every syntax fault ends here, so the parsing methods return only on success and their callers
  // need no error checks.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("XML offset " + std::to_string(i_) + ": " + what);
  }
  // Near the end substr gives a shorter piece, which compares unequal, so no length check is
  // needed. This relies on i_ never passing the end of the text.
  bool at(std::string_view token) const { return s_.substr(i_, token.size()) == token; }
  void skipSpace() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  static bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == ':';
  }
  // Reads from i_ up to the first character a name cannot hold. The first character is held to a
  // narrower set than the rest: data-vessel passes, 2x fails.
  std::string name() {
    const std::size_t start = i_;
    if (i_ >= s_.size() || !(std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
      fail("want a name");
    while (i_ < s_.size() && nameChar(s_[i_])) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  void entity() {
    const std::size_t end = s_.find(';', i_);
    // Bounds the search, so a bare & fails here instead of pairing with a semicolon far away: at
    // most nine characters may stand between the two.
    if (end == std::string_view::npos || end - i_ > 10) fail("unterminated entity");
    const std::string_view ref = s_.substr(i_ + 1, end - i_ - 1);
    const bool known = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    const bool numeric = ref.size() > 1 && ref[0] == '#';
    if (!known && !numeric) fail("unknown entity &" + std::string(ref) + ";");
    i_ = end + 1;
  }
  // Stops on '<' or the quote without consuming it and leaves the verdict to the caller: '<' is a
  // fault inside an attribute but starts markup inside an element.
  void characterData(std::string* into, char quote) {
    while (i_ < s_.size() && s_[i_] != '<' && s_[i_] != quote) {
      const char c = s_[i_];
      if (c == '&') {
        entity();
        continue;
      }
      // The cast keeps UTF-8 bytes from 0x80 up from looking negative where char is signed, which
      // would reject them as control characters.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        fail("control character");
      if (into != nullptr) *into += c;
      ++i_;
    }
  }
  void misc() {
    for (;;) {
      skipSpace();
      if (at("<!--")) {
        const std::size_t end = s_.find("-->", i_);
        if (end == std::string_view::npos) fail("unterminated comment");
        i_ = end + 3;
      } else if (at("<?")) {
        const std::size_t end = s_.find("?>", i_);
        if (end == std::string_view::npos) fail("unterminated declaration");
        i_ = end + 2;
      } else {
        return;
      }
    }
  }
  void document() {
    // Tested before any space is skipped, so the declaration must stand at offset 0. misc() then
    // consumes it like any other <? block.
    if (!at("<?xml")) fail("no XML declaration");
    misc();
    // Comments are already behind, so a remaining <! is a DOCTYPE or the like.
    if (!at("<") || at("<!")) fail("want the root element");
    element(0);
    misc();
    if (i_ != s_.size()) fail("content after the root element");
  }
  // Expects i_ on '<', leaves it just past the element's end and returns the element's index.
  // Nested elements are read by recursion, so the call stack keeps track of the open tags.
  std::size_t element(int depth) {
    ++i_;  // '<'
    XmlElement e;
    e.name = name();
    e.depth = depth;
    for (;;) {
      const std::size_t before = i_;
      skipSpace();
      if (at("/>") || at(">")) break;
      // Reached only if the tag goes on, so <g> needs no space but a="1"b="2" fails at b.
      if (i_ == before) fail("want a space before an attribute");
      const std::string key = name();
      skipSpace();
      if (!at("=")) fail("attribute without '='");
      ++i_;
      skipSpace();
      if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) fail("unquoted attribute");
      const char quote = s_[i_++];
      std::string value;
      characterData(&value, quote);
      if (i_ >= s_.size() || s_[i_] != quote) fail("'<' or end inside an attribute");
      ++i_;
      if (!e.attributes.emplace(key, value).second) fail("attribute " + key + " twice");
    }
    const std::size_t index = elements_.size();
    // Stored before its children are read, which puts parents ahead of them in the list.
    elements_.push_back(e);
    if (at("/>")) {
      i_ += 2;
      return index;
    }
    ++i_;  // '>'
    for (;;) {
      // The address is taken afresh on each pass because reading a child can reallocate the list.
      // Text around children is joined: a<b/>c gives ac.
      characterData(&elements_[index].text, '\0');
      if (i_ >= s_.size()) fail("<" + e.name + "> never closed");
      if (at("</")) {
        i_ += 2;
        const std::string closing = name();
        if (closing != e.name) fail("</" + closing + "> closes <" + e.name + ">");
        skipSpace();
        if (!at(">")) fail("bad closing tag");
        ++i_;
        return index;
      }
      if (at("<!--")) {
        const std::size_t end = s_.find("-->", i_);
        if (end == std::string_view::npos) fail("unterminated comment");
        i_ = end + 3;
        continue;
      }
      if (at("<!") || at("<?")) fail("markup the tool does not write");
      // The recursion finishes before elements_[index] is evaluated; in a single expression the
      // reference could dangle once the list grows.
      const std::size_t child = element(depth + 1);
      elements_[index].children.push_back(child);
    }
  }

  // A view, so the caller's text must stay alive while the reader runs.
  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<XmlElement> elements_;
};

}  // namespace test
