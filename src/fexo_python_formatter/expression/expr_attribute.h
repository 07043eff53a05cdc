// Links of call chains: attribute accesses, calls and subscripts, and the fluent layout in
// which a chain such as a.b(x).c(y).d() breaks before each "." after a call.
#pragma once

#include <cstdint>
#include <utility>

#include "fexo_formatter/buffer.h"
#include "python_parser/ast.h"
#include "util/byte_range.h"

namespace nuvra::fexo_python {

enum class FluentPosition : uint8_t { LinksRemaining, FirstLink, BeforeFirstLink };

struct CallChainLayout {
  enum class Kind : uint8_t { Fluent, Undetermined, NonFluent };
  Kind kind = Kind::Undetermined;
  FluentPosition position = FluentPosition::LinksRemaining;  // Fluent only
  uint32_t links = 0;                                        // LinksRemaining only

  static CallChainLayout undetermined() { return {}; }
  static CallChainLayout non_fluent() { return {Kind::NonFluent}; }
  static CallChainLayout fluent(FluentPosition p, uint32_t n = 0) { return {Kind::Fluent, p, n}; }
  bool is_fluent() const { return kind == Kind::Fluent; }
  bool operator==(const CallChainLayout&) const = default;
};

// The root layout of the chain ending at expr (an attribute, call or subscript) and the
// number of call or subscript groups it counted.
std::pair<CallChainLayout, uint32_t> call_chain_layout(const python_parser::Expr* expr, std::span<const ByteRange> parenthesized);

// A number that takes parentheses before an attribute's "." (1.real would read as a
// float). Written in them, it counts as written so in the source, as on the next run.
bool number_needs_parentheses_before_dot(const python_parser::Expr* value);

// The node-level step: a root computes its layout inside parentheses and groups a fluent
// chain; the body follows.
fexo_formatter::FormatResult format_chain_node(const python_parser::Expr* expr, CallChainLayout layout, fexo_formatter::Formatter& f);

// The node with its own leading and trailing comments around format_chain_node.
fexo_formatter::FormatResult format_chain_node_with_comments(const python_parser::Expr* expr, CallChainLayout layout, fexo_formatter::Formatter& f);

}  // namespace nuvra::fexo_python
