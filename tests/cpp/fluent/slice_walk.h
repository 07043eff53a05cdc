// Test helper: visits every Slice of a parsed Resource (identifiers, text elements,
// literals, variant keys, comment lines, Junk content), for the checks that each slice
// is exactly the source bytes at its range. Shared by the tests and the fuzz target.
#pragma once

#include "fluent/fluent.h"

namespace nuvra::fluent::test_support {

template <class F>
void for_each_slice(const Pattern& pattern, F& f);

template <class F>
void for_each_slice(const Expression& e, F& f) {
  f(e.value);
  f(e.id.name);
  f(e.attribute.name);
  for (const Expression& arg : e.arguments.positional) for_each_slice(arg, f);
  for (const NamedArgument& arg : e.arguments.named) {
    f(arg.name.name);
    f(arg.value);
  }
  if (e.inner != nullptr) for_each_slice(*e.inner, f);
  for (const Variant& v : e.variants) {
    f(v.key);
    for_each_slice(v.value, f);
  }
}

template <class F>
void for_each_slice(const Pattern& pattern, F& f) {
  for (const PatternElement& element : pattern.elements) {
    if (element.kind == PatternElementKind::TextElement) {
      f(element.text);
    } else {
      for_each_slice(*element.expression, f);
    }
  }
}

template <class F>
void for_each_slice(const Resource& resource, F&& f) {
  for (const Entry& entry : resource.entries) {
    f(entry.id.name);
    for_each_slice(entry.value, f);
    for (const Attribute& a : entry.attributes) {
      f(a.id.name);
      for_each_slice(a.value, f);
    }
    for (const Slice& line : entry.comment.lines) f(line);
    f(entry.content);
  }
}

// A slice is sound when its range lies in the source and its text is the source there.
inline bool slice_matches_source(const Slice& s, std::string_view source) {
  return s.start <= s.end && s.end <= source.size() && s.text.size() == s.end - s.start &&
         (s.text.empty() || s.text.data() == source.data() + s.start);
}

}  // namespace nuvra::fluent::test_support
