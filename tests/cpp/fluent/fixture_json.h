// Test helper: a tiny JSON value with a reader and a canonical writer (sorted keys), and
// the conversion of a parsed Resource into the JSON shape of the reference fixtures
// (spans omitted, adjacent text elements joined, comment lines joined with "\n").
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fluent/fluent.h"

namespace nuvra::fluent::test_support {

// One struct serves every JSON kind. Only the fields matching kind are used, and the rest stay
// empty.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // String value, or Number as written
  std::vector<Json> items;
  // Object members as parallel lists: a vector of the enclosing type is fine where it is
  // still incomplete, a vector of pairs holding it is not.
  std::vector<std::string> keys;
  // values[i] belongs to keys[i]. set appends without checking for repeats, so duplicate keys are
  // kept.
  std::vector<Json> values;

  static Json null() { return {}; }
  static Json string(std::string_view s) {
    Json j;
    j.kind = Kind::String;
    j.text = s;
    return j;
  }
  static Json boolean_value(bool b) {
    Json j;
    j.kind = Kind::Bool;
    j.boolean = b;
    return j;
  }
  static Json array() {
    Json j;
    j.kind = Kind::Array;
    return j;
  }
  // A non-empty type becomes a "type" member added first. The reader passes "" to get a bare
  // object.
  static Json object(std::string_view type) {
    Json j;
    j.kind = Kind::Object;
    if (!type.empty()) j.set("type", string(type));
    return j;
  }
  // Returns *this so that calls chain, as in Json::object("X").set(...).set(...).
  Json& set(std::string_view key, Json value) {
    keys.emplace_back(key);
    values.push_back(std::move(value));
    return *this;
  }
  Json& push(Json value) {
    items.push_back(std::move(value));
    return *this;
  }
};

// Reader for the trusted fixture files; returns Null on malformed input.
class JsonReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit JsonReader(std::string_view s) : s_(s) {}
  // Parses one value and then allows only whitespace after it. Any failure along the way makes the
  // result Null, the same as a literal null.
  Json read() {
    Json value = value_();
    ws_();
    if (i_ != s_.size()) ok_ = false;
    return ok_ ? value : Json::null();
  }

 private:
  void ws_() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Skips whitespace first and consumes the character only when it matches.
  bool eat_(char c) {
    ws_();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Encodes a code point as UTF-8. For example 0xE9 takes the two-byte branch: 0xC0 | (0xE9 >> 6)
  // = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
  static void append_utf8_(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Reads up to four characters, fewer at the end of input. '|' with 0x20 folds letters to lower
  // case, so "00E9" and "00e9" both give 0xE9.
  uint32_t hex4_() {
    uint32_t v = 0;
    for (int k = 0; k < 4 && i_ < s_.size(); ++k, ++i_) {
      char c = s_[i_];
      v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  }
  // Expects i_ on the opening quote and skips it unchecked. Escapes other than n, t, r, b, f and u
  // keep the escaped character itself, which covers \" and \\. An unterminated string leaves i_
  // past the end, so the caller then fails.
  std::string string_() {
    std::string out;
    ++i_;  // '"'
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          uint32_t cp = hex4_();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
            i_ += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4_() - 0xDC00);
          }
          append_utf8_(out, cp);
          break;
        }
        default: out += e;
      }
    }
    ++i_;
    return out;
  }
  // Dispatches on the first character after whitespace; an empty remainder is a failure.
  Json value_() {
    ws_();
    if (i_ >= s_.size()) {
      ok_ = false;
      return {};
    }
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      Json j = Json::object("");
      if (eat_('}')) return j;
      do {
        ws_();
        // Keys are read by string_, which treats the next character as their opening quote.
        std::string key = string_();
        if (!eat_(':')) ok_ = false;
        j.set(key, value_());
      } while (eat_(','));
      if (!eat_('}')) ok_ = false;
      return j;
    }
    if (c == '[') {
      ++i_;
      Json j = Json::array();
      if (eat_(']')) return j;
      // A trailing comma before ']' sends value_ to the number branch with no digits, which fails.
      do j.push(value_());
      while (eat_(','));
      if (!eat_(']')) ok_ = false;
      return j;
    }
    if (c == '"') return Json::string(string_());
    // Words match by prefix. Any characters left after them are caught later by the separator or
    // end-of-input checks.
    for (std::string_view word : {"null", "true", "false"}) {
      if (s_.substr(i_, word.size()) == word) {
        i_ += word.size();
        return word == "null" ? Json::null() : Json::boolean_value(word == "true");
      }
    }
    Json j;
    // Numbers keep their written text. Any run of sign, digit, dot and exponent characters is
    // accepted, so "1.50" stays "1.50".
    j.kind = Json::Kind::Number;
    while (i_ < s_.size() && std::string_view("-+.eE0123456789").find(s_[i_]) != std::string_view::npos) j.text += s_[i_++];
    if (j.text.empty()) ok_ = false;
    return j;
  }

  std::string_view s_;
  size_t i_ = 0;
  // Once set false, ok_ stays false for the rest of the parse.
  bool ok_ = true;
};

// Canonical text: object keys sorted, one member or item per line so that a failing
// comparison shows a readable diff.
inline void write_canonical(const Json& j, std::string& out, int indent = 0) {
  // Two spaces per nesting level.
  auto pad = [&](int n) { out.append(static_cast<size_t>(n) * 2, ' '); };
  switch (j.kind) {
    case Json::Kind::Null: out += "null"; break;
    case Json::Kind::Bool: out += j.boolean ? "true" : "false"; break;
    case Json::Kind::Number: out += j.text; break;
    case Json::Kind::String:
      out += '"';
      for (unsigned char c : j.text) {
        if (c == '"' || c == '\\') {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
      }
      out += '"';
      break;
    case Json::Kind::Array:
      // Every item ends with ",\n", the last one too, so a changed item changes only its own
      // lines.
      out += "[\n";
      for (const Json& item : j.items) {
        pad(indent + 1);
        write_canonical(item, out, indent + 1);
        out += ",\n";
      }
      pad(indent);
      out += "]";
      break;
    case Json::Kind::Object: {
      // Sorts an index list, leaving keys and values in place. Keys compare as bytes and are
      // written unquoted.
      std::vector<size_t> order(j.keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return j.keys[a] < j.keys[b]; });
      out += "{\n";
      for (size_t i : order) {
        pad(indent + 1);
        out += j.keys[i] + ": ";
        write_canonical(j.values[i], out, indent + 1);
        out += ",\n";
      }
      pad(indent);
      out += "}";
      break;
    }
  }
}

inline std::string canonical(const Json& j) {
  std::string out;
  write_canonical(j, out);
  return out;
}

// ---- our tree in the fixtures' shape

inline Json identifier_json(const Identifier& id) {
  return Json::object("Identifier").set("name", Json::string(id.name.text));
}

// Declared ahead because patterns contain expressions and expressions contain patterns.
inline Json expression_json(const Expression& e);

// Adjacent text elements merge into one TextElement: text "a", text "b", then a placeable give
// TextElement "ab" followed by a Placeable.
inline Json pattern_json(const Pattern& pattern) {
  Json elements = Json::array();
  bool last_is_text = false;
  for (const PatternElement& element : pattern.elements) {
    if (element.kind == PatternElementKind::TextElement) {
      if (last_is_text) {
        // The previous item is the TextElement pushed above. Its last member is "value", set after
        // "type", so the text is appended there.
        elements.items.back().values.back().text += element.text.text;
      } else {
        elements.push(Json::object("TextElement").set("value", Json::string(element.text.text)));
      }
      last_is_text = true;
    } else {
      elements.push(Json::object("Placeable").set("expression", expression_json(*element.expression)));
      last_is_text = false;
    }
  }
  return Json::object("Pattern").set("elements", std::move(elements));
}

inline Json call_arguments_json(const CallArguments& arguments) {
  Json positional = Json::array();
  for (const Expression& e : arguments.positional) positional.push(expression_json(e));
  Json named = Json::array();
  for (const NamedArgument& arg : arguments.named) {
    // Named argument values are literals only; value_kind picks the fixture type, and the value is
    // kept as written text.
    Json value = Json::object(arg.value_kind == LiteralKind::String ? "StringLiteral" : "NumberLiteral");
    value.set("value", Json::string(arg.value.text));
    named.push(Json::object("NamedArgument").set("name", identifier_json(arg.name)).set("value", std::move(value)));
  }
  return Json::object("CallArguments").set("positional", std::move(positional)).set("named", std::move(named));
}

inline Json expression_json(const Expression& e) {
  switch (e.kind) {
    case ExpressionKind::StringLiteral:
      return Json::object("StringLiteral").set("value", Json::string(e.value.text));
    case ExpressionKind::NumberLiteral:
      return Json::object("NumberLiteral").set("value", Json::string(e.value.text));
    case ExpressionKind::FunctionReference:
      return Json::object("FunctionReference").set("id", identifier_json(e.id)).set("arguments", call_arguments_json(e.arguments));
    case ExpressionKind::MessageReference:
      return Json::object("MessageReference")
          .set("id", identifier_json(e.id))
          .set("attribute", e.has_attribute ? identifier_json(e.attribute) : Json::null());
    case ExpressionKind::TermReference:
      return Json::object("TermReference")
          .set("id", identifier_json(e.id))
          .set("attribute", e.has_attribute ? identifier_json(e.attribute) : Json::null())
          .set("arguments", e.has_arguments ? call_arguments_json(e.arguments) : Json::null());
    case ExpressionKind::VariableReference:
      return Json::object("VariableReference").set("id", identifier_json(e.id));
    case ExpressionKind::Placeable:
      return Json::object("Placeable").set("expression", expression_json(*e.inner));
    case ExpressionKind::Select: {
      Json variants = Json::array();
      for (const Variant& v : e.variants) {
        // Variant keys are either identifiers or number literals.
        Json key = v.key_kind == VariantKeyKind::Identifier
                       ? Json::object("Identifier").set("name", Json::string(v.key.text))
                       : Json::object("NumberLiteral").set("value", Json::string(v.key.text));
        variants.push(Json::object("Variant")
                          .set("key", std::move(key))
                          .set("value", pattern_json(v.value))
                          .set("default", Json::boolean_value(v.is_default)));
      }
      return Json::object("SelectExpression").set("selector", expression_json(*e.inner)).set("variants", std::move(variants));
    }
  }
  // Reached only for a kind not listed in the switch.
  return Json::null();
}

// Lines are joined with "\n" and no trailing newline; a comment with no lines gives "".
inline Json comment_json(const Comment& comment, std::string_view type) {
  std::string content;
  for (uint32_t i = 0; i < comment.lines.size(); ++i) {
    if (i > 0) content += '\n';
    content += comment.lines[i].text;
  }
  return Json::object(type).set("content", Json::string(content));
}

inline Json resource_json(const Resource& resource) {
  Json body = Json::array();
  for (const Entry& entry : resource.entries) {
    switch (entry.kind) {
      case EntryKind::Message:
      case EntryKind::Term: {
        Json attributes = Json::array();
        for (const Attribute& a : entry.attributes)
          attributes.push(Json::object("Attribute").set("id", identifier_json(a.id)).set("value", pattern_json(a.value)));
        body.push(Json::object(entry.kind == EntryKind::Message ? "Message" : "Term")
                      .set("id", identifier_json(entry.id))
                      .set("value", entry.has_value ? pattern_json(entry.value) : Json::null())
                      .set("attributes", std::move(attributes))
                      .set("comment", entry.comment.lines.empty() ? Json::null() : comment_json(entry.comment, "Comment")));
        break;
      }
      case EntryKind::Comment: body.push(comment_json(entry.comment, "Comment")); break;
      case EntryKind::GroupComment: body.push(comment_json(entry.comment, "GroupComment")); break;
      case EntryKind::ResourceComment: body.push(comment_json(entry.comment, "ResourceComment")); break;
      case EntryKind::Junk:
        // Every Junk entry gets an empty annotations array, so only its content is compared.
        body.push(Json::object("Junk").set("annotations", Json::array()).set("content", Json::string(entry.content.text)));
        break;
    }
  }
  return Json::object("Resource").set("body", std::move(body));
}

}  // namespace nuvra::fluent::test_support
