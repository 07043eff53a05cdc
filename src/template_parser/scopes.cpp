// Variable bookkeeping: filtering introduced names out of used-variable lists, the names
// introduced inside fragment values, and the redefinition/shadowing check. Names compare
// by their NFKC form.
#include <algorithm>
#include <unordered_set>

#include "template_parser/parser_internal.h"
#include "util/ascii.h"
#include "util/unicode.h"

namespace nuvra::template_parser {

namespace {

bool has_loop_on_element(const Node& n) {
  if (n.introduced_variables().empty()) return false;
  const TokenText& name = n.start_tag().name.content;
  if (name == "n-for" || name == "n-fill") return false;
  for (const HtmlAttr& a : n.start_tag().attrs)
    if (a.key.content == "n-for") return true;
  return false;
}

bool is_control_flow_key(std::string_view key) {
  return key == "n-if" || key == "n-elif" || key == "n-else" || key == "n-for" || key == "n-empty";
}

const std::vector<Token>* fragment_scope(const ParserContext& ctx, const HtmlAttr& a) {
  auto it = ctx.shared->fragment_scopes.find({a.token.start_index, a.token.end_index});
  return it == ctx.shared->fragment_scopes.end() ? nullptr : &it->second;
}

std::string shadowing_message(const TokenText& name, std::string_view where) {
  return "Cannot define variable '" + name + "' in " + std::string(where) +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

}  // namespace

namespace {
// The NFKC forms of one node's introduced names, made once and asked by its body and each of
// its attributes. ASCII is its own NFKC form, so ASCII names are compared as written, and a
// few names are scanned rather than hashed.
class IntroducedKeys {
 public:
  explicit IntroducedKeys(std::span<const Token> introduced) {
    keys_.reserve(introduced.size());
    for (const Token& t : introduced) keys_.push_back(unicode::nfkc(t.content));
    if (keys_.size() > kScanned)
      for (const std::string& k : keys_) hashed_.insert(k);
  }
  bool contains(std::string_view name) const {
    if (!ascii::is_ascii(name)) return has(unicode::nfkc(name));
    return has(name);
  }

 private:
  static constexpr size_t kScanned = 8;
  bool has(std::string_view key) const {
    if (keys_.size() > kScanned) return hashed_.count(key) != 0;
    for (const std::string& k : keys_)
      if (k == key) return true;
    return false;
  }
  std::vector<std::string> keys_;
  std::unordered_set<std::string_view> hashed_;  // views of keys_, for many names
};

// `used` less the names the node introduces, in order.
std::vector<Token> without_introduced(std::vector<Token> used, const IntroducedKeys& keys) {
  std::vector<Token> kept;
  kept.reserve(used.size());
  for (Token& t : used)
    if (!keys.contains(t.content)) kept.push_back(std::move(t));
  return kept;
}
}  // namespace

std::vector<Token> collect_introduced_variables(const ThinList<TemplateElement>& elements, const ParserContext& ctx) {
  std::vector<Token> out;
  // Explicit stack of element lists, so deep bodies do not recurse natively.
  std::vector<std::pair<const ThinList<TemplateElement>*, size_t>> pending = {{&elements, 0}};
  while (!pending.empty()) {
    auto& [list, index] = pending.back();
    if (index == list->size()) {
      pending.pop_back();
      continue;
    }
    const TemplateElement& e = (*list)[index++];
    if (e.kind != TemplateElement::Kind::Node) continue;
    const Node& n = e.node();
    out.insert(out.end(), n.introduced_variables().begin(), n.introduced_variables().end());
    for (const HtmlAttr& a : n.start_tag().attrs)
      if (const auto* scope = fragment_scope(ctx, a)) out.insert(out.end(), scope->begin(), scope->end());
    if (n.kind == Node::Kind::WithBody) pending.emplace_back(&n.with_body().body->elements, 0);
  }
  return out;
}

namespace {
// Whether `key` is taken: a used variable of the template, or among the first `scope_size`
// names of the scope.
bool is_taken(const std::string& key, const std::vector<std::string>& used_keys, const std::vector<std::string>& scope,
              size_t scope_size) {
  return std::binary_search(used_keys.begin(), used_keys.end(), key) ||
         std::find(scope.begin(), scope.begin() + static_cast<std::ptrdiff_t>(scope_size), key) !=
             scope.begin() + static_cast<std::ptrdiff_t>(scope_size);
}

// The checks of one node: its introduced names against each other and the scope, which
// they then join, and the names its fragment attributes introduce.
ParseResult<void> check_node_definitions(const Node& n, const std::vector<std::string>& used_keys,
                                         std::vector<std::string>& scope, const ParserContext& ctx) {
  // Only error messages name the tag; most nodes introduce nothing.
  auto where = [&] { return "tag '<" + n.start_tag().name.content + ">'"; };
  std::unordered_set<std::string> defined;
  size_t outer_size = scope.size();
  for (const Token& t : n.introduced_variables()) {
    std::string key = unicode::nfkc(t.content);
    if (!defined.insert(key).second)
      return unexpected(ctx.error_at_token(t, "Cannot define variable '" + t.content + "' more than once in " +
                                                  where() + ". Use a distinct name for each binding."));
    if (is_taken(key, used_keys, scope, outer_size))
      return unexpected(ctx.error_at_token(t, shadowing_message(t.content, where())));
  }
  for (const Token& t : n.introduced_variables()) scope.push_back(unicode::nfkc(t.content));
  bool loop = has_loop_on_element(n);
  for (const HtmlAttr& a : n.start_tag().attrs) {
    const auto* fragment = fragment_scope(ctx, a);
    if (!fragment) continue;
    size_t attr_scope = loop ? scope.size() : outer_size;
    for (const Token& f : *fragment)
      if (is_taken(unicode::nfkc(f.content), used_keys, scope, attr_scope))
        return unexpected(ctx.error_at_token(f, shadowing_message(f.content, "nested template attribute")));
  }
  return {};
}
}  // namespace

ParseResult<void> check_variable_definition(const ThinList<TemplateElement>& elements,
                                            const std::vector<std::string>& used_keys,
                                            std::vector<std::string>& scope, const ParserContext& ctx) {
  // Explicit stack of element lists, so deep bodies do not recurse natively; each level
  // keeps the scope size to return to once the body below it is done.
  struct Level {
    const ThinList<TemplateElement>* elements;
    size_t next;
    size_t outer_size;
  };
  std::vector<Level> levels = {{&elements, 0, 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.elements->size()) {
      levels.pop_back();
      if (!levels.empty()) scope.resize(levels.back().outer_size);
      continue;
    }
    const TemplateElement& e = (*level.elements)[level.next++];
    if (e.kind != TemplateElement::Kind::Node) continue;
    const Node& n = e.node();
    size_t outer_size = scope.size();
    NUVRA_TRY_VOID(check_node_definitions(n, used_keys, scope, ctx));
    if (n.kind == Node::Kind::WithBody && levels.size() - 1 < kMaxTemplateDepth) {
      level.outer_size = outer_size;
      levels.push_back({&n.with_body().body->elements, 0, 0});
      continue;
    }
    scope.resize(outer_size);
  }
  return {};
}

namespace {
// A loop's clause is evaluated before the loop binds its names, so its reads come from
// outside ("x in x" reads the outer x): the `each` of an n-for tag, and the control-flow
// attributes of an element that loops.
bool reads_outer_scope(const Node& n, bool loop_on_element, const HtmlAttr& a) {
  if (loop_on_element) return is_control_flow_key(a.key.content);
  return n.start_tag().name.content == "n-for" && a.key.content == "each";
}

// A node's used variables from those of its body: less the names it introduces, except
// for the attributes its loop reads outside its scope; then its attributes'. Stored on
// the node and appended to `out`.
void finish_used_variables(Node& n, std::vector<Token> body_list, std::vector<Token>& out) {
  std::vector<Token> list;
  if (!n.introduced_variables().empty()) {
    IntroducedKeys keys(n.introduced_variables());
    list = without_introduced(std::move(body_list), keys);
    bool loop = has_loop_on_element(n);
    for (const HtmlAttr& a : n.start_tag().attrs) {
      if (reads_outer_scope(n, loop, a)) {
        list.insert(list.end(), a.used_variables.begin(), a.used_variables.end());
      } else {
        for (const Token& t : a.used_variables)
          if (!keys.contains(t.content)) list.push_back(t);
      }
    }
  } else {
    list = std::move(body_list);
    for (const HtmlAttr& a : n.start_tag().attrs) list.insert(list.end(), a.used_variables.begin(), a.used_variables.end());
  }
  out.insert(out.end(), list.begin(), list.end());
  if (n.kind == Node::Kind::WithBody)
    n.with_body().used_variables = std::move(list);
  else
    n.self_closing().used_variables = std::move(list);
}
}  // namespace

std::vector<Token> propagate_used_variables(Template& container) {
  // Explicit stack of bodies, so deep bodies do not recurse natively: each level gathers
  // its body's list, which the node holding the body finishes once the level is done.
  struct Level {
    Template* body;
    size_t next;
    std::vector<Token> result;
  };
  std::vector<Level> levels;
  levels.push_back({&container, 0, {}});
  for (;;) {
    Level& level = levels.back();
    if (level.next == level.body->elements.size()) {
      level.body->used_variables = level.result;
      std::vector<Token> result = std::move(level.result);
      levels.pop_back();
      if (levels.empty()) return result;
      Level& outer = levels.back();
      finish_used_variables(outer.body->elements[outer.next - 1].node(), std::move(result), outer.result);
      continue;
    }
    TemplateElement& e = level.body->elements[level.next++];
    if (e.kind == TemplateElement::Kind::Expr) {
      level.result.insert(level.result.end(), e.expr().used_variables.begin(), e.expr().used_variables.end());
      continue;
    }
    if (e.kind != TemplateElement::Kind::Node) continue;
    Node& n = e.node();
    if (n.kind == Node::Kind::WithBody && levels.size() - 1 < kMaxTemplateDepth) {
      levels.push_back({n.with_body().body.get(), 0, {}});
      continue;
    }
    finish_used_variables(n, {}, level.result);
  }
}

}  // namespace nuvra::template_parser
