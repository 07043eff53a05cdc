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

ParseResult<void> check_variable_definition(const ThinList<TemplateElement>& elements,
                                            const std::vector<std::string>& used_keys,
                                            std::vector<std::string>& scope, const ParserContext& ctx,
                                            uint32_t depth) {
  auto taken = [&](const std::string& key, size_t scope_size) {
    return std::binary_search(used_keys.begin(), used_keys.end(), key) ||
           std::find(scope.begin(), scope.begin() + static_cast<std::ptrdiff_t>(scope_size), key) !=
               scope.begin() + static_cast<std::ptrdiff_t>(scope_size);
  };
  for (const TemplateElement& e : elements) {
    if (e.kind != TemplateElement::Kind::Node) continue;
    const Node& n = e.node();
    // Only error messages name the tag; most nodes introduce nothing.
    auto where = [&] { return "tag '<" + n.start_tag().name.content + ">'"; };
    std::unordered_set<std::string> defined;
    size_t outer_size = scope.size();
    for (const Token& t : n.introduced_variables()) {
      std::string key = unicode::nfkc(t.content);
      if (!defined.insert(key).second)
        return unexpected(ctx.error_at_token(t, "Cannot define variable '" + t.content + "' more than once in " +
                                                    where() + ". Use a distinct name for each binding."));
      if (taken(key, outer_size)) return unexpected(ctx.error_at_token(t, shadowing_message(t.content, where())));
    }
    for (const Token& t : n.introduced_variables()) scope.push_back(unicode::nfkc(t.content));
    bool loop = has_loop_on_element(n);
    for (const HtmlAttr& a : n.start_tag().attrs) {
      const auto* fragment = fragment_scope(ctx, a);
      if (!fragment) continue;
      size_t attr_scope = loop ? scope.size() : outer_size;
      for (const Token& f : *fragment)
        if (taken(unicode::nfkc(f.content), attr_scope))
          return unexpected(ctx.error_at_token(f, shadowing_message(f.content, "nested template attribute")));
    }
    if (n.kind == Node::Kind::WithBody && depth < kMaxTemplateDepth)
      NUVRA_TRY_VOID(check_variable_definition(n.with_body().body->elements, used_keys, scope, ctx, depth + 1));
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

// The used variables of a node that introduces names: those of its body and attributes less
// the introduced ones, except for the attributes its loop reads outside its scope.
std::vector<Token> scoped_used_variables(Node& n, uint32_t depth) {
  IntroducedKeys keys(n.introduced_variables());
  std::vector<Token> list;
  if (n.kind == Node::Kind::WithBody && depth < kMaxTemplateDepth)
    list = without_introduced(propagate_used_variables(*n.with_body().body, depth + 1), keys);
  bool loop = has_loop_on_element(n);
  for (const HtmlAttr& a : n.start_tag().attrs) {
    if (reads_outer_scope(n, loop, a)) {
      list.insert(list.end(), a.used_variables.begin(), a.used_variables.end());
    } else {
      for (const Token& t : a.used_variables)
        if (!keys.contains(t.content)) list.push_back(t);
    }
  }
  return list;
}
}  // namespace

std::vector<Token> propagate_used_variables(Template& container, uint32_t depth) {
  std::vector<Token> result;
  for (TemplateElement& e : container.elements) {
    if (e.kind == TemplateElement::Kind::Expr) {
      result.insert(result.end(), e.expr().used_variables.begin(), e.expr().used_variables.end());
      continue;
    }
    if (e.kind != TemplateElement::Kind::Node) continue;
    Node& n = e.node();
    std::vector<Token> list;
    if (!n.introduced_variables().empty()) {
      list = scoped_used_variables(n, depth);
    } else {
      if (n.kind == Node::Kind::WithBody && depth < kMaxTemplateDepth)
        list = propagate_used_variables(*n.with_body().body, depth + 1);
      for (const HtmlAttr& a : n.start_tag().attrs)
        list.insert(list.end(), a.used_variables.begin(), a.used_variables.end());
    }
    result.insert(result.end(), list.begin(), list.end());
    if (n.kind == Node::Kind::WithBody)
      n.with_body().used_variables = std::move(list);
    else
      n.self_closing().used_variables = std::move(list);
  }
  container.used_variables = result;
  return result;
}

}  // namespace nuvra::template_parser
