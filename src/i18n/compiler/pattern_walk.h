// The one walk order over a Fluent pattern that every compiler check shares: elements in
// order; a select before its selector, then every variant's pattern; a call before its
// positional arguments, then its named ones; term-reference arguments likewise; nested
// placeables looked through. The parser bounds nesting, so the recursion is bounded.
#pragma once

#include "fluent/fluent.h"

namespace nuvra::i18n {

// Calls `on_expression` for every expression of the pattern in walk order (a select
// before its selector, a call before its arguments) and `on_named` for every named
// argument, after the positional ones. `on_expression` returning false skips the
// expression's children.
template <class OnExpression, class OnNamed>
void walk_pattern(const fluent::Pattern& pattern, OnExpression& on_expression, OnNamed& on_named);

template <class OnExpression, class OnNamed>
void walk_arguments(const fluent::CallArguments& arguments, OnExpression& on_expression, OnNamed& on_named);

template <class OnExpression, class OnNamed>
void walk_expression(const fluent::Expression& e, OnExpression& on_expression, OnNamed& on_named) {
  if (!on_expression(e)) return;
  switch (e.kind) {
    case fluent::ExpressionKind::Select:
      walk_expression(*e.inner, on_expression, on_named);
      for (const fluent::Variant& v : e.variants) walk_pattern(v.value, on_expression, on_named);
      break;
    case fluent::ExpressionKind::Placeable: walk_expression(*e.inner, on_expression, on_named); break;
    case fluent::ExpressionKind::FunctionReference: walk_arguments(e.arguments, on_expression, on_named); break;
    case fluent::ExpressionKind::TermReference:
      if (e.has_arguments) walk_arguments(e.arguments, on_expression, on_named);
      break;
    default: break;
  }
}

template <class OnExpression, class OnNamed>
void walk_arguments(const fluent::CallArguments& arguments, OnExpression& on_expression, OnNamed& on_named) {
  for (const fluent::Expression& p : arguments.positional) walk_expression(p, on_expression, on_named);
  for (const fluent::NamedArgument& n : arguments.named) on_named(n);
}

template <class OnExpression, class OnNamed>
void walk_pattern(const fluent::Pattern& pattern, OnExpression& on_expression, OnNamed& on_named) {
  for (const fluent::PatternElement& element : pattern.elements) {
    if (element.kind == fluent::PatternElementKind::Placeable) walk_expression(*element.expression, on_expression, on_named);
  }
}

}  // namespace nuvra::i18n
