#pragma once

// Writers of the sequence files and of "tutorial_list.xml" for tests, the fuzzer's seeds and the
// level fixture: an element tree with attributes and child elements, written as XML text.

#include <string>
#include <utility>
#include <vector>

namespace sequence_test {

// One element: its name, attributes in order and child elements.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;

  Element& Attr(const std::string& key, const std::string& value) {
    attributes.emplace_back(key, value);
    return *this;
  }
  Element& Child(Element child) {
    children.push_back(std::move(child));
    return *this;
  }
};

inline std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

inline void Write(const Element& element, std::string* out) {
  *out += "<" + element.name;
  for (const auto& [key, value] : element.attributes) *out += " " + key + "=\"" + Escape(value) + "\"";
  if (element.children.empty()) {
    *out += "/>";
    return;
  }
  *out += ">";
  for (const Element& child : element.children) Write(child, out);
  *out += "</" + element.name + ">";
}

// A node element ("sequenceNode" unless another element name is given) of a kind.
inline Element Node(const std::string& type, const std::string& elementName = "sequenceNode") {
  return Element{elementName, {{"type", type}}, {}};
}
// A condition element of a kind.
inline Element Condition(const std::string& type) { return Element{"condition", {{"type", type}}, {}}; }
// A child element that carries one "value" attribute (UIAddress, method, waitInit).
inline Element Value(const std::string& name, const std::string& value) { return Element{name, {{"value", value}}, {}}; }

// A sequence file; a root with an empty name is left out.
inline std::string SequenceXml(const std::string& name, const Element& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sequence name=\"" + Escape(name) + "\">";
  if (!root.name.empty()) Write(root, &out);
  out += "</sequence>\n";
  return out;
}

// One "tutorial" of the list.
struct Tutorial {
  Tutorial(std::string id_, std::string file_, std::string next_ = "", bool launchOnInit_ = false,
           std::string type_ = "sequence")
      : id(std::move(id_)), file(std::move(file_)), next(std::move(next_)), launchOnInit(launchOnInit_),
        type(std::move(type_)) {}
  std::string id;
  std::string file;
  std::string next;              // empty: none
  bool launchOnInit = false;
  std::string type;
};

inline std::string TutorialListXml(const std::vector<Tutorial>& tutorials) {
  Element list{"tutorials", {}, {}};
  for (const Tutorial& tutorial : tutorials) {
    Element element{"tutorial", {{"type", tutorial.type}, {"id", tutorial.id}}, {}};
    if (!tutorial.next.empty()) element.Attr("next", tutorial.next);
    if (tutorial.launchOnInit) element.Attr("launch_on_init", "true");
    element.Child(Element{"sequence", {{"file", tutorial.file}}, {}});
    list.Child(element);
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Write(list, &out);
  out += "\n";
  return out;
}

}  // namespace sequence_test
