// Writers of link units: the records field by field, the Fluent nodes in their fixed JSON
// shapes (a `type` key first where the node has one), slices as [text,start,end]; also the
// revision and the diagnostic layout, which are built from what these writers produce.
#include <string>

#include "i18n/formats/link_unit.h"
#include "util/sha256.h"
#include "util/utf8.h"

namespace nuvra::i18n {

namespace {

// Each object or array being written carries its own first-member flag, passed by reference so
// these helpers can add keys in order; nested objects start a fresh flag (fk, fa, fe) so their
// separators don't depend on the enclosing object's.
void key(json::Writer& w, bool& is_first, std::string_view name) { json::write_key(w, is_first, name); }

void type_field(json::Writer& w, bool& is_first, std::string_view type) {
  key(w, is_first, "type");
  json::write_string(w, type);
}

// Writes the key and then the slice in write_catalog_slice's three-item shape, which keeps the
// slice's source range next to its text.
void slice_field(json::Writer& w, bool& is_first, std::string_view name, const fluent::Slice& slice) {
  key(w, is_first, name);
  write_catalog_slice(w, slice);
}

void write_identifier(json::Writer& w, const fluent::Identifier& id) {
  json::begin_object(w);
  bool f = true;
  slice_field(w, f, "name", id.name);
  json::end_object(w);
}

// Declared ahead because patterns, expressions, variants and call arguments nest inside one
// another, so the writers below recurse through each other.
void write_pattern(json::Writer& w, const fluent::Pattern& pattern);
void write_expression(json::Writer& w, const fluent::Expression& e);

// Shared by string and number literals: the caller picks the type text, and the value stays a
// slice rather than a plain string, so its byte range is kept.
void write_literal(json::Writer& w, std::string_view type, const fluent::Slice& value) {
  json::begin_object(w);
  bool f = true;
  type_field(w, f, type);
  slice_field(w, f, "value", value);
  json::end_object(w);
}

// Both arrays are written even when empty, so a call's arguments always have the same keys.
void write_call_arguments(json::Writer& w, const fluent::CallArguments& args) {
  json::begin_object(w);
  bool f = true;
  type_field(w, f, "CallArguments");
  key(w, f, "positional");
  json::begin_array(w);
  bool first = true;
  for (const fluent::Expression& e : args.positional) {
    json::write_separator(w, first);
    write_expression(w, e);
  }
  json::end_array(w);
  key(w, f, "named");
  json::begin_array(w);
  first = true;
  for (const fluent::NamedArgument& a : args.named) {
    json::write_separator(w, first);
    json::begin_object(w);
    bool fa = true;
    type_field(w, fa, "NamedArgument");
    key(w, fa, "name");
    write_identifier(w, a.name);
    key(w, fa, "value");
    // A named argument's value is always a literal; the kind flag picks the type name, with every
    // kind other than String written as NumberLiteral.
    write_literal(w, a.value_kind == fluent::LiteralKind::String ? "StringLiteral" : "NumberLiteral", a.value);
    json::end_object(w);
  }
  json::end_array(w);
  json::end_object(w);
}

// The key is written even without an attribute, with null as its value, so message and term
// references always have the same keys.
void write_optional_attribute(json::Writer& w, bool& f, const fluent::Expression& e) {
  key(w, f, "attribute");
  if (e.has_attribute) write_identifier(w, e.attribute);
  else json::write_null(w);
}

void write_variant(json::Writer& w, const fluent::Variant& v) {
  json::begin_object(w);
  bool f = true;
  type_field(w, f, "Variant");
  key(w, f, "key");
  json::begin_object(w);
  bool fk = true;
  // An identifier key is written under "name" and a number key under "value", matching the shapes
  // of write_identifier and write_literal.
  if (v.key_kind == fluent::VariantKeyKind::Identifier) {
    type_field(w, fk, "Identifier");
    slice_field(w, fk, "name", v.key);
  } else {
    type_field(w, fk, "NumberLiteral");
    slice_field(w, fk, "value", v.key);
  }
  json::end_object(w);
  key(w, f, "value");
  write_pattern(w, v.value);
  key(w, f, "default");
  json::write_bool(w, v.is_default);
  json::end_object(w);
}

// Literals return early as bare literal objects; every other kind opens one object here, fills it
// in the switch and closes it after. Placeable and Select recurse through `inner`.
void write_expression(json::Writer& w, const fluent::Expression& e) {
  using K = fluent::ExpressionKind;
  if (e.kind == K::StringLiteral || e.kind == K::NumberLiteral) {
    write_literal(w, e.kind == K::StringLiteral ? "StringLiteral" : "NumberLiteral", e.value);
    return;
  }
  json::begin_object(w);
  bool f = true;
  switch (e.kind) {
    case K::FunctionReference:
      type_field(w, f, "FunctionReference");
      key(w, f, "id");
      write_identifier(w, e.id);
      key(w, f, "arguments");
      write_call_arguments(w, e.arguments);
      break;
    case K::MessageReference:
      type_field(w, f, "MessageReference");
      key(w, f, "id");
      write_identifier(w, e.id);
      write_optional_attribute(w, f, e);
      break;
    case K::TermReference:
      type_field(w, f, "TermReference");
      key(w, f, "id");
      write_identifier(w, e.id);
      write_optional_attribute(w, f, e);
      key(w, f, "arguments");
      // Term arguments are optional, so their absence is written as null, unlike a function
      // reference, whose arguments object is always written.
      if (e.has_arguments) write_call_arguments(w, e.arguments);
      else json::write_null(w);
      break;
    case K::VariableReference:
      type_field(w, f, "VariableReference");
      key(w, f, "id");
      write_identifier(w, e.id);
      break;
    case K::Placeable:
      type_field(w, f, "Placeable");
      key(w, f, "expression");
      write_expression(w, *e.inner);
      break;
    case K::Select: {
      // The select expression is the one node without a `type` key.
      key(w, f, "selector");
      write_expression(w, *e.inner);
      key(w, f, "variants");
      json::begin_array(w);
      bool first = true;
      for (const fluent::Variant& v : e.variants) {
        json::write_separator(w, first);
        write_variant(w, v);
      }
      json::end_array(w);
      break;
    }
    case K::StringLiteral:
    case K::NumberLiteral: break;  // written above
  }
  json::end_object(w);
}

// A pattern is an object whose only key is "elements" and which has no type; each element is
// either a text slice or a placeable that wraps an expression.
void write_pattern(json::Writer& w, const fluent::Pattern& pattern) {
  json::begin_object(w);
  bool f = true;
  key(w, f, "elements");
  json::begin_array(w);
  bool first = true;
  for (const fluent::PatternElement& el : pattern.elements) {
    json::write_separator(w, first);
    json::begin_object(w);
    bool fe = true;
    if (el.kind == fluent::PatternElementKind::TextElement) {
      type_field(w, fe, "TextElement");
      slice_field(w, fe, "value", el.text);
    } else {
      type_field(w, fe, "Placeable");
      key(w, fe, "expression");
      write_expression(w, *el.expression);
    }
    json::end_object(w);
  }
  json::end_array(w);
  json::end_object(w);
}

// Attributes keep their list order, and each one is written with "id" and "value" only, with no
// type key.
void write_attributes(json::Writer& w, const fluent::List<fluent::Attribute>& attributes) {
  json::begin_array(w);
  bool first = true;
  for (const fluent::Attribute& a : attributes) {
    json::write_separator(w, first);
    json::begin_object(w);
    bool f = true;
    key(w, f, "id");
    write_identifier(w, a.id);
    key(w, f, "value");
    write_pattern(w, a.value);
    json::end_object(w);
  }
  json::end_array(w);
}

void write_comment(json::Writer& w, const fluent::Comment& comment) {
  // The parser gives an attached comment at least one line, so no lines means none.
  if (comment.lines.empty()) {
    json::write_null(w);
    return;
  }
  json::begin_object(w);
  bool f = true;
  key(w, f, "content");
  json::begin_array(w);
  bool first = true;
  for (const fluent::Slice& line : comment.lines) {
    json::write_separator(w, first);
    write_catalog_slice(w, line);
  }
  json::end_array(w);
  json::end_object(w);
}

// A message (value optional) or a term (value always written).
void write_entry(json::Writer& w, const fluent::Entry& entry) {
  json::begin_object(w);
  bool f = true;
  key(w, f, "id");
  write_identifier(w, entry.id);
  key(w, f, "value");
  if (entry.has_value) write_pattern(w, entry.value);
  else json::write_null(w);
  key(w, f, "attributes");
  write_attributes(w, entry.attributes);
  key(w, f, "comment");
  write_comment(w, entry.comment);
  json::end_object(w);
}

// Names come out in the map's byte order, so the same entries always produce the same text; this
// matters because link_unit_revision hashes that text.
void write_entries(json::Writer& w, const std::map<std::string_view, const fluent::Entry*, std::less<>>& entries) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [name, entry] : entries) {
    key(w, f, name);
    write_entry(w, *entry);
  }
  json::end_object(w);
}

}  // namespace

// Always exactly three items, with the text first and then start and end as unsigned integers; for
// example, a slice "hi" over bytes 10 to 12 is written as ["hi",10,12].
void write_catalog_slice(json::Writer& w, const fluent::Slice& slice) {
  json::begin_array(w);
  bool first = true;
  json::write_separator(w, first);
  json::write_string(w, slice.text);
  json::write_separator(w, first);
  json::write_u64(w, slice.start);
  json::write_separator(w, first);
  json::write_u64(w, slice.end);
  json::end_array(w);
}

// Exports are written in the vector's order, without sorting.
void write_package_spec_json(json::Writer& w, const PackageSpec& package) {
  json::begin_object(w);
  bool f = true;
  key(w, f, "name");
  json::write_string(w, package.name);
  key(w, f, "source_locale");
  json::write_string(w, package.source_locale);
  key(w, f, "exports");
  json::begin_array(w);
  bool first = true;
  for (const std::string& e : package.exports) {
    json::write_separator(w, first);
    json::write_string(w, e);
  }
  json::end_array(w);
  json::end_object(w);
}

void write_parsed_catalog_json(json::Writer& w, const ParsedCatalog& parsed) {
  json::begin_object(w);
  bool f = true;
  key(w, f, "digest");
  json::write_string(w, parsed.digest);
  key(w, f, "messages");
  write_entries(w, parsed.messages);
  key(w, f, "terms");
  write_entries(w, parsed.terms);
  json::end_object(w);
}

void write_link_catalog_json(json::Writer& w, const LinkCatalog& catalog) {
  json::begin_object(w);
  bool f = true;
  key(w, f, "path");
  json::write_string(w, catalog.path);
  key(w, f, "package");
  json::write_string(w, catalog.package);
  key(w, f, "locale");
  json::write_string(w, catalog.locale);
  key(w, f, "source_digest");
  json::write_string(w, catalog.source_digest);
  key(w, f, "diagnostic_layout");
  json::write_string(w, catalog.diagnostic_layout);
  key(w, f, "missing_param_type");
  // The enum is written through name_of as text rather than as a number.
  json::write_string(w, name_of(catalog.missing_param_type));
  key(w, f, "parsed");
  // A null parsed pointer still yields a full parsed object, with an empty digest and no messages
  // or terms.
  if (catalog.parsed) {
    write_parsed_catalog_json(w, *catalog.parsed);
  } else {
    ParsedCatalog empty;  // a unit always has its trees; an empty one keeps the text valid
    write_parsed_catalog_json(w, empty);
  }
  json::end_object(w);
}

namespace {

// Shared by the unit writer and the revision. With as_members, the two arrays go under "packages"
// and "catalogs" keys of the caller's object. Otherwise they become the next two items of the
// caller's array, separated through the same `first` flag.
void write_packages_and_catalogs(json::Writer& w, bool& first, const std::vector<PackageSpec>& packages,
                                 const std::vector<LinkCatalog>& catalogs, bool as_members) {
  if (as_members) key(w, first, "packages");
  else json::write_separator(w, first);
  json::begin_array(w);
  bool fp = true;
  for (const PackageSpec& p : packages) {
    json::write_separator(w, fp);
    write_package_spec_json(w, p);
  }
  json::end_array(w);
  if (as_members) key(w, first, "catalogs");
  else json::write_separator(w, first);
  json::begin_array(w);
  bool fc = true;
  for (const LinkCatalog& c : catalogs) {
    json::write_separator(w, fc);
    write_link_catalog_json(w, c);
  }
  json::end_array(w);
}

}  // namespace

// The revision is copied from the unit, not recomputed here, and a failure from finish_writing is
// passed back unchanged.
json::Result<std::string> write_link_unit_json(const LinkUnit& unit) {
  json::Writer w;
  // This only sets a starting capacity; the output still grows as needed.
  w.out.reserve(1024);
  json::begin_object(w);
  bool f = true;
  key(w, f, "schema_version");
  json::write_u64(w, unit.schema_version);
  key(w, f, "compiler_version");
  json::write_string(w, unit.compiler_version);
  key(w, f, "revision");
  json::write_string(w, unit.revision);
  write_packages_and_catalogs(w, f, unit.packages, unit.catalogs, true);
  json::end_object(w);
  return json::finish_writing(std::move(w));
}

// The hashed payload is the array [compiler version, packages..., catalogs...], built with the
// same writers as the unit's own text. The schema version and the unit's stored revision are left
// out, so the hash depends only on the compiler constant and the written content.
json::Result<std::string> link_unit_revision(const std::vector<PackageSpec>& packages,
                                             const std::vector<LinkCatalog>& catalogs) {
  json::Writer w;
  w.out.reserve(1024);
  json::begin_array(w);
  bool first = true;
  json::write_separator(w, first);
  json::write_string(w, LINK_UNIT_COMPILER_VERSION);
  write_packages_and_catalogs(w, first, packages, catalogs, false);
  json::end_array(w);
  // If writing fails, the writer's error is returned and nothing is hashed.
  NUVRA_TRY(std::string payload, json::finish_writing(std::move(w)));
  return sha256_hex(payload);
}

I18nError link_unit_json_error(const json::Error& failure) {
  // Every JSON writer failure becomes one error code, carrying the failure's display text.
  return make_i18n_error("I18N_LINK_UNIT_JSON", failure.display());
}

// Builds a text with the same byte length as the source and with each line break at the same
// offset, so byte offsets and line splits taken from it match the source. The source's characters
// themselves are not copied: every other character is replaced by a fixed filler.
std::string build_diagnostic_layout(std::string_view source) {
  std::string layout;
  layout.reserve(source.size());
  size_t i = 0;
  while (i < source.size()) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    // For example, a three-byte lead byte with only two bytes left fails the bound check, so
    // length becomes 1, and this byte and each one after it become a space.
    uint32_t length = utf8::sequence_length(c);
    // A malformed or cut sequence counts byte by byte, so the length always matches.
    if (length > 1 && (i + length > source.size() || !utf8::is_valid(source.substr(i, length)))) length = 1;
    switch (length) {
      // Single bytes, including lone invalid ones, become a space, except \n and \r, which are
      // copied so the line structure stays the same.
      case 1: layout += (c == '\n' || c == '\r') ? static_cast<char>(c) : ' '; break;
      // The cases for 2 and 3, and the default, each append a fixed chunk whose byte count is 2, 3
      // and 4 respectively, so `i` and the layout advance by the same amount.
      case 2: layout += "\xC3\xA9"; break;
      case 3: layout += "\xE2\x82\xAC"; break;
      default: layout += "\xF0\x90\x80\x80"; break;
    }
    // Advancing by the possibly reduced length means a malformed run is consumed one byte per step
    // and never skipped.
    i += length;
  }
  return layout;
}

}  // namespace nuvra::i18n
