// Every string and bytes literal and every f-string of the machine's Python library,
// normalised under each quote preference, and every implicit concatenation of strings or
// bytes that can be joined, joined, must keep its value and be stable. Values are
// compared by the machine's own interpreter (one process for all literals), so nothing here
// depends on a particular library version.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fexo_python_formatter/string/implicit.h"
#include "fexo_python_formatter/string/normalize.h"
#include "library_corpus.h"
#include "python_parser/python_parser.h"

namespace nuvra::fexo_python {
namespace {

namespace fs = std::filesystem;

using testing::append_pair;
using testing::LIBRARY;
using testing::library_files;
using testing::PAIR_READER_SCRIPT;
using testing::PYTHON;
using testing::read_file;
using testing::run_python;

// After the pair reader: compares the values of (original, normalised) pairs.
constexpr const char* COMPARE_SCRIPT = R"PY(
count = bad = 0
while pos < len(data):
    a, b = take(), take()
    count += 1
    try:
        if a.lstrip("(rRbBuU")[:1] in ("'", '"'):
            va, vb = ast.literal_eval(a), ast.literal_eval(b)
            same = type(va) is type(vb) and va == vb
        else:
            same = ast.dump(ast.parse(a, mode="eval")) == ast.dump(ast.parse(b, mode="eval"))
    except Exception as e:
        same = False
    if not same:
        bad += 1
        if bad <= 20:
            print("value changed:", repr(a), "->", repr(b))
print("compared", count)
sys.exit(1 if bad or count == 0 else 0)
)PY";

// Reassembles a whole literal from a normalisation result: prefix, quote, body (a view of the
// source or an owned rewrite) and the same quote again.
std::string literal_text(const NormalizedString& n) {
  std::string out(string_prefix_text(n.flags));
  out += string_quote_text(n.flags);
  out += n.body.text();
  out += string_quote_text(n.flags);
  return out;
}

// The part a String token stands for; only kind, range and flags are read.
python_parser::StringPart part_of(const python_parser::Token& token) {
  python_parser::StringPart part;
  part.range = token.range;
  part.flags = StringFlags{token.string_flags};
  // The kind follows the bytes flag alone; every other String token is treated as a plain string.
  part.kind = part.flags.is_bytes() ? StringPartKind::Bytes : StringPartKind::String;
  return part;
}

// Normalises `literal` (a whole literal) again; empty when it does not lex as one literal.
std::string renormalize(const std::string& literal, QuoteStyle preference) {
  python_parser::TokenList tokens = python_parser::tokenize(literal);
  // The rewritten text must lex as a String token spanning all of it. Text such as 'a' 'b', or a
  // literal whose quotes no longer close, returns empty, which never equals a non-empty once and
  // so counts as unstable.
  if (tokens.error || tokens.tokens.empty() || tokens.tokens[0].kind != python_parser::TokenKind::String ||
      tokens.tokens[0].range != ByteRange{0, static_cast<uint32_t>(literal.size())}) {
    return {};
  }
  // No quote preference is set on this context; the request passed to normalize_string_part is the
  // preference under test.
  StringContext context;
  context.source = literal;
  return literal_text(normalize_string_part(context, preference, part_of(tokens.tokens[0])));
}

// An f-string part written with the quotes quote choice gives it and its literal text
// rewritten; interpolations are copied as written. Empty when an interpolation holds the
// new quote: before 3.12 the strings nested there must change too, which is not this
// rewrite's business.
std::string fstring_text(const StringContext& context, QuoteStyle preference, const python_parser::InterpolatedString& part) {
  // The quote is chosen from the whole part, interpolations included, before any text is written.
  // Each literal element is then rewritten from offset 0 without brace escaping, so its doubled
  // braces stay as written.
  const QuoteChoice choice = choose_string_quotes(context, preference, part);
  std::string out(string_prefix_text(choice.flags));
  out += string_quote_text(choice.flags);
  for (const python_parser::InterpolatedElement* element : part.elements) {
    std::string_view text = context.source.substr(element->range.start, element->range.size());
    if (element->kind == python_parser::ElementKind::Literal) {
      out += normalize_string_body(text, 0, choice.flags, false).text();
    } else if (choice.flags != part.flags && text.find(choice.flags.quote_char()) != std::string_view::npos) {
      return {};
    } else {
      out += text;
    }
  }
  out += string_quote_text(choice.flags);
  return out;
}

// The f-string parts of a module, outermost only (nested ones are copied with them).
std::vector<const python_parser::InterpolatedString*> fstring_parts(const python_parser::ParsedModule& module) {
  std::vector<const python_parser::InterpolatedString*> parts;
  python_parser::SourceOrderVisitor visitor;
  visitor.context = &parts;
  visitor.enter = [](void* context, python_parser::NodeRef node) {
    // SkipChildren stops the walk at an outermost f-string part, so f-strings nested in its
    // interpolations are never collected on their own.
    if (node.kind != python_parser::NodeKind::FStringPart) return python_parser::WalkAction::Traverse;
    static_cast<std::vector<const python_parser::InterpolatedString*>*>(context)->push_back(
        static_cast<const python_parser::InterpolatedString*>(node.node));
    return python_parser::WalkAction::SkipChildren;
  };
  visitor.leave = [](void*, python_parser::NodeRef) {};
  python_parser::walk_source_order(python_parser::NodeRef{python_parser::NodeKind::Module, module.root}, visitor);
  return parts;
}

// The implicit concatenations of strings or bytes in a module.
std::vector<StringExpressionParts> concatenations(const python_parser::ParsedModule& module) {
  std::vector<StringExpressionParts> found;
  python_parser::SourceOrderVisitor visitor;
  visitor.context = &found;
  // Only string and bytes expressions are examined, and the walk always descends, so
  // concatenations nested inside other expressions are collected too. Single-part literals are
  // left out.
  visitor.enter = [](void* context, python_parser::NodeRef node) {
    if (node.kind == python_parser::node_kind(python_parser::ExprKind::StringLiteral) ||
        node.kind == python_parser::node_kind(python_parser::ExprKind::BytesLiteral)) {
      auto parts = string_expression_parts(static_cast<const python_parser::Expr*>(node.node));
      if (parts && parts->is_implicit_concatenation()) {
        static_cast<std::vector<StringExpressionParts>*>(context)->push_back(*parts);
      }
    }
    return python_parser::WalkAction::Traverse;
  };
  visitor.leave = [](void*, python_parser::NodeRef) {};
  python_parser::walk_source_order(python_parser::NodeRef{python_parser::NodeKind::Module, module.root}, visitor);
  return found;
}

// Writes one prefix and quote from the joined flags, then each part's content rewritten for those
// flags. string_content_range strips the part's own prefix and quotes. There is no brace escaping
// or trimming, since only string and bytes parts reach here.
std::string joined_text(const JoinedString& joined, std::string_view source) {
  std::string out(string_prefix_text(joined.flags));
  out += string_quote_text(joined.flags);
  for (size_t i = 0; i < joined.parts.size(); ++i) {
    const python_parser::StringPart& part = joined.parts[i];
    const ByteRange content = string_content_range(part.kind, part.range, part.flags);
    out += joined_part_body(source.substr(content.start, content.size()), joined.flags, false, false, false).text();
  }
  out += string_quote_text(joined.flags);
  return out;
}

// Reparses the rewritten f-string and rewrites it again. The result is empty unless the text
// parses as a single f-string part, so output that split into several parts or stopped being an
// f-string counts as unstable.
std::string renormalize_fstring(const std::string& literal, QuoteStyle preference) {
  auto parsed = python_parser::parse_python_expression(literal);
  if (!parsed.ok()) return {};
  const auto* expr = python_parser::as<python_parser::FStringExpr>(parsed->expr());
  if (expr == nullptr || expr->parts.size() != 1 || expr->parts[0]->kind != StringPartKind::FString) return {};
  StringContext context;
  context.source = literal;
  return fstring_text(context, preference, *static_cast<const python_parser::InterpolatedString*>(expr->parts[0]));
}

// Each file gets three passes: every String token under each preference, every outermost f-string
// part, and every joinable concatenation. Each rewrite must survive a second rewrite unchanged.
// Every changed text goes to the interpreter with its original for a value check.
TEST(StringNormalizeLibrary, LiteralsKeepTheirValueAndAreStable) {
  if (!fs::is_directory(LIBRARY) || !fs::exists(PYTHON)) GTEST_SKIP() << "no Python library on this machine";
  const std::vector<fs::path> files = library_files();

  const QuoteStyle preferences[] = {QuoteStyle::Single, QuoteStyle::Double, QuoteStyle::Preserve};
  // A set, so a rewrite that several preferences or files produce alike is compared only once. The
  // data file below follows its sorted order.
  std::set<std::pair<std::string, std::string>> changed;
  size_t literals = 0;
  size_t fstrings = 0;
  size_t concatenated = 0;
  size_t unstable = 0;
  std::vector<std::string> skipped;  // not UTF-8, or not Python 3
  for (const fs::path& file : files) {
    const std::string source = read_file(file);
    // A file that does not tokenize is skipped whole, before any of its literals is counted.
    python_parser::TokenList tokens = python_parser::tokenize(source);
    if (tokens.error) {
      skipped.push_back(file.filename().string());
      continue;
    }
    StringContext context;
    context.source = source;
    for (const python_parser::Token& token : tokens.tokens) {
      if (token.kind != python_parser::TokenKind::String) continue;
      ++literals;
      const python_parser::StringPart part = part_of(token);
      const std::string original(source.substr(token.range.start, token.range.size()));
      for (QuoteStyle preference : preferences) {
        const std::string once = literal_text(normalize_string_part(context, preference, part));
        const std::string twice = renormalize(once, preference);
        // Every instability is counted for the check after the loop, but only the first 20 are
        // reported one by one.
        if (twice != once && ++unstable <= 20) {
          ADD_FAILURE() << "not stable: " << original << " -> " << once << " -> " << twice;
        }
        if (once != original) changed.emplace(original, once);
      }
    }
    // A file that tokenizes but does not parse keeps the literal results above. It skips only the
    // f-string and concatenation passes and is listed as skipped.
    auto module = python_parser::parse_python_module(source);
    if (!module.ok()) {
      skipped.push_back(file.filename().string());
      continue;
    }
    for (const python_parser::InterpolatedString* part : fstring_parts(*module)) {
      ++fstrings;
      const std::string original(source.substr(part->range.start, part->range.size()));
      for (QuoteStyle preference : preferences) {
        const std::string once = fstring_text(context, preference, *part);
        // Empty means fstring_text declined the rewrite, so there is nothing to check.
        if (once.empty()) continue;
        const std::string twice = renormalize_fstring(once, preference);
        if (twice != once && ++unstable <= 20) {
          ADD_FAILURE() << "not stable: " << original << " -> " << once << " -> " << twice;
        }
        if (once != original) changed.emplace(original, once);
      }
    }
    for (const StringExpressionParts& parts : concatenations(*module)) {
      ++concatenated;
      const python_parser::Expr& expr = *parts.expression;
      // Parenthesized: the parts may stand on several lines.
      const std::string original = "(" + std::string(source.substr(expr.range.start, expr.range.size())) + ")";
      for (QuoteStyle preference : preferences) {
        // The joinability check reads its quote preference from the context, so each preference
        // gets its own copy.
        StringContext preferring = context;
        preferring.quote_preference = preference;
        std::optional<JoinedString> joined = check_concatenation_joinable(parts, preferring, StringComments{});
        if (!joined) continue;
        const std::string once = joined_text(*joined, source);
        const std::string twice = renormalize(once, preference);
        if (twice != once && ++unstable <= 20) {
          ADD_FAILURE() << "joined, not stable: " << original << " -> " << once << " -> " << twice;
        }
        // Recorded unconditionally: once never carries the parentheses of original, so the pair
        // always differs.
        changed.emplace(original, once);
      }
    }
  }
  // ASSERT ends the test here when too few literals were found, so a wrong library path cannot
  // pass on an empty comparison.
  ASSERT_GT(literals, 1000u) << "the library should hold many literals";
  EXPECT_EQ(unstable, 0u);

  // The process id keeps the directories of concurrent runs apart. The directory is removed once
  // the interpreter has run.
  const fs::path dir = fs::temp_directory_path() / ("nuvra_string_values_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "compare.py";
  const fs::path data = dir / "pairs.bin";
  {
    // The block closes both streams, flushing them, before the interpreter reads the files.
    std::ofstream(script, std::ios::binary) << PAIR_READER_SCRIPT << COMPARE_SCRIPT;
    std::ofstream out(data, std::ios::binary);
    for (const auto& [original, normalized] : changed) {
      // Each text is written as its byte length in decimal, a newline, then its raw bytes with no
      // separator, original first and then its rewrite.
      out << original.size() << '\n' << original << normalized.size() << '\n' << normalized;
    }
  }
  // These counts only go into the test report; no expectation rests on them.
  RecordProperty("literals", std::to_string(literals));
  RecordProperty("fstrings", std::to_string(fstrings));
  RecordProperty("concatenations", std::to_string(concatenated));
  RecordProperty("changed", std::to_string(changed.size()));
  std::string skipped_names;
  for (const std::string& name : skipped) skipped_names += name + " ";
  RecordProperty("skipped", skipped_names);
  auto [status, output] = run_python(script.string(), data.string());
  fs::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  // The compare script prints how many pairs it read, so this checks that every written pair went
  // through the comparison.
  EXPECT_NE(output.find("compared " + std::to_string(changed.size())), std::string::npos) << output;
}

}  // namespace
}  // namespace nuvra::fexo_python
