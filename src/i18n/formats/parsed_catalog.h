// The parsed entries of one catalog: its messages and terms as Fluent syntax trees whose
// every string is a slice (text plus absolute byte range in the catalog's source).
//
// Slices are fluent::Slice values. A tree made by the Fluent parser views `*source`, which
// the catalog shares (reference-counted, immutable), so a slice's text is
// source[start, end). A tree read from a link unit has no source: `source` is an empty text
// and every slice views its own copy of its text in `resource`'s arena, with the range it
// was given. Either way a slice's text, start and end are all that is observable.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fluent/fluent.h"

namespace nuvra::i18n {

struct ParsedCatalog {
  std::string digest;                         // SHA-256 of the source, lower-case hex
  std::shared_ptr<const std::string> source;  // the text parser-made slices view
  fluent::Resource resource;                  // owns the nodes (and, when read, the texts)
  // Keys view the identifiers' texts; entries point into `resource`. Byte order of keys.
  std::map<std::string_view, const fluent::Entry*, std::less<>> messages;
  std::map<std::string_view, const fluent::Entry*, std::less<>> terms;  // name without "-"
};

}  // namespace nuvra::i18n
