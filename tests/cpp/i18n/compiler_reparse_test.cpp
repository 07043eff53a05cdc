// Property over the shared Fluent fixtures and the large real-world catalog: every message
// that compiles parses back from its compiled line to a pattern that renders like the
// authored one. Both sides are rendered by the run-time bundle with pass-through stand-ins
// for the compiled functions, so only the text structure is compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fluent/bundle.h"
#include "i18n/compiler/pattern_compiler.h"
#include "i18n/compiler/pattern_walk.h"

namespace nuvra::i18n {
namespace {

namespace fs = std::filesystem;
using fluent::FunctionArgs;
using fluent::Value;

// ../shared beside the checkout, as written or with links resolved.
fs::path shared_dir() {
  // Two parent_path steps from the normalized test data path give the checkout directory, and the
  // shared tree is looked for beside it.
  fs::path checkout = fs::path(NUVRA_TEST_DATA).lexically_normal().parent_path().parent_path();
  std::error_code ec;
  // When weakly_canonical fails, ec is set and the loop below tries the unresolved path twice,
  // which does no harm.
  fs::path resolved = fs::weakly_canonical(checkout, ec);
  // The lexical path is tried first and the resolved path second. A checkout reached through a
  // symlink can then still find a shared directory that sits beside the link's target.
  for (const fs::path& root : {checkout, ec ? checkout : resolved}) {
    if (fs::is_directory(root.parent_path() / "shared" / "fluent-syntax")) return root.parent_path() / "shared" / "fluent-syntax";
  }
  // An empty path means the tree was not found, and the test then skips, or fails under CI.
  return {};
}

bool under_ci() {
  const char* ci = std::getenv("CI");
  // CI counts as set only when it is non-empty and is neither "false" nor "0". For example,
  // CI=true or CI=1 turns a missing fixture tree into a failure instead of a skip.
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps CR bytes as they are, which the lone-CR check in check_catalog depends on.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Value pass_through(const void*, const FunctionArgs& args) {
  // With exactly one positional argument it returns that argument unchanged, so NUVRA_TEXT and
  // NUMBER calls render as their argument. Any other arity gives an error value, and does so on
  // both sides alike.
  return args.positional.size() == 1 ? args.positional[0] : Value::error();
}

// The exact key of a number equal to one of the exact values, else a key no variant has.
Value plural_stand_in(const void*, const FunctionArgs& args) {
  // A missing or non-number argument gives the same empty key as a number with no exact match.
  if (args.positional.size() != 1 || args.positional[0].kind != fluent::ValueKind::Number) return Value::string("");
  // The number is turned into canonical decimal text so it can be compared byte for byte with the
  // values in the exact list. If that conversion yields nothing, no pair can match.
  const std::optional<std::string> value = canonical_decimal_text(fluent::number_value_text(args.positional[0].number));
  for (const fluent::NamedValue& named : args.named) {
    if (named.name != "exact" || !value) continue;
    // The exact argument is a comma-separated list of value:key pairs. For example, with
    // "1:one,2:two" and the number 2, "1:one" does not match, the prefix through the comma is
    // dropped, and "2:two" returns "two".
    std::string_view pairs = named.value.text;
    while (!pairs.empty()) {
      // find gives npos when no comma is left, and clamping to the size makes the last pair the
      // whole remainder.
      const size_t comma = std::min(pairs.find(','), pairs.size());
      const std::string_view pair = pairs.substr(0, comma);
      const size_t colon = pair.find(':');
      if (pair.substr(0, colon) == *value) return Value::string(std::string(pair.substr(colon + 1)));
      // Clamping makes the step past the last pair empty the view, which ends the loop.
      pairs.remove_prefix(std::min(comma + 1, pairs.size()));
    }
  }
  return Value::string("");
}

fluent::Bundle stand_in_bundle(std::string source) {
  fluent::Bundle bundle("en", fluent::BundleOptions{false});
  bundle.add_function("NUVRA_TEXT", {pass_through, nullptr, nullptr});
  bundle.add_function("NUMBER", {pass_through, nullptr, nullptr});
  bundle.add_function("NUVRA_PLURAL", {plural_stand_in, nullptr, nullptr});
  bundle.add_resource(fluent::parse_owned(std::move(source)));
  return bundle;
}

// One type per variable name over the whole catalog: numeric where any use needs a number.
TextMap<std::string> infer_types(const fluent::Resource& resource) {
  TextMap<std::string> types;
  auto on_expression = [&](const fluent::Expression& e) {
    // A select on a variable with at least one number-literal key marks that variable as numeric.
    if (e.kind == fluent::ExpressionKind::Select && e.inner->kind == fluent::ExpressionKind::VariableReference) {
      bool numeric = false;
      for (const fluent::Variant& v : e.variants) numeric |= v.key_kind == fluent::VariantKeyKind::NumberLiteral;
      // Plain assignment overwrites an earlier "str", so one numeric use wins over any number of
      // text uses.
      if (numeric) types[std::string(e.inner->id.name.text)] = "int";
    }
    if (e.kind == fluent::ExpressionKind::FunctionReference) {
      for (const fluent::Expression& p : e.arguments.positional)
        if (p.kind == fluent::ExpressionKind::VariableReference) types[std::string(p.id.name.text)] = "int";
    }
    // try_emplace sets "str" only when the variable has no type yet. For example, { $n } followed
    // by NUMBER($n) ends up "int", and so does the reverse order.
    if (e.kind == fluent::ExpressionKind::VariableReference) types.try_emplace(std::string(e.id.name.text), "str");
    return true;
  };
  // Named arguments play no part in typing.
  auto on_named = [](const fluent::NamedArgument&) {};
  // Both messages and terms are walked, so a variable that is used only inside a term still gets a
  // type.
  for (const fluent::Entry& entry : resource.entries) {
    walk_pattern(entry.value, on_expression, on_named);
    for (const fluent::Attribute& attribute : entry.attributes) walk_pattern(attribute.value, on_expression, on_named);
  }
  return types;
}

// The number of outputs whose renderings were compared. The test checks it against floors, so a
// run that silently skips everything fails.
struct Checked {
  size_t compared = 0;
};

// Compiles every output and term of `source`, parses the compiled lines back and compares
// the renderings of every output whose whole reference closure compiled.
Checked check_catalog(const std::string& name, const std::string& source) {
  auto parsed = std::make_shared<ParsedCatalog>();
  // The resource is parsed from the copy owned by parsed, so its text spans stay tied to a string
  // that lives as long as the ParsedCatalog.
  parsed->source = std::make_shared<const std::string>(source);
  parsed->resource = fluent::parse(*parsed->source);
  CheckedCatalog catalog;
  catalog.path = name;
  catalog.package = "app";
  catalog.layer = "base";
  catalog.text = source;
  catalog.parsed = parsed;
  const std::vector<CheckedCatalog> catalogs{catalog};
  const fluent::Resource& resource = parsed->resource;

  struct Output {
    PublicOutput output;
    const fluent::Pattern* pattern;
  };
  std::vector<Output> outputs;
  // try_emplace keeps the first term when an id repeats.
  std::map<std::string, const fluent::Pattern*, std::less<>> terms;
  LocaleGraph graph{"en", {}, {}};
  std::set<std::string, std::less<>> seen;
  for (const fluent::Entry& entry : resource.entries) {
    const std::string id(entry.id.name.text);
    if (entry.kind == fluent::EntryKind::Term) terms.try_emplace(id, &entry.value);
    // Only the first message with a given id becomes outputs. The value and each attribute become
    // separate outputs, so a message with no value contributes only its attributes.
    if (entry.kind != fluent::EntryKind::Message || !seen.insert(id).second) continue;
    if (entry.has_value) outputs.push_back({{id, std::nullopt}, &entry.value});
    for (const fluent::Attribute& attribute : entry.attributes)
      outputs.push_back({{id, std::string(attribute.id.name.text)}, &attribute.value});
  }
  // Every output is registered in the graph at index 0 before anything compiles, so references
  // between messages can resolve.
  for (const Output& o : outputs) graph.outputs.emplace(o.output, 0);

  const TextMap<std::string> types = infer_types(resource);
  const TextMap<std::string> no_contract;
  std::string compiled_source;
  std::set<std::string, std::less<>> compiled;  // output names and "-term"
  for (const Output& o : outputs) {
    // Messages compile with the inferred types. One that fails is only left out, which also drops
    // it from the compiled set and from every comparison that reaches it.
    auto fragment = compile_message_outputs(*o.pattern, PatternContext{o.output, 0, graph, catalogs, types});
    if (!fragment) continue;
    compiled_source += internal_message_id("en", o.output, catalog) + " = " + fragment->text + "\n";
    compiled.insert(output_name(o.output));
  }
  for (const auto& [term, pattern] : terms) {
    // Terms compile with no type contract, using the first output as context, or a default output
    // when there are none.
    auto fragment = compile_message_outputs(*pattern, PatternContext{outputs.empty() ? PublicOutput{} : outputs[0].output,
                                                                     0, graph, catalogs, no_contract});
    if (!fragment) continue;
    compiled_source += internal_term_id("en", term, catalog) + " = " + fragment->text + "\n";
    compiled.insert("-" + term);
  }
  fluent::OwnedResource reparsed = fluent::parse_owned(compiled_source);
  // The concatenated lines must parse cleanly even when some outputs were left out.
  EXPECT_TRUE(reparsed.resource.errors.empty()) << name << ": compiled text does not parse";

  // Whether an output and everything it reaches compiled; a cycle counts as not compiled.
  std::map<std::string, int, std::less<>> state;  // 1 visiting, 2 ok, 3 not
  std::function<bool(const std::string&, const fluent::Pattern*)> closure = [&](const std::string& key,
                                                                                 const fluent::Pattern* pattern) {
    // A key that is revisited while still in state 1 is on a cycle, and it returns false because
    // its state is not 2.
    auto [at, fresh] = state.try_emplace(key, 1);
    if (!fresh) return at->second == 2;
    // A reference to something that has no pattern, such as an output not in the list, gets a null
    // pattern and fails here.
    bool ok = compiled.contains(key) && pattern != nullptr;
    if (ok) {
      for (const PublicOutput& reference : pattern_public_references(*pattern)) {
        const fluent::Pattern* referenced = nullptr;
        // Linear scan in which the last matching output wins.
        for (const Output& o : outputs)
          if (o.output == reference) referenced = o.pattern;
        // Once ok is false, && stops any further recursion.
        ok = ok && closure(output_name(reference), referenced);
      }
      for (std::string_view term : pattern_private_terms(*pattern)) {
        auto found = terms.find(term);
        ok = ok && closure("-" + std::string(term), found == terms.end() ? nullptr : found->second);
      }
    }
    state[key] = ok ? 2 : 3;
    return ok;
  };

  fluent::Bundle authored = stand_in_bundle(source);
  fluent::Bundle restated = stand_in_bundle(compiled_source);
  std::vector<fluent::NamedValue> args;
  for (const auto& [variable, type] : types)
    args.push_back({variable, type == "int" ? Value::number_value(1) : Value::string("v-" + variable)});
  Checked checked;
  for (const Output& o : outputs) {
    if (!closure(output_name(o.output), o.pattern)) continue;
    // A lone CR that ends the source stays text in the authored pattern; before the line
    // feed that ends a compiled line it reads as a CR LF line end instead.
    if (!o.pattern->elements.empty() && o.pattern->elements.back().text.end == source.size() && source.ends_with('\r'))
      continue;
    // The compiled line is looked up under the same internal id it was written under.
    const fluent::Entry* line = restated.find_message(internal_message_id("en", o.output, catalog));
    EXPECT_TRUE(line != nullptr && line->has_value) << name << ": " << output_name(o.output);
    if (line == nullptr || !line->has_value) continue;
    std::vector<fluent::FormatError> authored_errors, restated_errors;
    const std::string want = fluent::format_pattern(authored, *o.pattern, args, authored_errors);
    // Each side formats with its own bundle. The error lists are collected but not compared, so
    // only the rendered strings must agree.
    const std::string got = fluent::format_pattern(restated, line->value, args, restated_errors);
    EXPECT_EQ(got, want) << name << ": " << output_name(o.output);
    ++checked.compared;
  }
  return checked;
}

TEST(CompiledTextReparse, FixturesAndRealWorldCatalog) {
  const fs::path dir = shared_dir();
  if (dir.empty()) {
    // FAIL returns from the test, so under CI the skip below is not reached.
    if (under_ci()) FAIL() << "CI run without ../shared/fluent-syntax";
    GTEST_SKIP() << "no ../shared/fluent-syntax";
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir / "fixtures"))
    if (entry.path().extension() == ".ftl") files.push_back(entry.path());
  // directory_iterator order is unspecified, and sorting makes every run visit the fixtures in the
  // same order.
  std::sort(files.begin(), files.end());
  size_t compared = 0;
  for (const fs::path& file : files) compared += check_catalog(file.filename().string(), read_file(file)).compared;
  // The floors make sure the property was really checked on a substantial number of outputs, not
  // passed vacuously.
  EXPECT_GT(compared, 100u);
  // The large catalog is checked on its own, with its own floor.
  const Checked large = check_catalog("gecko_strings.ftl", read_file(dir / "benchmarks" / "gecko_strings.ftl"));
  EXPECT_GT(large.compared, 500u);
}

}  // namespace
}  // namespace nuvra::i18n
