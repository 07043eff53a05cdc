// `@param` lines in the comment attached to a message: one typed parameter per line, e.g.
//   # @param {int} $count - Number of unread items
// Other comment lines are ordinary text. Every error covers the whole comment line read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fluent/fluent.h"
#include "i18n/compiler/catalog_analysis.h"

namespace nuvra::i18n {

struct ParamDeclaration {
  std::string type_name;  // "str", "int", "Decimal", "datetime" or "Slot"
  std::optional<std::string> description;
  uint32_t start = 0;  // the comment line's content range
  uint32_t end = 0;
  bool operator==(const ParamDeclaration&) const = default;
};

// Parameter name (without "$") to its declaration, by bytes of the name.
using ParamDeclarations = std::map<std::string, ParamDeclaration, std::less<>>;
// Parameter name to type name.
using DeclaredTypes = std::map<std::string, std::string, std::less<>>;

// A positioned error at [start, end) of the catalog's text, its message_id the message's
// identifier.
I18nError param_error_at(std::string code, std::string message, const CheckedCatalog& catalog,
                         const fluent::Entry& message_entry, uint32_t start, uint32_t end);

// The declarations of one message, or the error of its first malformed line.
I18nResult<ParamDeclarations> parse_param_comment(const fluent::Entry& message, const CheckedCatalog& catalog);

I18nResult<DeclaredTypes> collect_param_declarations(const fluent::Entry& message, const CheckedCatalog& catalog);

// I18N_PARAM_UNUSED for the smallest declared name that neither the value nor any
// attribute of the message uses.
I18nResult<void> check_unused_params(const fluent::Entry& message, const DeclaredTypes& declared,
                                     const CheckedCatalog& catalog);
// "source message {id} declares unused ${name}" at the message's definition.
I18nError unused_param_error(const fluent::Entry& message, std::string_view name, const CheckedCatalog& catalog);

}  // namespace nuvra::i18n
