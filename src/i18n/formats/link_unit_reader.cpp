// Reader of link units. The unit, its catalogs and packages are closed records; the parsed
// catalog and the Fluent nodes are open. A node whose kind depends on its `type` key (an
// expression, a pattern element, a variant key) is first scanned on a copy of the reader to
// find that key wherever it stands, then read for real as the record of its kind; the scan
// skips nested values, so each nesting level is scanned once more (depth is bounded by the
// reader's budget). Nodes and slice texts go into the parsed catalog's arena.
#include <map>
#include <string>
#include <vector>

#include "fluent/internal/arena.h"
#include "i18n/formats/link_unit.h"
#include "json/json_internal.h"

namespace nuvra::i18n {

namespace {

using json::FieldSpec;
using json::Presence;
using json::RecordMode;
using json::RecordSpec;

// Used as the error text for an object that fits no expression form, and for a named-argument
// value that is not a literal.
constexpr std::string_view UNTAGGED_EXPRESSION = "data did not match any variant of untagged enum Expression";
// A slice is written as a three-element array: the text, its start offset and its end offset.
constexpr std::string_view SLICE_EXPECTATION = "a tuple of size 3";

// A field's index in these arrays is the number that the read_record callbacks below switch on, so
// reordering an array changes which branch reads which field.
constexpr FieldSpec UNIT_FIELDS[] = {{"schema_version"}, {"compiler_version"}, {"revision"}, {"packages"}, {"catalogs"}};
constexpr FieldSpec CATALOG_FIELDS[] = {{"path"},   {"package"}, {"locale"}, {"source_digest"}, {"diagnostic_layout"},
                                        {"missing_param_type"}, {"parsed"}};
constexpr FieldSpec PARSED_FIELDS[] = {{"digest"}, {"messages"}, {"terms"}};
constexpr FieldSpec MESSAGE_FIELDS[] = {
    {"id"}, {"value", Presence::Optional}, {"attributes"}, {"comment", Presence::Optional}};
constexpr FieldSpec TERM_FIELDS[] = {{"id"}, {"value"}, {"attributes"}, {"comment", Presence::Optional}};
constexpr FieldSpec IDENTIFIER_FIELDS[] = {{"name"}};
constexpr FieldSpec ATTRIBUTE_FIELDS[] = {{"id"}, {"value"}};
constexpr FieldSpec COMMENT_FIELDS[] = {{"content"}};
constexpr FieldSpec PATTERN_FIELDS[] = {{"elements"}};
constexpr FieldSpec TEXT_ELEMENT_FIELDS[] = {{"type"}, {"value"}};
constexpr FieldSpec PLACEABLE_FIELDS[] = {{"type"}, {"expression"}};
constexpr FieldSpec SELECT_FIELDS[] = {{"selector"}, {"variants"}};
constexpr FieldSpec VARIANT_FIELDS[] = {{"type"}, {"key"}, {"value"}, {"default"}};
constexpr FieldSpec IDENTIFIER_KEY_FIELDS[] = {{"type"}, {"name"}};
constexpr FieldSpec LITERAL_FIELDS[] = {{"type"}, {"value"}};
constexpr FieldSpec FUNCTION_FIELDS[] = {{"type"}, {"id"}, {"arguments"}};
constexpr FieldSpec MESSAGE_REFERENCE_FIELDS[] = {{"type"}, {"id"}, {"attribute", Presence::Optional}};
// Field numbers matter here: expression_field reads field 2 of a term reference as its attribute
// and field 3 as its arguments.
constexpr FieldSpec TERM_REFERENCE_FIELDS[] = {
    {"type"}, {"id"}, {"attribute", Presence::Optional}, {"arguments", Presence::Optional}};
constexpr FieldSpec VARIABLE_FIELDS[] = {{"type"}, {"id"}};
constexpr FieldSpec CALL_ARGUMENTS_FIELDS[] = {{"type"}, {"positional"}, {"named"}};
constexpr FieldSpec NAMED_ARGUMENT_FIELDS[] = {{"type"}, {"name"}, {"value"}};

constexpr RecordSpec UNIT{"LinkUnit", UNIT_FIELDS, RecordMode::Closed};
constexpr RecordSpec CATALOG{"LinkCatalog", CATALOG_FIELDS, RecordMode::Closed};
constexpr RecordSpec PARSED{"ParsedCatalog", PARSED_FIELDS, RecordMode::Open};
constexpr RecordSpec MESSAGE{"Message", MESSAGE_FIELDS, RecordMode::Open};
constexpr RecordSpec TERM{"Term", TERM_FIELDS, RecordMode::Open};
constexpr RecordSpec IDENTIFIER{"Identifier", IDENTIFIER_FIELDS, RecordMode::Open};
constexpr RecordSpec ATTRIBUTE{"Attribute", ATTRIBUTE_FIELDS, RecordMode::Open};
constexpr RecordSpec COMMENT{"Comment", COMMENT_FIELDS, RecordMode::Open};
constexpr RecordSpec PATTERN{"Pattern", PATTERN_FIELDS, RecordMode::Open};
constexpr RecordSpec TEXT_ELEMENT{"TextElement", TEXT_ELEMENT_FIELDS, RecordMode::Open};
constexpr RecordSpec PLACEABLE{"Placeable", PLACEABLE_FIELDS, RecordMode::Open};
constexpr RecordSpec SELECT{"SelectExpression", SELECT_FIELDS, RecordMode::Open};
constexpr RecordSpec VARIANT{"Variant", VARIANT_FIELDS, RecordMode::Open};
// Shares the name Identifier with IDENTIFIER, but adds a type field for an identifier used as a
// variant key.
constexpr RecordSpec IDENTIFIER_KEY{"Identifier", IDENTIFIER_KEY_FIELDS, RecordMode::Open};
constexpr RecordSpec LITERAL{"Literal", LITERAL_FIELDS, RecordMode::Open};
constexpr RecordSpec FUNCTION{"FunctionReference", FUNCTION_FIELDS, RecordMode::Open};
constexpr RecordSpec MESSAGE_REFERENCE{"MessageReference", MESSAGE_REFERENCE_FIELDS, RecordMode::Open};
constexpr RecordSpec TERM_REFERENCE{"TermReference", TERM_REFERENCE_FIELDS, RecordMode::Open};
constexpr RecordSpec VARIABLE{"VariableReference", VARIABLE_FIELDS, RecordMode::Open};
constexpr RecordSpec CALL_ARGUMENTS{"CallArguments", CALL_ARGUMENTS_FIELDS, RecordMode::Open};
constexpr RecordSpec NAMED_ARGUMENT{"NamedArgument", NAMED_ARGUMENT_FIELDS, RecordMode::Open};

// Single-name lists for nodes whose type value is checked during the real read, not by a probe.
constexpr std::string_view VARIANT_TYPE[] = {"Variant"};
constexpr std::string_view CALL_ARGUMENTS_TYPE[] = {"CallArguments"};
constexpr std::string_view NAMED_ARGUMENT_TYPE[] = {"NamedArgument"};
// Order matters: tag_of returns the index into these lists, and element and variant_key treat
// index 0 as TextElement and Identifier.
constexpr std::string_view ELEMENT_TYPES[] = {"TextElement", "Placeable"};
constexpr std::string_view KEY_TYPES[] = {"Identifier", "NumberLiteral"};

json::Error error_at(const json::Reader& r, uint32_t offset, json::ErrorCode code, std::string message) {
  return json::internal::make_error(r.text, offset, code, std::move(message));
}

// Checks a fixed node's `type` value.
json::Status expect_type(json::Reader& r, std::span<const std::string_view> names) {
  // Only failure matters here; which name matched is already fixed by the list.
  NUVRA_TRY(uint32_t index, json::read_enum(r, names));
  (void)index;
  return {};
}

template <class T>
fluent::List<T> to_list(fluent::Resource& res, const std::vector<T>& items) {
  // Copies the items into the arena, so the list outlives the local vector it was gathered in.
  return fluent::internal::copy_list(res.arena, items.data(), items.size());
}

// What the scan of a node found: its `type` (when a string), the select expression's keys
// and where the value ends.
struct Probe {
  bool is_object = false;
  bool has_type = false;
  bool type_is_string = false;
  // Filled only when the type value is a string; type_is_string tells an empty name apart from a
  // non-string type.
  std::string type;
  bool has_selector = false;
  bool has_variants = false;
  // Offset just past the node's value, where tag errors and missing-field errors for the node are
  // placed.
  uint32_t end = 0;
};

// Scans a copy of the reader, so r stays at the node's start for the real read. A non-object is
// skipped whole, so that end is still known.
json::Result<Probe> probe_node(const json::Reader& r) {
  json::Reader p = r;
  Probe out;
  if (json::internal::peek_token(p) != '{') {
    NUVRA_TRY_VOID(json::skip_value(p));
    out.end = p.pos;
    return out;
  }
  out.is_object = true;
  NUVRA_TRY_VOID(json::read_map(p, [&](json::Reader& pr, std::string&& key) -> json::Status {
    if (key == "type") {
      out.has_type = true;
      // A non-string type is only noted, then skipped below with the other values.
      out.type_is_string = json::internal::peek_token(pr) == '"';
      if (out.type_is_string) {
        NUVRA_TRY(out.type, json::read_string(pr));
        return {};
      }
    } else if (key == "selector") {
      out.has_selector = true;
    } else if (key == "variants") {
      out.has_variants = true;
    }
    // Every other value, nested nodes included, is skipped without being built.
    return json::skip_value(pr);
  }));
  out.end = p.pos;
  return out;
}

// Fluent nodes. Each reads one value and builds its node with lists in `res`'s arena.
struct TreeReader {
  fluent::Resource& res;

  json::Result<fluent::Slice> slice(json::Reader& r) { return read_catalog_slice(r, res); }

  json::Result<fluent::Identifier> identifier(json::Reader& r) {
    fluent::Identifier id;
    NUVRA_TRY_VOID(json::read_record(r, IDENTIFIER, [&](json::Reader& rr, uint32_t) -> json::Status {
      NUVRA_TRY(id.name, slice(rr));
      return {};
    }));
    return id;
  }

  json::Result<fluent::Pattern> pattern(json::Reader& r) {
    fluent::Pattern out;
    NUVRA_TRY_VOID(json::read_record(r, PATTERN, [&](json::Reader& rr, uint32_t) -> json::Status {
      std::vector<fluent::PatternElement> elements;
      NUVRA_TRY_VOID(json::read_list(rr, [&](json::Reader& r3) -> json::Status {
        NUVRA_TRY(fluent::PatternElement el, element(r3));
        elements.push_back(el);
        return {};
      }));
      // Elements are gathered locally and copied into the arena once the whole list has been read.
      out.elements = to_list(res, elements);
      return {};
    }));
    return out;
  }

  // A tagged node's type among `names`: a missing key or an unknown name is refused where
  // the node ends, like a missing field.
  json::Result<uint32_t> tag_of(const json::Reader& r, const Probe& probe, std::span<const std::string_view> names,
                                std::string_view expectation) {
    if (!probe.is_object) {
      json::Reader p = r;
      // A non-object is refused from the node's start, with the expectation text naming the enum.
      return nuvra::unexpected(json::internal::peek_invalid_type(p, expectation));
    }
    if (!probe.has_type) return nuvra::unexpected(error_at(r, probe.end, json::ErrorCode::MissingField, "missing field `type`"));
    // Example: with ELEMENT_TYPES, a type of "Placeable" returns 1, a type of "Select" is an
    // unknown variant, and a type of 5 is an invalid type.
    for (uint32_t i = 0; i < names.size(); ++i)
      if (probe.type_is_string && probe.type == names[i]) return i;
    std::string message = probe.type_is_string ? "unknown variant `" + probe.type + "`, expected " +
                                                     json::internal::name_list(names)
                                               : "invalid type of `type`, expected a string";
    return nuvra::unexpected(error_at(r, probe.end,
                                      probe.type_is_string ? json::ErrorCode::UnknownVariant : json::ErrorCode::InvalidType,
                                      std::move(message)));
  }

  json::Result<fluent::PatternElement> element(json::Reader& r) {
    NUVRA_TRY(Probe probe, probe_node(r));
    NUVRA_TRY(uint32_t tag, tag_of(r, probe, ELEMENT_TYPES, "internally tagged enum PatternElement"));
    fluent::PatternElement el;
    if (tag == 0) {
      el.kind = fluent::PatternElementKind::TextElement;
      NUVRA_TRY_VOID(json::read_record(r, TEXT_ELEMENT, [&](json::Reader& rr, uint32_t field) -> json::Status {
        // Field 0 is the type, already settled by the probe.
        if (field == 0) return json::skip_value(rr);
        NUVRA_TRY(el.text, slice(rr));
        return {};
      }));
      return el;
    }
    el.kind = fluent::PatternElementKind::Placeable;
    NUVRA_TRY_VOID(json::read_record(r, PLACEABLE, [&](json::Reader& rr, uint32_t field) -> json::Status {
      if (field == 0) return json::skip_value(rr);
      // A placeable in a pattern may hold a select, so inline_only is false here.
      NUVRA_TRY(fluent::Expression e, expression(rr, false));
      el.expression = fluent::internal::make_node(res.arena, e);
      return {};
    }));
    return el;
  }

  json::Result<fluent::Variant> variant(json::Reader& r) {
    fluent::Variant v;
    NUVRA_TRY_VOID(json::read_record(r, VARIANT, [&](json::Reader& rr, uint32_t field) -> json::Status {
      switch (field) {
        // A variant's type is not probed, so it is checked against its one allowed name here.
        case 0: return expect_type(rr, VARIANT_TYPE);
        case 1: return variant_key(rr, v);
        case 2: {
          NUVRA_TRY(v.value, pattern(rr));
          return {};
        }
        default: {
          // Field 3, the default flag.
          NUVRA_TRY(v.is_default, json::read_bool(rr));
          return {};
        }
      }
    }));
    return v;
  }

  json::Status variant_key(json::Reader& r, fluent::Variant& v) {
    NUVRA_TRY(Probe probe, probe_node(r));
    NUVRA_TRY(uint32_t tag, tag_of(r, probe, KEY_TYPES, "internally tagged enum VariantKey"));
    v.key_kind = tag == 0 ? fluent::VariantKeyKind::Identifier : fluent::VariantKeyKind::NumberLiteral;
    // Both key forms read their value from field 1 into v.key; only key_kind records which form it
    // was.
    return json::read_record(r, tag == 0 ? IDENTIFIER_KEY : LITERAL, [&](json::Reader& rr, uint32_t field) -> json::Status {
      if (field == 0) return json::skip_value(rr);
      NUVRA_TRY(v.key, slice(rr));
      return {};
    });
  }

  json::Result<fluent::CallArguments> call_arguments(json::Reader& r) {
    std::vector<fluent::Expression> positional;
    std::vector<fluent::NamedArgument> named;
    NUVRA_TRY_VOID(json::read_record(r, CALL_ARGUMENTS, [&](json::Reader& rr, uint32_t field) -> json::Status {
      switch (field) {
        case 0: return expect_type(rr, CALL_ARGUMENTS_TYPE);
        case 1:
          return json::read_list(rr, [&](json::Reader& r3) -> json::Status {
            // Positional arguments are inline expressions, so a select there is refused.
            NUVRA_TRY(fluent::Expression e, expression(r3, true));
            positional.push_back(e);
            return {};
          });
        default:
          return json::read_list(rr, [&](json::Reader& r3) -> json::Status {
            NUVRA_TRY(fluent::NamedArgument a, named_argument(r3));
            named.push_back(a);
            return {};
          });
      }
    }));
    fluent::CallArguments args;
    // Both lists are copied into the arena only after the whole record has been read.
    args.positional = to_list(res, positional);
    args.named = to_list(res, named);
    return args;
  }

  json::Result<fluent::NamedArgument> named_argument(json::Reader& r) {
    fluent::NamedArgument a;
    NUVRA_TRY_VOID(json::read_record(r, NAMED_ARGUMENT, [&](json::Reader& rr, uint32_t field) -> json::Status {
      switch (field) {
        case 0: return expect_type(rr, NAMED_ARGUMENT_TYPE);
        case 1: {
          NUVRA_TRY(a.name, identifier(rr));
          return {};
        }
        default: {
          // Fluent allows only literals as named-argument values.
          NUVRA_TRY(fluent::Expression e, expression(rr, true));
          // The value is read as an expression first and judged by kind afterwards. A reference or
          // variable here gets the untagged-expression text, placed at the reader's position after
          // the value.
          if (e.kind != fluent::ExpressionKind::StringLiteral && e.kind != fluent::ExpressionKind::NumberLiteral) {
            return nuvra::unexpected(error_at(rr, rr.pos, json::ErrorCode::InvalidType, std::string(UNTAGGED_EXPRESSION)));
          }
          a.value_kind = e.kind == fluent::ExpressionKind::StringLiteral ? fluent::LiteralKind::String
                                                                         : fluent::LiteralKind::Number;
          a.value = e.value;
          return {};
        }
      }
    }));
    return a;
  }

  // An expression; `inline_only` refuses the select form (selectors and call arguments).
  json::Result<fluent::Expression> expression(json::Reader& r, bool inline_only) {
    NUVRA_TRY(Probe probe, probe_node(r));
    // Built once, at the node's end, and returned in every case where the object fits no form.
    const json::Error untagged =
        error_at(r, probe.end, json::ErrorCode::InvalidType, std::string(UNTAGGED_EXPRESSION));
    if (!probe.is_object) return nuvra::unexpected(untagged);
    fluent::Expression e;
    using K = fluent::ExpressionKind;
    const RecordSpec* spec = nullptr;
    if (!probe.has_type) {
      // Example: an object with selector and variants keys but no type is read as a select only in
      // a placeable or element position; as a selector or argument it is refused.
      if (inline_only || !probe.has_selector || !probe.has_variants) return nuvra::unexpected(untagged);
      e.kind = K::Select;
      spec = &SELECT;
    } else {
      static constexpr std::pair<std::string_view, K> KINDS[] = {
          {"StringLiteral", K::StringLiteral},         {"NumberLiteral", K::NumberLiteral},
          {"FunctionReference", K::FunctionReference}, {"MessageReference", K::MessageReference},
          {"TermReference", K::TermReference},         {"VariableReference", K::VariableReference},
          {"Placeable", K::Placeable},
      };
      bool found = false;
      // The loop does not break, but the names are distinct, so at most one entry matches.
      for (const auto& [name, kind] : KINDS) {
        if (probe.type_is_string && probe.type == name) {
          e.kind = kind;
          found = true;
        }
      }
      if (!found) return nuvra::unexpected(untagged);
      switch (e.kind) {
        case K::StringLiteral:
        case K::NumberLiteral: spec = &LITERAL; break;
        case K::FunctionReference: spec = &FUNCTION; break;
        case K::MessageReference: spec = &MESSAGE_REFERENCE; break;
        case K::TermReference: spec = &TERM_REFERENCE; break;
        case K::VariableReference: spec = &VARIABLE; break;
        default: spec = &PLACEABLE; break;
      }
    }
    auto read = json::read_record(r, *spec, [&](json::Reader& rr, uint32_t field) -> json::Status {
      return expression_field(rr, e, field);
    });
    if (!read) {
      // A field missing from this node itself (reported where the node ends) means the
      // object matches no form; faults further inside keep their own texts.
      const json::Error& error = read.error();
      // Any other error, including a missing field in a nested node (which has a different end),
      // is passed on unchanged.
      if (error.code == json::ErrorCode::MissingField && error.offset == probe.end) return nuvra::unexpected(untagged);
      return nuvra::unexpected(std::move(read).error());
    }
    return e;
  }

  json::Status expression_field(json::Reader& r, fluent::Expression& e, uint32_t field) {
    using K = fluent::ExpressionKind;
    if (e.kind == K::Select) {
      // A select's record has its selector at field 0 and its variants at field 1.
      if (field == 0) {
        // A selector is inline, so a nested select is refused here.
        NUVRA_TRY(fluent::Expression selector, expression(r, true));
        e.inner = fluent::internal::make_node(res.arena, selector);
        return {};
      }
      std::vector<fluent::Variant> variants;
      NUVRA_TRY_VOID(json::read_list(r, [&](json::Reader& rr) -> json::Status {
        NUVRA_TRY(fluent::Variant v, variant(rr));
        variants.push_back(v);
        return {};
      }));
      e.variants = to_list(res, variants);
      return {};
    }
    if (field == 0) return json::skip_value(r);  // the type, already known
    switch (e.kind) {
      case K::StringLiteral:
      case K::NumberLiteral: {
        NUVRA_TRY(e.value, slice(r));
        return {};
      }
      case K::Placeable: {
        NUVRA_TRY(fluent::Expression inner, expression(r, false));
        e.inner = fluent::internal::make_node(res.arena, inner);
        return {};
      }
      default: break;
    }
    // Every kind that gets this far (function, message, term or variable reference) has its id at
    // field 1.
    if (field == 1) {
      NUVRA_TRY(e.id, identifier(r));
      return {};
    }
    // A function's arguments are its field 2. A term reference's arguments are field 3, since its
    // field 2 is the attribute.
    if (e.kind == K::FunctionReference || field == 3) {
      // Only a term reference's arguments may be none; a function's are read as they are.
      if (e.kind == K::TermReference) {
        NUVRA_TRY(bool is_null, json::read_null(r));
        // A null argument list leaves has_arguments false, which the bidi check relies on to skip
        // the term reference.
        if (is_null) return {};
      }
      NUVRA_TRY(e.arguments, call_arguments(r));
      e.has_arguments = true;
      return {};
    }
    // field 2 of a message or term reference: the attribute.
    NUVRA_TRY(bool is_null, json::read_null(r));
    // A null attribute leaves has_attribute false, the same as an absent key.
    if (is_null) return {};
    NUVRA_TRY(e.attribute, identifier(r));
    e.has_attribute = true;
    return {};
  }

  json::Result<fluent::Comment> comment(json::Reader& r) {
    std::vector<fluent::Slice> lines;
    NUVRA_TRY_VOID(json::read_record(r, COMMENT, [&](json::Reader& rr, uint32_t) -> json::Status {
      return json::read_list(rr, [&](json::Reader& r3) -> json::Status {
        // Each comment line is a slice of its own, stored in the arena.
        NUVRA_TRY(fluent::Slice line, slice(r3));
        lines.push_back(line);
        return {};
      });
    }));
    fluent::Comment c;
    c.lines = to_list(res, lines);
    return c;
  }

  json::Result<fluent::List<fluent::Attribute>> attributes(json::Reader& r) {
    std::vector<fluent::Attribute> list;
    NUVRA_TRY_VOID(json::read_list(r, [&](json::Reader& rr) -> json::Status {
      fluent::Attribute a;
      NUVRA_TRY_VOID(json::read_record(rr, ATTRIBUTE, [&](json::Reader& r3, uint32_t field) -> json::Status {
        if (field == 0) {
          NUVRA_TRY(a.id, identifier(r3));
        } else {
          NUVRA_TRY(a.value, pattern(r3));
        }
        return {};
      }));
      list.push_back(a);
      return {};
    }));
    return to_list(res, list);
  }

  // A message (value optional) or a term (value required).
  json::Result<fluent::Entry> entry(json::Reader& r, bool is_term) {
    fluent::Entry entry;
    entry.kind = is_term ? fluent::EntryKind::Term : fluent::EntryKind::Message;
    NUVRA_TRY_VOID(json::read_record(r, is_term ? TERM : MESSAGE, [&](json::Reader& rr, uint32_t field) -> json::Status {
      switch (field) {
        case 0: {
          NUVRA_TRY(entry.id, identifier(rr));
          return {};
        }
        case 1: {
          NUVRA_TRY(bool is_null, json::read_null(rr));
          // A null message value leaves has_value false, the same as an absent key.
          if (is_null && !is_term) return {};
          // A term's value may not be null; the error is placed at the reader's current position.
          if (is_null) return nuvra::unexpected(json::internal::fail_here(
                           rr, json::ErrorCode::InvalidType, "invalid type: null, expected struct Pattern"));
          NUVRA_TRY(entry.value, pattern(rr));
          entry.has_value = true;
          return {};
        }
        case 2: {
          NUVRA_TRY(entry.attributes, attributes(rr));
          return {};
        }
        default: {
          NUVRA_TRY(bool is_null, json::read_null(rr));
          if (is_null) {
            // A null comment resets the entry's comment to its default.
            entry.comment = {};
            return {};
          }
          NUVRA_TRY(entry.comment, comment(rr));
          return {};
        }
      }
    }));
    // Set after the whole record is read, so the range comes from the id however the keys are
    // ordered.
    entry.range = entry.id.name.range();
    return entry;
  }
};

json::Status read_text_into(json::Reader& r, std::string& out) {
  NUVRA_TRY(out, json::read_string(r));
  return {};
}

json::Result<LinkCatalog> read_link_catalog(json::Reader& r) {
  LinkCatalog c;
  NUVRA_TRY_VOID(json::read_record(r, CATALOG, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: {
        NUVRA_TRY(c.path, read_name(rr, "path"));
        return {};
      }
      case 1: return read_text_into(rr, c.package);
      case 2: return read_text_into(rr, c.locale);
      case 3: return read_text_into(rr, c.source_digest);
      case 4: return read_text_into(rr, c.diagnostic_layout);
      case 5: {
        NUVRA_TRY(c.missing_param_type, read_missing_param_type_policy(rr));
        return {};
      }
      default: {
        NUVRA_TRY(c.parsed, read_parsed_catalog(rr));
        return {};
      }
    }
  }));
  return c;
}

json::Result<LinkUnit> read_link_unit_record(json::Reader& r) {
  LinkUnit unit;
  NUVRA_TRY_VOID(json::read_record(r, UNIT, [&](json::Reader& rr, uint32_t field) -> json::Status {
    switch (field) {
      case 0: {
        NUVRA_TRY(unit.schema_version, json::read_u32(rr, "u32"));
        return {};
      }
      case 1: return read_text_into(rr, unit.compiler_version);
      case 2: return read_text_into(rr, unit.revision);
      case 3:
        // Starts the list empty, so it holds only the elements of this value.
        unit.packages.clear();
        return json::read_list(rr, [&](json::Reader& r3) -> json::Status {
          NUVRA_TRY(PackageSpec p, read_package_spec(r3));
          unit.packages.push_back(std::move(p));
          return {};
        });
      default: {
        NUVRA_TRY(unit.catalogs, read_link_catalogs(rr));
        return {};
      }
    }
  }));
  return unit;
}

}  // namespace

// Example: ["abc", 10, 13] gives a slice with text abc over 10..13, while ["abc", 10, 12] fails
// because the range must span exactly the text's byte length.
json::Result<fluent::Slice> read_catalog_slice(json::Reader& r, fluent::Resource& res) {
  int c = json::internal::peek_token(r);
  if (c < 0) return nuvra::unexpected(json::internal::fail_peek(r, json::ErrorCode::EofWhileParsingValue));
  if (c != '[') return nuvra::unexpected(json::internal::peek_invalid_type(r, SLICE_EXPECTATION));
  std::string text;
  uint32_t bounds[2] = {0, 0};
  uint32_t count = 0;
  NUVRA_TRY_VOID(json::read_list(r, [&](json::Reader& rr) -> json::Status {
    // A fourth element is refused at its own position as trailing characters.
    if (count == 3) {
      json::internal::peek_token(rr);
      return nuvra::unexpected(json::internal::fail_peek(rr, json::ErrorCode::TrailingCharacters));
    }
    if (count == 0) {
      NUVRA_TRY(text, json::read_string(rr));
    } else {
      // Elements 1 and 2 fill bounds[0] and bounds[1], the start and end offsets.
      NUVRA_TRY(bounds[count - 1], json::read_u32(rr, "usize"));
    }
    ++count;
    return {};
  }));
  // Counts of 0, 1 and 2 all fail here, with the count in the message.
  if (count < 3) {
    return nuvra::unexpected(json::internal::fail_here(
        r, json::ErrorCode::InvalidLength,
        "invalid length " + std::to_string(count) + ", expected " + std::string(SLICE_EXPECTATION)));
  }
  const uint32_t start = bounds[0], end = bounds[1];
  // end < start is tested first, so the unsigned subtraction cannot wrap.
  if (end < start || end - start != text.size()) {
    return nuvra::unexpected(
        json::internal::fail_here(r, json::ErrorCode::InvalidValue, "invalid compiled Fluent source range"));
  }
  // The text is copied into the arena, so the slice does not point into the local string.
  fluent::List<char> copy = fluent::internal::copy_list(res.arena, text.data(), text.size());
  return fluent::Slice{std::string_view(copy.data, copy.count), start, end};
}

json::Result<std::shared_ptr<const ParsedCatalog>> read_parsed_catalog(json::Reader& r) {
  auto parsed = std::make_shared<ParsedCatalog>();
  parsed->source = std::make_shared<const std::string>();
  TreeReader tree{parsed->resource};
  // Later repeated keys replace earlier entries, as in every map.
  std::map<std::string, fluent::Entry, std::less<>> messages;
  std::map<std::string, fluent::Entry, std::less<>> terms;
  NUVRA_TRY_VOID(json::read_record(r, PARSED, [&](json::Reader& rr, uint32_t field) -> json::Status {
    if (field == 0) return read_text_into(rr, parsed->digest);
    // Field 1 fills the message map and field 2 the term map; field 2 also makes each entry a
    // term.
    auto& into = field == 1 ? messages : terms;
    into.clear();
    return json::read_map(rr, [&](json::Reader& r3, std::string&& key) -> json::Status {
      NUVRA_TRY(fluent::Entry entry, tree.entry(r3, field == 2));
      into.insert_or_assign(std::move(key), entry);
      return {};
    });
  }));
  // Entries are stored once; the maps point at them, keyed by arena copies of the keys.
  fluent::Resource& res = parsed->resource;
  // Reserving the full count first keeps push_back from reallocating and moving entries that the
  // index maps already point at.
  res.entries.reserve(messages.size() + terms.size());
  // Messages are stored before terms, each group in its std::map key order.
  for (auto* group : {&messages, &terms}) {
    auto& index = group == &messages ? parsed->messages : parsed->terms;
    for (auto& [name, entry] : *group) {
      res.entries.push_back(entry);
      // Keys are copied into the arena because the local maps' strings are destroyed on return.
      fluent::List<char> key = fluent::internal::copy_list(res.arena, name.data(), name.size());
      index.emplace(std::string_view(key.data, key.count), &res.entries.back());
    }
  }
  return std::shared_ptr<const ParsedCatalog>(std::move(parsed));
}

// Catalogs are read in document order; the first catalog that fails to read ends the whole list.
json::Result<std::vector<LinkCatalog>> read_link_catalogs(json::Reader& r) {
  std::vector<LinkCatalog> catalogs;
  NUVRA_TRY_VOID(json::read_list(r, [&](json::Reader& rr) -> json::Status {
    NUVRA_TRY(LinkCatalog c, read_link_catalog(rr));
    catalogs.push_back(std::move(c));
    return {};
  }));
  return catalogs;
}

json::Result<LinkUnit> read_link_unit(std::string_view text) {
  // read_link_unit_record reads the top-level object; read_text gets the whole text to parse.
  return json::read_text<LinkUnit>(text, read_link_unit_record);
}

}  // namespace nuvra::i18n
