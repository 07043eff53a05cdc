// The whole-request graph of a compile: packages, the owner package of every public
// message, the checked catalogs and the fallback map, with the checks that build it and
// the lookups that later checks share.
//
// Catalogs of one locale stack by precedence, then layer, then path (greatest wins; on a
// full tie the later catalog). A catalog is referred to by its index in `catalogs`.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/fallback_graph.h"
#include "i18n/compiler/param_declarations.h"
#include "i18n/formats/compile_request.h"
#include "i18n/formats/compile_result.h"

namespace nuvra::i18n {

// A message (no attribute) or one of its attributes; ordered by id, then the value before
// every attribute, then attribute name.
struct PublicOutput {
  std::string message_id;
  std::optional<std::string> attribute;
  auto operator<=>(const PublicOutput&) const = default;
  bool operator==(const PublicOutput&) const = default;
};

// One definition in the catalog list: a message itself, or one of its outputs (its value or
// one attribute) in one catalog. Texts view the catalog's parsed tree.
struct Definition {
  enum class Rank : uint8_t { Message, Value, Attribute };
  std::string_view attribute;  // an attribute output's name, else empty
  const fluent::Entry* message = nullptr;
  const fluent::Pattern* pattern = nullptr;  // null for the message itself
  ByteRange identifier;                      // the attribute's name, else the message identifier
  uint32_t catalog = 0;
  Rank rank = Rank::Message;  // last, where it packs with `catalog`

  std::string_view message_id() const { return message->id.name.text; }
};

// Every definition of the catalog list, sorted so that the stacking winner of a message or
// output in a locale (of one package, or of any) is found by a search: each lookup costs a
// logarithm instead of a scan of every catalog, and one definition of an output with many
// attributes is found without walking them.
struct DefinitionIndex {
  // By message id, rank, attribute, locale, then the stacking order (precedence, layer,
  // path, catalog index), so the last of a group is its winner.
  std::vector<Definition> by_locale;
  // Positions in by_locale, ordered the same way with the package before the locale.
  std::vector<uint32_t> by_package;
};

// What the compile asks of one message of one catalog again and again, worked out once: its
// @param declarations, and every variable its value and attributes use with the first
// reference to it. Without it each output of a message with many attributes (and each
// variable of a message with many variables) would walk the whole message again.
struct MessageFacts {
  // Null when the message declares nothing, as most do: the facts of every message are
  // held through the compile, and an empty map takes as much as the rest of them.
  std::unique_ptr<const ParamDeclarations> declarations;
  // By name; the range is that of the first reference (value first, then attributes in
  // order, the walk order of find_first_variable).
  std::vector<std::pair<std::string_view, ByteRange>> variables;
  bool unused_checked = false;  // check_message_unused_params has passed

  // The declaration of `name`, or null.
  const ParamDeclaration* declaration(std::string_view name) const;
};

struct CatalogGraph {
  std::vector<CheckedCatalog> catalogs;  // linked, then authored in processing order
  DefinitionIndex definitions;           // of `catalogs`
  std::map<std::string, PackageSpec, std::less<>> packages;
  std::map<std::string, std::string, std::less<>> owners;  // message id to owner package
  FallbackMap fallbacks;
  // Parameter interfaces already built, by output and by (catalog, private term). An
  // interface is a function of the graph alone (a reference chain that would make it fail
  // would have failed its first expansion too), so each is built once per compile
  // instead of once per path and per request, which keeps shared and long reference
  // chains from costing exponential or cubic time. Only successes are kept.
  mutable std::map<PublicOutput, TextMap<ParameterMetadata>, std::less<>> output_interfaces;
  mutable std::map<std::pair<size_t, std::string>, TextMap<ParameterMetadata>, std::less<>> term_interfaces;
  // By (catalog, message); only messages whose @param lines parse.
  mutable std::map<std::pair<size_t, const fluent::Entry*>, MessageFacts> message_facts;
};

// Packages and owners, catalog packages, fallback cycles, duplicate definitions per
// locale, layer and precedence, owner sources and @param placement, in that order. Takes
// over the catalog list.
I18nResult<CatalogGraph> check_catalog_graph(const CompileRequest& request, std::vector<CheckedCatalog> catalogs);

DefinitionIndex index_definitions(const std::vector<CheckedCatalog>& catalogs);

// The stacking winner among the definitions of the message `message_id` (rank Message),
// or of one of its outputs, in `locale`, of `package` when one is given; null when there
// is none.
const Definition* find_definition(const CatalogGraph& graph, std::string_view message_id, Definition::Rank rank,
                                  std::string_view attribute, std::string_view locale,
                                  std::optional<std::string_view> package);
// The definition of an output, or of a message (rank Message), in one catalog; null when
// the catalog does not give it.
const Definition* definition_in(const CatalogGraph& graph, std::string_view message_id, Definition::Rank rank,
                                std::string_view attribute, size_t catalog);

// The index of the catalog that holds the source message of `message_id`.
I18nResult<size_t> owner_source_catalog(const CatalogGraph& graph, std::string_view message_id);

// The message `message_id` of a catalog (null when it does not define it).
const fluent::Entry* catalog_message(const CheckedCatalog& catalog, std::string_view message_id);

// The facts of a message of catalog `catalog`, or the error of its first malformed @param
// line. The pointer stays valid as long as the graph.
I18nResult<const MessageFacts*> message_facts(const CatalogGraph& graph, size_t catalog, const fluent::Entry& message);
// The first reference to `variable` in the message (value, then attributes), if any.
std::optional<ByteRange> first_reference(const MessageFacts& facts, std::string_view variable);
// check_unused_params through the message's facts: I18N_PARAM_UNUSED for the smallest
// declared name that the message does not use.
I18nResult<void> check_message_unused_params(const CatalogGraph& graph, size_t catalog, const fluent::Entry& message);

// Every value and attribute that any owner's source-locale catalog defines for an owned id.
std::vector<PublicOutput> collect_public_outputs(const CatalogGraph& graph);

}  // namespace nuvra::i18n
