// Placement rules by the kind of the enclosing node: each looks at where brackets,
// operators, keywords and separators stand inside its construct and attaches the comment
// to the part beside it, or leaves it to the default rule. Also the token finders that
// parameter, slice and sequence-pattern layouts share with these rules.
#include <optional>

#include "fexo_python_formatter/comments/placement.h"
#include "fexo_python_formatter/comments/placement_internal.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

using namespace python_parser;
using namespace placement;
using Decision = PlacementDecision;
using K = TriviaTokenKind;

// The significant token of range at index (0 for the first), or none.
SimpleToken significant_token(std::string_view source, ByteRange range, int index) {
  TriviaTokenizer tokens(source, range);
  for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
    if (is_trivia(t.kind)) continue;
    // Index counts down with a post-decrement, so index 1 skips one significant token and returns
    // the second. For ", /" after the last positional-only parameter, index 0 gives the "," and
    // index 1 gives the "/".
    if (index-- == 0) return t;
  }
  // The range ran out before reaching index; required() turns this into an internal failure where
  // a token must exist.
  return SimpleToken::none();
}

// Holds references to its three inputs, so it must live only for one decide() call, as in
// place_by_enclosing_kind.
struct Rule {
  const CommentNeighbours& n;
  std::string_view source;
  const CommentRanges& ranges;

  ByteRange comment() const { return n.range; }
  bool own_line() const { return n.line_position == LinePosition::OwnLine; }
  bool end_of_line() const { return n.line_position == LinePosition::EndOfLine; }
  template <class T>
  const T* enclosing() const {
    // The cast does not check the kind, so T must match n.enclosing.kind; each case of decide()
    // casts to the type named by its own case label.
    return static_cast<const T*>(n.enclosing.node);
  }
  ByteRange span(uint32_t start, uint32_t end) const { return ByteRange{start, end}; }
  bool meets(uint32_t start, uint32_t end, K kind) const { return range_has_token(source, span(start, end), kind); }

  // Rules shared by several kinds.
  Decision bracketed() const {
    // Only end-of-line comments can sit right after an opening bracket on the bracket's own line;
    // own-line comments are left to the default rule.
    if (!end_of_line()) return Decision::none();
    TriviaTokenizer tokens(source, span(n.enclosing.range().start, comment().start));
    int significant = 0;
    // Counting stops at two, because only "exactly one significant token before the comment"
    // matters. For "[  # c" the one token is the "[" and the comment dangles on the list; for "[a,
    // # c" the count reaches two and the rule declines.
    for (SimpleToken t = tokens.next_token(); t && significant < 2; t = tokens.next_token()) {
      if (!is_trivia(t.kind)) ++significant;
    }
    return significant == 1 ? Decision::dangling(n.enclosing) : Decision::none();
  }

  Decision dict_unpacking() const {
    // A comment after "**" and before the unpacked value leads that value. The scan starts at the
    // end of the previous child, or at the start of the enclosing node when there is none, and
    // runs up to the comment.
    if (!n.following) return Decision::none();
    uint32_t from = n.preceding ? n.preceding.range().end : n.enclosing.range().start;
    return meets(from, comment().start, K::DoubleStar) ? Decision::leading(n.following) : Decision::none();
  }

  Decision key_value() const {
    if (!n.preceding || !n.following) return Decision::none();
    // The whole gap between the two children is scanned, so a comment on either side of the ":"
    // dangles on the enclosing node.
    return meets(n.preceding.range().end, n.following.range().start, K::Colon) ? Decision::dangling(n.enclosing)
                                                                               : Decision::none();
  }

  Decision implicit_concatenation() const {
    // Claims an end-of-line comment after an implicitly concatenated string in parentheses. For
    // ("a"\n "b"  # c\n) the comment trails the part "b" rather than the whole string.
    if (!end_of_line() || !n.preceding) return Decision::none();
    std::vector<NodeRef> parts;
    const Expr* expr = nullptr;
    // Only the four string-like kinds have parts; the four cases differ only in the concrete type
    // they cast to. Any other preceding node leaves the comment to the default rule.
    switch (n.preceding.kind) {
      case NodeKind::FString:
        expr = static_cast<const Expr*>(n.preceding.node);
        for (const StringPart* p : static_cast<const FStringExpr*>(expr)->parts) parts.push_back(ref(p));
        break;
      case NodeKind::TString:
        expr = static_cast<const Expr*>(n.preceding.node);
        for (const StringPart* p : static_cast<const TStringExpr*>(expr)->parts) parts.push_back(ref(p));
        break;
      case NodeKind::StringLiteral:
        expr = static_cast<const Expr*>(n.preceding.node);
        for (const StringPart* p : static_cast<const StringExpr*>(expr)->parts) parts.push_back(ref(p));
        break;
      case NodeKind::BytesLiteral:
        expr = static_cast<const Expr*>(n.preceding.node);
        for (const StringPart* p : static_cast<const BytesExpr*>(expr)->parts) parts.push_back(ref(p));
        break;
      default:
        return Decision::none();
    }
    // A single part is not a concatenation.
    if (parts.size() < 2) return Decision::none();
    NodeRef last = parts.back();
    // The last part must start on a line after the second-to-last part ends. If both parts share a
    // line, the comment stays with the whole string.
    if (!has_line_break(source, span(parts[parts.size() - 2].range().end, last.range().start))) return Decision::none();
    if (!is_parenthesized_range(ranges.parenthesized, expr->range)) return Decision::none();
    // A ")" between the last part and the comment means the comment stands after the closing
    // parenthesis, outside the string.
    if (meets(last.range().end, comment().start, K::RParen)) return Decision::none();
    return Decision::trailing(last);
  }

  Decision slice(const Slice& s) const {
    // An end-of-line comment whose nearest significant token behind it is "[" dangles on the
    // enclosing node, the subscript or the slice. Only the first non-trivia token going backwards
    // is looked at.
    if (end_of_line()) {
      auto back = BackwardTriviaTokenizer::up_to(comment().start, source, ranges.comments);
      for (SimpleToken t = back.next_token(); t; t = back.next_token()) {
        if (is_trivia(t.kind)) continue;
        if (t.kind == K::LBracket) return Decision::dangling(n.enclosing);
        break;
      }
    }
    auto colons = find_slice_colons(source, s);
    // The parser produced this slice, so a colon that cannot be found is an internal failure here
    // rather than a user error.
    if (!colons) internal_failure("SyntaxError when trying to parse slice");
    const Expr* part = nullptr;
    // The colons split the slice into lower, upper and step zones. In "x[a:  # c\n b]" the comment
    // starts after the first colon and there is no second colon, so it falls in the upper zone and
    // leads b.
    if (comment().start < colons->first.start) {
      part = s.lower;
    } else if (!colons->second || comment().start < colons->second->start) {
      part = s.upper;
    } else {
      part = s.step;
    }
    // The zone's part is missing, as in "x[a:  # c\n]". The comment then dangles on the slice
    // itself, even when the subscript is the enclosing node.
    if (part == nullptr) return Decision::dangling(ref(&s));
    return comment().start < part->range.start ? Decision::leading(ref(part)) : Decision::trailing(ref(part));
  }

  // A comment between the "*" or "**" of *args or **kwargs and its name leads that
  // parameter, as in call arguments: as the previous parameter's (or the "/"'s) it would
  // move ahead of the star.
  Decision star_parameter(const Parameters& parameters) const {
    if (!n.following) return Decision::none();
    // Only a comment that stands before *args or **kwargs is considered here.
    if (n.following.node != parameters.vararg && n.following.node != parameters.kwarg) return Decision::none();
    const uint32_t from = n.preceding ? n.preceding.range().end : n.enclosing.range().start;
    TriviaTokenizer tokens(source, span(from, comment().start));
    K last = K::NoToken;
    // Keeps the last significant token before the comment. In "f(a, *  # c\n args)" the tokens are
    // "," and "*", so the comment leads args.
    for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
      if (!is_trivia(t.kind)) last = t.kind;
    }
    return last == K::Star || last == K::DoubleStar ? Decision::leading(n.following) : Decision::none();
  }

  Decision parameter_separators(const Parameters& parameters) const {
    ParameterSeparators separators = find_parameter_separators(source, parameters);
    // The "/" is tried before the "*", and the first separator that claims the comment wins.
    for (const std::optional<ParameterSeparator>& sep : {separators.slash, separators.star}) {
      if (!sep) continue;
      if (own_line() && sep->is_before(comment().start)) {
        // Before the "," ahead of the separator, the comment trails the parameter there:
        // as the separator's, it would print after that parameter's end-of-line comments
        // that follow it.
        if (n.preceding && n.preceding.range().end == sep->preceding_end && meets(comment().end, sep->token.start, K::Comma)) {
          return Decision::trailing(n.preceding);
        }
        return Decision::dangling(n.enclosing);
      }
      // An own-line comment after the separator is claimed only when the separator's
      // following_start is the list end. Otherwise the parameter that follows takes it by the
      // default rule.
      if (sep->is_after(comment().start) && (end_of_line() || sep->following_start == parameters.range.end)) {
        // After a "/" that ends the list no parameter follows to take an own-line comment;
        // as the last parameter's, it would move above the "/".
        return Decision::dangling(n.enclosing);
      }
    }
    return Decision::none();
  }

  Decision comprehension(const Comprehension& c) const {
    auto dangling = [&] { return Decision::dangling(n.enclosing); };
    // Before the target, that is after "for": an end-of-line comment dangles, and an own-line one
    // goes to the default rule. The zones below alternate the same way around each keyword.
    if (comment().end <= c.target->range.start) return end_of_line() ? dangling() : Decision::none();
    // The ")" tokens closing a parenthesized target are skipped so that the "in" keyword is found.
    // A missing "in" is an internal failure.
    SimpleToken in = first_skipping_rparens(source, span(c.target->range.end, c.iter->range.start));
    if (comment().end <= in.range.start) return own_line() ? dangling() : Decision::none();
    if (comment().end <= c.iter->range.start) return end_of_line() ? dangling() : Decision::none();
    uint32_t last_end = c.iter->range.end;
    // Each "if" clause adds two zones. An end-of-line comment after the "if" dangles, and so does
    // an own-line comment between the previous part's end and the "if". last_end moves on to each
    // condition's end.
    for (const Expr* condition : c.ifs) {
      SimpleToken if_token = first_skipping_rparens(source, span(last_end, condition->range.start));
      if (end_of_line() && comment().start >= if_token.range.start && comment().end <= condition->range.start) {
        return dangling();
      }
      if (own_line() && comment().start >= last_end && comment().end <= if_token.range.start) return dangling();
      last_end = condition->range.end;
    }
    return Decision::none();
  }

  Decision decide() const;
};

// Evaluates b only when a has not decided, so rules chained with it keep their priority order and
// later rules do no token scans needlessly.
Decision first_of(Decision a, auto&& b) { return a.decided() ? a : b(); }

// Each case either decides or returns none, which leaves the comment to the default rule.
Decision Rule::decide() const {
  const ByteRange c = comment();
  switch (n.enclosing.kind) {
    case NodeKind::Module: {
      const auto* module = enclosing<Module>();
      // A comment with no neighbours in the module trails the last statement. It leads the module
      // only when the module has no statements.
      if (!n.preceding && !n.following) {
        if (!module->body.empty()) return Decision::trailing(ref(module->body.back()));
        return Decision::leading(n.enclosing);
      }
      if (own_line() && n.preceding && n.following &&
          (n.following.kind == NodeKind::FunctionDef || n.following.kind == NodeKind::ClassDef)) {
        // An own-line comment before a def or class leads it only if no empty line separates the
        // two. For "x = 1\n# c\n\ndef f()" there is an empty line, so the comment trails x = 1
        // instead.
        if (empty_line_count(source, span(c.end, n.following.range().start)) == 0) return Decision::leading(n.following);
        return Decision::trailing(n.preceding);
      }
      return Decision::none();
    }
    case NodeKind::FunctionDef:
      // An own-line comment between the last decorator and the parameters or type parameters
      // dangles on the function.
      if (own_line() && n.preceding.kind == NodeKind::Decorator &&
          (n.following.kind == NodeKind::Parameters || n.following.kind == NodeKind::TypeParams)) {
        return Decision::dangling(n.enclosing);
      }
      return Decision::none();
    case NodeKind::ClassDef: {
      const auto* cls = enclosing<ClassDef>();
      // For a class, the same rule as for a function: an own-line comment after the last
      // decorator's end and before the name dangles on the class.
      if (own_line() && c.start < cls->name.range.start && !cls->decorator_list.empty() &&
          cls->decorator_list.back().range.end <= c.start) {
        return Decision::dangling(n.enclosing);
      }
      return Decision::none();
    }
    case NodeKind::Return:
      return implicit_concatenation();
    case NodeKind::TypeAlias:
      // For these statements the string rule applies only when the comment follows the assigned or
      // returned value.
      return n.preceding == ref(enclosing<TypeAlias>()->value) ? implicit_concatenation() : Decision::none();
    case NodeKind::Assign:
      return n.preceding == ref(enclosing<Assign>()->value) ? implicit_concatenation() : Decision::none();
    case NodeKind::AugAssign:
      return n.preceding == ref(enclosing<AugAssign>()->value) ? implicit_concatenation() : Decision::none();
    case NodeKind::AnnAssign: {
      const Expr* value = enclosing<AnnAssign>()->value;
      // An annotated assignment may have no value, so the null check comes before the comparison.
      return value != nullptr && n.preceding == ref(value) ? implicit_concatenation() : Decision::none();
    }
    case NodeKind::With: {
      const auto* with = enclosing<With>();
      // An end-of-line comment between "with" and the first item, such as after an opening "(",
      // dangles on the statement.
      if (end_of_line() && !with->items.empty() && c.start > with->range.start &&
          c.start < with->items[0].range.start) {
        return Decision::dangling(n.enclosing);
      }
      return Decision::none();
    }
    case NodeKind::ImportFrom: {
      const auto* import = enclosing<ImportFrom>();
      if (end_of_line() && !import->names.empty() && c.start > import->range.start &&
          c.start < import->names[0].range.start) {
        return Decision::dangling(n.enclosing);
      }
      // The scan runs to the end of the source. A comment followed by "," after an alias becomes
      // that alias's dangling comment, so it stays before the comma.
      SimpleToken next = first_significant(source, span(c.start, static_cast<uint32_t>(source.size())));
      if (next.kind == K::Comma && n.preceding.kind == NodeKind::Alias) return Decision::dangling(n.preceding);
      return Decision::none();
    }
    case NodeKind::BoolOp:
    case NodeKind::Compare: {
      if (!n.preceding || !n.following) return Decision::none();
      // The ")" tokens closing the left operand are skipped to reach the operator. A comment that
      // ends before the operator trails the left operand; one after the operator goes to the
      // default rule.
      SimpleToken op = first_skipping_rparens(source, span(n.preceding.range().end, n.following.range().start),
                                              "Expected a token for the operator");
      return c.end <= op.range.start ? Decision::trailing(n.preceding) : Decision::none();
    }
    case NodeKind::NamedExpr: {
      if (!n.preceding || !n.following) return Decision::none();
      SimpleToken op = first_skipping_rparens(source, span(n.preceding.range().end, n.following.range().start));
      // Unlike BoolOp, a comment after ":=" is claimed as the named expression's dangling comment.
      return c.end <= op.range.start ? Decision::trailing(n.preceding) : Decision::dangling(n.enclosing);
    }
    case NodeKind::BinOp: {
      if (!n.preceding || !n.following) return Decision::none();
      const auto* bin = enclosing<BinOp>();
      SimpleToken op = first_skipping_rparens(source, span(bin->left->range.end, bin->right->range.start),
                                              "Expected a token for the operator");
      if (c.end <= op.range.start) return Decision::trailing(ref(bin->left));
      // An end-of-line comment after the operator dangles only when the operator stands on a line
      // of its own, with line breaks both before and after it, as in "a\n+  # c\nb".
      if (end_of_line() && has_line_break(source, span(bin->left->range.end, op.range.start)) &&
          has_line_break(source, span(op.range.start, bin->right->range.start))) {
        return Decision::dangling(n.enclosing);
      }
      return Decision::none();
    }
    case NodeKind::UnaryOp: {
      // Only the operand's own "(" can follow the operator.
      const auto* unary = enclosing<UnaryOp>();
      // Index 0 is the operator itself, so index 1 is the token after it. For "-  # c\n(x)" that
      // token is "(", and a comment ending before it dangles on the unary node.
      SimpleToken paren = significant_token(source, span(unary->range.start, unary->operand->range.start), 1);
      const uint32_t limit = paren && paren.kind == K::LParen ? paren.range.start : unary->operand->range.start;
      return end_of_line() && c.end <= limit ? Decision::dangling(n.enclosing) : Decision::none();
    }
    case NodeKind::Await: {
      // As for a unary operator: an end-of-line comment between "await" and the "(" of a
      // value written in parentheses stays with the keyword; inside them it leads the value.
      const auto* await = enclosing<Await>();
      // Only a value written in parentheses can have an end-of-line comment between "await" and
      // "(".
      if (!end_of_line() || !is_parenthesized_range(ranges.parenthesized, await->value->range)) return Decision::none();
      SimpleToken paren = significant_token(source, span(await->range.start, await->value->range.start), 1);
      if (!paren || paren.kind != K::LParen) return Decision::none();
      return c.end <= paren.range.start ? Decision::dangling(n.enclosing) : Decision::none();
    }
    case NodeKind::Lambda: {
      const auto* lambda = enclosing<Lambda>();
      // A comment before the parameters leads them if it is on its own line, and dangles on the
      // lambda otherwise.
      if (lambda->parameters != nullptr) {
        ByteRange params = lambda->parameters->range;
        if (c.start < params.start) {
          return own_line() ? Decision::leading(NodeRef{NodeKind::Parameters, lambda->parameters})
                            : Decision::dangling(n.enclosing);
        }
        if (c.start >= params.end && c.start < lambda->body->range.start) {
          // Between the parameters and the body, a "(" in the gap puts the comment inside the
          // body's parentheses, where the default rule applies. Without one, the comment stands
          // around the ":" and dangles.
          return meets(params.end, c.start, K::LParen) ? Decision::none() : Decision::dangling(n.enclosing);
        }
        return Decision::none();
      }
      // With no parameters, the same "(" test runs from the start of the lambda.
      if (c.start < lambda->body->range.start) {
        return meets(lambda->range.start, c.start, K::LParen) ? Decision::none() : Decision::dangling(n.enclosing);
      }
      return Decision::none();
    }
    case NodeKind::IfExp: {
      if (!end_of_line()) return Decision::none();
      const auto* e = enclosing<IfExp>();
      // The ")" tokens of a parenthesized body or test are skipped to find the "if" and "else"
      // keywords. A comment strictly after a keyword and before its operand leads that operand.
      SimpleToken if_token = first_skipping_rparens(source, span(e->body->range.end, e->test->range.start));
      if (c.start > if_token.range.start && c.start < e->test->range.start) return Decision::leading(ref(e->test));
      SimpleToken else_token = first_skipping_rparens(source, span(e->test->range.end, e->orelse->range.start));
      if (c.start > else_token.range.start && c.start < e->orelse->range.start) {
        return Decision::leading(ref(e->orelse));
      }
      return Decision::none();
    }
    case NodeKind::Dict:
      // The order of rules differs for the two kinds. A dict tries the bracket rule before the
      // key-value rule, while a dict comprehension tries the key-value rule first.
      return first_of(dict_unpacking(), [&] { return first_of(bracketed(), [&] { return key_value(); }); });
    case NodeKind::DictComp:
      return first_of(dict_unpacking(), [&] { return first_of(key_value(), [&] { return bracketed(); }); });
    case NodeKind::Set:
    case NodeKind::ListComp:
    case NodeKind::SetComp:
    case NodeKind::List:
    case NodeKind::PatternArguments:
    case NodeKind::Arguments:
    case NodeKind::TypeParams:
      return bracketed();
    case NodeKind::Generator:
      // An unparenthesized generator or tuple has no opening bracket, so the bracket rule is not
      // applied.
      return enclosing<Generator>()->parenthesized ? bracketed() : Decision::none();
    case NodeKind::Tuple:
      return enclosing<Tuple>()->parenthesized ? bracketed() : Decision::none();
    case NodeKind::Call:
      // A comment between the called expression and its argument list.
      if (n.preceding && n.following && c.start >= n.preceding.range().end && c.end <= n.following.range().start) {
        if (own_line()) return Decision::dangling(n.enclosing);
        // As before a subscript's "[": an end-of-line comment before the "(" is the
        // argument list's, written after the "(". Not with a comment after it, on a line
        // of its own, which stays between the function and "(" (the call rule above) and
        // ends the line before the "(" anyway.
        if (n.following.kind == NodeKind::Arguments && !range_has_token(source, span(c.end, n.following.range().start), K::Comment)) {
          return Decision::dangling(n.following);
        }
      }
      return Decision::none();
    // A string literal inside an f-string or t-string part hands its comment to that part as a
    // dangling comment.
    case NodeKind::StringLiteral:
      if (n.parent.kind == NodeKind::FStringPart || n.parent.kind == NodeKind::TStringPart) {
        return Decision::dangling(n.parent);
      }
      return Decision::none();
    case NodeKind::Attribute: {
      const auto* attribute = enclosing<python_parser::Attribute>();
      // With no preceding child, the comment comes before the value and leads it.
      if (!n.preceding) return Decision::leading(ref(attribute->value));
      TriviaTokenizer tokens = TriviaTokenizer::starting_at(attribute->value->range.end, source);
      SimpleToken last_rparen;
      // Collects the run of ")" tokens right after the value, which close the value's parentheses.
      // A comment before the last of them is inside those parentheses and trails the value.
      for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
        if (is_trivia(t.kind)) continue;
        if (t.kind != K::RParen) break;
        last_rparen = t;
      }
      if (last_rparen && c.start < last_rparen.range.start) return Decision::trailing(ref(attribute->value));
      if (end_of_line()) {
        SimpleToken dot = first_skipping_rparens(source, span(attribute->value->range.end, attribute->attr.range.start));
        if (c.end <= dot.range.start) return Decision::trailing(ref(attribute->value));
      }
      // Whatever is left, such as comments after the "." or own-line ones before it, dangles on
      // the attribute.
      return Decision::dangling(n.enclosing);
    }
    case NodeKind::Subscript: {
      const auto* subscript = enclosing<Subscript>();
      // Before the value (inside its parentheses) or between the value and "[", the
      // comment belongs to neither the brackets nor the slice.
      if (!n.preceding) return Decision::none();
      TriviaTokenizer tokens(source, span(subscript->value->range.end, c.start));
      bool bracket = false, after_bracket = false;
      for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
        if (is_trivia(t.kind)) continue;
        // after_bracket is set on the iteration after the "[" is seen, so it records whether any
        // significant token follows the "[". For "x[  # c" it stays false; for "x[a,  # c" it
        // becomes true.
        after_bracket = after_bracket || bracket;
        if (t.kind == K::LBracket) bracket = true;
      }
      // An end-of-line comment before the "[" prints after it whenever the brackets
      // break (and a slice's lower part breaks them for any comment pending): it is
      // placed there, where the next run finds it.
      if (!bracket) return end_of_line() ? Decision::dangling(n.enclosing) : Decision::none();
      if (const auto* s = as<Slice>(subscript->slice)) return slice(*s);
      // Only an end-of-line comment right after the "[" dangles; comments after any slice token go
      // to the default rule.
      if (!end_of_line() || after_bracket) return Decision::none();
      return Decision::dangling(n.enclosing);
    }
    case NodeKind::Starred:
      // A comment after the "*" leads the starred node, unless a "(" opened between the star and
      // the comment, which places the comment inside the value's parentheses.
      if (n.following && !meets(n.enclosing.range().start, c.start, K::LParen)) return Decision::leading(n.enclosing);
      return Decision::none();
    case NodeKind::TypeVar: {
      // A comment after the "=" leads the default, where it stays, as it does without a
      // bound before the "=": the default rule would have it trail the bound.
      const auto* param = enclosing<TypeVar>();
      // Both a bound and a default are needed for this rule to apply.
      if (param->bound == nullptr || param->default_value == nullptr) return Decision::none();
      if (c.start >= param->bound->range.end && c.end <= param->default_value->range.start &&
          meets(param->bound->range.end, c.start, K::Equals)) {
        return Decision::leading(ref(param->default_value));
      }
      return Decision::none();
    }
    case NodeKind::TypeVarTuple:
    case NodeKind::ParamSpec: {
      // As after the "*" of a starred argument: a comment between "*" or "**" and the
      // name (not a node of its own) leads the whole type parameter.
      const Identifier& name = n.enclosing.kind == NodeKind::TypeVarTuple ? enclosing<TypeVarTuple>()->name
                                                                          : enclosing<ParamSpec>()->name;
      // The comment ends before the name, so it lies between the star token and the name.
      if (c.end <= name.range.start) return Decision::leading(n.enclosing);
      return Decision::none();
    }
    case NodeKind::Slice:
      return slice(*enclosing<Slice>());
    case NodeKind::InterpolationElement:
      // With a format spec, an own-line comment between two children trails the earlier child.
      // Every other case falls back to the bracket rule for the "{".
      if (own_line() && n.preceding && n.following && enclosing<InterpolationElement>()->format_spec != nullptr) {
        return Decision::trailing(n.preceding);
      }
      return bracketed();
    case NodeKind::MatchSequence:
      // A sequence pattern without brackets has no opening bracket for the bracket rule to count.
      if (sequence_pattern_brackets(*enclosing<MatchSequence>(), source) == SequencePatternKind::None) {
        return Decision::none();
      }
      return bracketed();
    case NodeKind::MatchMapping: {
      Decision d = bracketed();
      if (d.decided()) return d;
      const auto* mapping = enclosing<MatchMapping>();
      // Without a rest entry, only the bracket rule could apply here.
      if (mapping->rest == nullptr) return Decision::none();
      // An own-line comment right before "**" belongs with the rest entry, where the writer
      // puts a comment that stood between "**" and the name; left to the default rule it
      // would trail the last value, inside that value's parentheses if it has any.
      if (own_line() && first_significant(source, span(c.end, mapping->range.end)).kind == K::DoubleStar) {
        return Decision::dangling(n.enclosing);
      }
      if (n.following) return Decision::none();
      // The comment is past the rest name and no child follows it, so it dangles on the mapping.
      // Before the rest name, it dangles only when "**" lies between the previous child and the
      // comment.
      if (c.start >= mapping->rest->range.end) return Decision::dangling(n.enclosing);
      uint32_t from = n.preceding ? n.preceding.range().end : mapping->range.start;
      return meets(from, c.start, K::DoubleStar) ? Decision::dangling(n.enclosing) : Decision::none();
    }
    case NodeKind::MatchClass: {
      const auto* cls = enclosing<MatchClass>();
      // A comment between the class name and its argument list dangles on the class pattern.
      if (c.start >= cls->cls->range.end && c.end <= cls->arguments.range.start) return Decision::dangling(n.enclosing);
      return Decision::none();
    }
    case NodeKind::MatchStar:
      // Every comment inside a star pattern dangles on it.
      return Decision::dangling(n.enclosing);
    case NodeKind::MatchAs: {
      if (!n.preceding) return Decision::none();
      SimpleToken as_token =
          first_skipping_rparens(source, span(n.preceding.range().end, static_cast<uint32_t>(source.size())));
      // If the next token after the pattern is not "as", this rule makes no decision.
      if (as_token.kind != K::As) return Decision::none();
      return c.end <= as_token.range.start ? Decision::trailing(n.preceding) : Decision::dangling(n.enclosing);
    }
    case NodeKind::PatternKeyword:
      // A comment inside parentheses opened within the keyword is left to the default rule; any
      // other comment leads the keyword.
      return meets(n.enclosing.range().start, c.start, K::LParen) ? Decision::none() : Decision::leading(n.enclosing);
    case NodeKind::Comprehension:
      return comprehension(*enclosing<Comprehension>());
    case NodeKind::Parameters: {
      const auto* parameters = enclosing<Parameters>();
      // The star rule runs before the separator rule. The bracket rule applies only when the list
      // text starts with "(", since lambda parameters have no brackets.
      Decision d = first_of(star_parameter(*parameters), [&] { return parameter_separators(*parameters); });
      if (d.decided()) return d;
      if (source.substr(n.enclosing.range().start).starts_with('(')) return bracketed();
      return Decision::none();
    }
    case NodeKind::Parameter: {
      const auto* parameter = enclosing<Parameter>();
      if (parameter->annotation != nullptr) {
        SimpleToken colon =
            first_significant(source, span(parameter->name.range.end, static_cast<uint32_t>(source.size())));
        // The first significant token after an annotated parameter's name must be ":". A comment
        // before the colon leads the parameter; after it, the comment is left to the default rule.
        if (!colon) internal_failure("A annotated parameter should have a colon following its name when it is valid syntax.");
        if (colon.kind != K::Colon) internal_failure("A annotated parameter should be followed by a colon");
        return c.start < colon.range.start ? Decision::leading(n.enclosing) : Decision::none();
      }
      if (c.start < parameter->name.range.start) {
        // A comment before the name of the parameter that opens the Parameters node leads the
        // whole list instead of the parameter.
        if (n.parent.kind == NodeKind::Parameters && n.parent.range().start == parameter->range.start) {
          return Decision::leading(n.parent);
        }
        return Decision::leading(n.enclosing);
      }
      return Decision::none();
    }
    case NodeKind::Keyword: {
      const auto* keyword = enclosing<Keyword>();
      // A keyword with no name, **kwargs, is scanned from its own start. A "(" before the comment
      // puts the comment inside the value's parentheses.
      uint32_t from = keyword->arg != nullptr ? keyword->arg->range.end : keyword->range.start;
      return meets(from, c.start, K::LParen) ? Decision::none() : Decision::leading(n.enclosing);
    }
    case NodeKind::Alias: {
      const auto* alias = enclosing<Alias>();
      if (alias->asname == nullptr) return Decision::none();
      SimpleToken as_token = first_significant(source, span(alias->name.range.end, static_cast<uint32_t>(source.size())));
      if (as_token.kind != K::As) return Decision::none();
      // A comment before "as" trails the imported name, and one after it leads the asname; both
      // are Identifier references, not Alias nodes.
      if (c.start < as_token.range.start) return Decision::trailing(NodeRef{NodeKind::Identifier, &alias->name});
      return Decision::leading(NodeRef{NodeKind::Identifier, alias->asname});
    }
    case NodeKind::WithItem: {
      if (!n.preceding || !n.following) return Decision::none();
      SimpleToken as_token = first_skipping_rparens(source, span(n.preceding.range().end, n.following.range().start));
      // A comment before "as" trails the context expression. After "as", an end-of-line comment
      // dangles on the item and an own-line one leads the target.
      if (c.end <= as_token.range.start) return Decision::trailing(n.preceding);
      return end_of_line() ? Decision::dangling(n.enclosing) : Decision::leading(n.following);
    }
    case NodeKind::FStringPart:
    case NodeKind::TStringPart:
      // Every comment inside an f-string or t-string part dangles on it.
      return Decision::dangling(n.enclosing);
    default:
      return Decision::none();
  }
}

SimpleToken required(SimpleToken t) {
  // The message fits find_parameter_separators, which is the only caller of this function.
  if (!t) internal_failure("The function definition can't end here");
  return t;
}

}  // namespace

PlacementDecision place_by_enclosing_kind(const CommentNeighbours& comment, std::string_view source,
                                          const CommentRanges& ranges) {
  return Rule{comment, source, ranges}.decide();
}

ParameterSeparators find_parameter_separators(std::string_view source, const Parameters& parameters) {
  ParameterSeparators out;
  const uint32_t list_end = parameters.range.end;
  if (!parameters.posonlyargs.empty()) {
    uint32_t last_end = parameters.posonlyargs.back().range.end;
    ByteRange scan{last_end, list_end};
    // Index 0 after the last positional-only parameter must be its ",", and index 1 is the "/".
    // For "def f(a, /, b)" they are "," and "/". following_start is filled in further down.
    required(significant_token(source, scan, 0));
    SimpleToken slash = required(significant_token(source, scan, 1));
    out.slash = ParameterSeparator{last_end, slash.range, 0};
  }
  // A bare "*" exists only when keyword-only parameters follow and there is no *args.
  if (parameters.vararg == nullptr && !parameters.kwonlyargs.empty()) {
    uint32_t start = 0;
    SimpleToken star;
    if (!parameters.args.empty() || out.slash) {
      // After a regular parameter or the "/", index 0 is the "," and index 1 is the "*".
      start = !parameters.args.empty() ? parameters.args.back().range.end : out.slash->token.end;
      star = required(significant_token(source, ByteRange{start, list_end}, 1));
    } else {
      start = parameters.range.start;
      star = required(significant_token(source, ByteRange{start, list_end}, 0));
      // At the start of the list, a def's "(" comes before the "*" ("def f(*, a)"), while a lambda
      // starts with the "*" directly ("lambda *, a").
      if (star.kind == K::LParen) star = required(significant_token(source, ByteRange{start, list_end}, 1));
    }
    out.star = ParameterSeparator{start, star.range, parameters.kwonlyargs[0].range.start};
  }
  if (out.slash) {
    // The "/" is followed by the first of: a regular parameter, *args, the bare "*", or **kwargs.
    // With none of these, following_start is the list end, so is_after covers everything up to the
    // end of the list.
    uint32_t following = list_end;
    if (!parameters.args.empty()) {
      following = parameters.args[0].range.start;
    } else if (parameters.vararg != nullptr) {
      following = parameters.vararg->range.start;
    } else if (out.star) {
      following = out.star->token.start;
    } else if (parameters.kwarg != nullptr) {
      following = parameters.kwarg->range.start;
    }
    out.slash->following_start = following;
  }
  return out;
}

Result<SliceColons, fexo_formatter::LayoutError> find_slice_colons(std::string_view source, const Slice& slice) {
  // Skips the ")" tokens that close a parenthesized lower or upper bound and returns the first
  // other significant token, or none at the end of the slice. For "x[(a):b]" the scan from a's end
  // passes ")" and returns ":".
  auto next_token = [&](uint32_t from) {
    TriviaTokenizer tokens(source, ByteRange{from, slice.range.end});
    bool leading = true;
    for (SimpleToken t = tokens.next_token(); t; t = tokens.next_token()) {
      if (is_trivia(t.kind)) continue;
      if (leading && t.kind == K::RParen) continue;
      leading = false;
      return t;
    }
    return SimpleToken::none();
  };
  SimpleToken first = next_token(slice.lower != nullptr ? slice.lower->range.end : slice.range.start);
  if (!first) return unexpected(fexo_formatter::LayoutError::syntax_error("Didn't find any token for slice first colon"));
  if (first.kind != K::Colon) return unexpected(fexo_formatter::LayoutError::syntax_error("Slice first colon token was not a colon"));
  SliceColons out{first.range, std::nullopt};
  // The second search starts after the upper bound, or right after the first colon when there is
  // no upper bound. Running out of tokens means there is no step colon, but any other token is a
  // syntax error.
  SimpleToken second = next_token(slice.upper != nullptr ? slice.upper->range.end : first.range.end);
  if (second) {
    if (second.kind != K::Colon) {
      return unexpected(fexo_formatter::LayoutError::syntax_error("Expected a colon for the second colon token"));
    }
    out.second = second.range;
  }
  return out;
}

SequencePatternKind sequence_pattern_brackets(const MatchSequence& pattern, std::string_view source) {
  const uint32_t start = pattern.range.start;
  const Pattern* first = pattern.patterns.empty() ? nullptr : pattern.patterns[0];
  uint32_t head_end = first != nullptr ? first->range.start : pattern.range.end;
  // head is the text before the first subpattern, or the whole pattern when there are no
  // subpatterns. It is empty when the first subpattern starts the pattern, as in "case a, b:".
  std::string_view head = source.substr(start, head_end - start);
  if (head.empty()) return SequencePatternKind::None;
  if (head[0] == '[') {
    if (first != nullptr) {
      std::string_view through_first = source.substr(start, first->range.end - start);
      if (!through_first.empty() && through_first.back() == ',') return SequencePatternKind::None;
    }
    return SequencePatternKind::List;
  }
  if (head[0] == '(') {
    if (first == nullptr) return SequencePatternKind::Tuple;
    // Counts the "(" tokens before the first subpattern and the ")" tokens after it, up to the
    // first ",". For "case (a, b):" the counts are 1 and 0, giving Tuple. For "case (a), b:" they
    // are 1 and 1, so the parentheses belong to a alone and the result is None.
    int opening = 0, closing = 0;
    TriviaTokenizer before(source, ByteRange{start, first->range.start});
    for (SimpleToken t = before.next_token(); t; t = before.next_token()) opening += t.kind == K::LParen;
    TriviaTokenizer after = TriviaTokenizer::starting_at(first->range.end, source);
    for (SimpleToken t = after.next_token(); t && t.kind != K::Comma; t = after.next_token()) closing += t.kind == K::RParen;
    return opening > closing ? SequencePatternKind::Tuple : SequencePatternKind::None;
  }
  return SequencePatternKind::None;
}

}  // namespace nuvra::fexo_python
