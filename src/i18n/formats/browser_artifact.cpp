// Selection of outputs, message closure per bundle and the document with its revision.
// Each needed bundle is parsed once per call; a message's span runs from its identifier to
// the next message's identifier, so a partition is a subsequence of the bundle text.
#include "i18n/formats/browser_artifact.h"

#include <map>
#include <optional>
#include <set>

#include "fluent/fluent.h"
#include "i18n/locale_internal.h"
#include "util/sha256.h"

namespace nuvra::i18n {

namespace {

using TextSet = std::set<std::string, std::less<>>;

// The position of each field here is the index that read_record hands to the callback in
// parse_browser_artifact_request: 0 fills `outputs` and 1 fills `messages`. Reordering these
// entries would swap the two lists.
constexpr json::FieldSpec REQUEST_FIELDS[] = {{"outputs", json::Presence::Defaulted},
                                              {"messages", json::Presence::Defaulted}};
constexpr json::RecordSpec REQUEST{"BrowserArtifactRequest", REQUEST_FIELDS, json::RecordMode::Closed};

// Every failure in this file is built here, so each one carries an error code together with its
// message text.
I18nError fail(std::string_view code, std::string message) {
  return make_i18n_error(std::string(code), std::move(message));
}

// One selected output: what the document says of it. `entry` is the catalog's own handle
// of the manifest entry, from which its contract is written.
template <class Entry>
struct BrowserMessage {
  // Both views point into the catalog's own storage (ManifestEntry strings or the text store), so
  // a BrowserMessage is valid only while the catalog it came from is alive. build_document keeps
  // these messages only for the length of one call.
  std::string_view bundle_locale;
  std::string_view internal_id;
  Entry entry;
};

// Writes the map as one JSON object, in the map's key order. `f` is the first-key flag that
// write_key is given for this object.
void write_text_map(json::Writer& w, const TextMap<std::string>& map) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [k, v] : map) {
    json::write_key(w, f, k);
    json::write_string(w, v);
  }
  json::end_object(w);
}

// What the document reads of a catalog of plain values (BrowserCatalogView).
struct PlainCatalog {
  using Outputs = const TextMap<ManifestEntry>*;
  using Entry = const ManifestEntry*;
  // `manifest` and `artifacts` are dereferenced without a check, so both pointers of the view must
  // be non-null.
  const BrowserCatalogView& view;

  // A match must be exact. The map's absence is returned as nullopt rather than a null pointer, so
  // both catalogs look the same to build_document.
  std::optional<Outputs> outputs(std::string_view locale) const {
    auto found = view.manifest->find(locale);
    if (found == view.manifest->end()) return std::nullopt;
    return &found->second;
  }
  // Keys of `outputs` from the first not less than `name`, until `take` returns false.
  template <class Take>
  void keys_from(Outputs outputs, std::string_view name, Take take) const {
    // The keys are sorted, so every key that starts with `name` comes right after
    // lower_bound(name). For keys "a", "a.b", "ab", "b" and name "a", the loop offers "a", "a.b"
    // and "ab" to `take` and stops at "b" if `take` returns false there.
    for (auto it = outputs->lower_bound(name); it != outputs->end() && take(std::string_view(it->first)); ++it) {
    }
  }
  // Returns nullptr when the key is absent. build_document treats that as an unknown output.
  Entry find(Outputs outputs, std::string_view name) const {
    auto found = outputs->find(name);
    return found == outputs->end() ? nullptr : &found->second;
  }
  std::string_view bundle_locale(Entry e) const { return e->bundle_locale; }
  std::string_view internal_id(Entry e) const { return e->internal_id; }
  void write_contract(json::Writer& w, Entry e) const { write_text_map(w, e->contract); }
  // The view points into the artifacts map's string, so it lives as long as that map does.
  std::optional<std::string_view> bundle_text(std::string_view locale) const {
    auto found = view.artifacts->find(locale);
    if (found == view.artifacts->end()) return std::nullopt;
    return std::string_view(found->second);
  }
};

// The same over a loaded artifact's tables.
struct LoadedCatalog {
  using Outputs = const ManifestTable::Locale*;
  using Entry = const ManifestTable::Output*;
  const LoadedArtifact& artifact;

  // Looks the locale up by exact name through the table's sorted search, turning nullptr into
  // nullopt to match PlainCatalog.
  std::optional<Outputs> outputs(std::string_view locale) const {
    const ManifestTable::Locale* found = artifact.manifest.find_locale(locale);
    if (!found) return std::nullopt;
    return found;
  }
  template <class Take>
  void keys_from(Outputs outputs, std::string_view name, Take take) const {
    // outputs_from starts at the first output whose key is not less than `name`. Breaking on
    // `take` gives the same stopping rule as PlainCatalog::keys_from.
    for (const ManifestTable::Output& o : artifact.manifest.outputs_from(*outputs, name))
      if (!take(artifact.manifest.text(o.key))) break;
  }
  Entry find(Outputs outputs, std::string_view name) const { return artifact.manifest.find_output(*outputs, name); }
  std::string_view bundle_locale(Entry e) const { return artifact.manifest.text(e->bundle_locale); }
  std::string_view internal_id(Entry e) const { return artifact.manifest.text(e->internal_id); }
  // Writes parameter name to type name for each interface row. This is the same pairing that
  // ManifestTable::entry puts into `contract`, so both catalogs write the same contract object for
  // equal entries.
  void write_contract(json::Writer& w, Entry e) const {
    json::begin_object(w);
    bool f = true;
    for (const ManifestTable::Parameter& p : artifact.manifest.parameters(*e)) {
      json::write_key(w, f, artifact.manifest.text(p.name));
      json::write_string(w, artifact.manifest.text(p.type_name));
    }
    json::end_object(w);
  }
  std::optional<std::string_view> bundle_text(std::string_view locale) const { return artifact.artifacts.find(locale); }
};

// One message of a parsed bundle: where its span starts and the messages it references.
struct MessageRecord {
  std::string_view id;
  // The offset of the message's identifier in the bundle text. A span runs from here to the next
  // record's `start`.
  uint32_t start = 0;
  TextSet references;
};

// Declared ahead because expressions and patterns recurse into each other: a select's variants are
// patterns whose placeables are expressions.
void collect_expression_references(const fluent::Expression& e, TextSet& out);

void collect_message_references(const fluent::Pattern& pattern, TextSet& out) {
  // Only placeables can hold references; plain text elements are skipped.
  for (const fluent::PatternElement& el : pattern.elements)
    if (el.kind == fluent::PatternElementKind::Placeable) collect_expression_references(*el.expression, out);
}

void collect_expression_references(const fluent::Expression& e, TextSet& out) {
  using K = fluent::ExpressionKind;
  switch (e.kind) {
    // Only the message name is kept. The copied span carries the whole message, attributes
    // included.
    case K::MessageReference: out.emplace(e.id.name.text); break;  // an attribute takes the message
    case K::Placeable: collect_expression_references(*e.inner, out); break;
    case K::Select:
      collect_expression_references(*e.inner, out);
      for (const fluent::Variant& v : e.variants) collect_message_references(v.value, out);
      break;
    case K::FunctionReference:
    // bundle_partition rejects every non-message entry, so a bundle holds no term that a term
    // reference could lead to.
    case K::TermReference:
      // Named argument values are literals; the term itself is not collected.
      if (e.kind == K::FunctionReference || e.has_arguments)
        for (const fluent::Expression& p : e.arguments.positional) collect_expression_references(p, out);
      break;
    // Other kinds, such as literals and variable references, reach no message.
    default: break;
  }
}

// Renders every error in one list. For two errors this gives "[<first> at 3..7, <second> at
// 10..12]".
std::string render_parse_errors(const std::vector<fluent::ParseError>& errors) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += ", ";
    out += fluent::describe(errors[i]) + " at " + std::to_string(errors[i].range.start) + ".." +
           std::to_string(errors[i].range.end);
  }
  return out + "]";
}

// The partition of one bundle: the spans of every message reached from `needed`.
I18nResult<std::string> bundle_partition(std::string_view text, const TextSet& needed) {
  // A bundle that fails to parse at all aborts the whole document. No partial partition is made.
  fluent::Resource resource = fluent::parse(text);
  if (!resource.errors.empty())
    return nuvra::unexpected(
        fail("I18N_BROWSER_BUNDLE", "could not parse checked browser bundle: " + render_parse_errors(resource.errors)));
  // Spans run from one message identifier to the next. Any other entry lying between two messages
  // would be copied inside the earlier message's span.
  for (const fluent::Entry& entry : resource.entries)
    if (entry.kind != fluent::EntryKind::Message)
      return nuvra::unexpected(fail("I18N_BROWSER_BUNDLE", "checked browser bundle contains a non-message entry"));
  std::vector<MessageRecord> records;
  records.reserve(resource.entries.size());
  std::map<std::string_view, size_t, std::less<>> index;  // a repeated identifier: the later one
  for (const fluent::Entry& entry : resource.entries) {
    MessageRecord record{entry.id.name.text, entry.id.name.start, {}};
    if (entry.has_value) collect_message_references(entry.value, record.references);
    for (const fluent::Attribute& a : entry.attributes) collect_message_references(a.value, record.references);
    // Records keep the bundle's order, which the partition loop below relies on.
    index.insert_or_assign(record.id, records.size());
    records.push_back(std::move(record));
  }
  // Depth-first over an explicit stack; pushing in ascending order decides which missing
  // identifier is reported first.
  std::vector<std::string_view> stack(needed.begin(), needed.end());
  TextSet reached_ids;
  while (!stack.empty()) {
    std::string_view id = stack.back();
    stack.pop_back();
    // Each identifier is expanded once, so cycles such as a referencing b and b referencing a end.
    if (!reached_ids.emplace(id).second) continue;
    auto found = index.find(id);
    if (found == index.end())
      return nuvra::unexpected(
          fail("I18N_BROWSER_BUNDLE", "browser bundle closure refers to missing internal message " + quote_text(id)));
    // References are followed even when they name a message whose span is copied already.
    for (const std::string& ref : records[found->second].references) stack.push_back(ref);
  }
  std::string partition;
  // Spans are copied in bundle order, not in the order they were reached. Every record whose
  // identifier was reached is copied, so a repeated identifier keeps both of its spans.
  for (size_t i = 0; i < records.size(); ++i) {
    if (reached_ids.find(records[i].id) == reached_ids.end()) continue;
    // A span ends where the next record starts, whether or not that record is reached. With starts
    // at 0, 20 and 45 and a text of 60 bytes, reaching the first and third messages copies [0,20)
    // and [45,60).
    const size_t end = i + 1 < records.size() ? records[i + 1].start : text.size();
    partition.append(text.substr(records[i].start, end - records[i].start));
  }
  return partition;
}

template <class Catalog>
using BrowserMessages = std::map<std::string, BrowserMessage<typename Catalog::Entry>, std::less<>>;

template <class Catalog>
void write_browser_messages_json(json::Writer& w, const Catalog& catalog, const BrowserMessages<Catalog>& messages) {
  json::begin_object(w);
  bool f = true;
  // Each output becomes an object with bundle_locale, internal_id and contract, always written in
  // that order.
  for (const auto& [output, m] : messages) {
    json::write_key(w, f, output);
    json::begin_object(w);
    bool fm = true;
    json::write_key(w, fm, "bundle_locale");
    json::write_string(w, m.bundle_locale);
    json::write_key(w, fm, "internal_id");
    json::write_string(w, m.internal_id);
    json::write_key(w, fm, "contract");
    catalog.write_contract(w, m.entry);
    json::end_object(w);
  }
  json::end_object(w);
}

}  // namespace

json::Result<BrowserArtifactRequest> parse_browser_artifact_request(std::string_view text) {
  return json::read_text<BrowserArtifactRequest>(text, [](json::Reader& r) -> json::Result<BrowserArtifactRequest> {
    BrowserArtifactRequest request;
    NUVRA_TRY_VOID(json::read_record(r, REQUEST, [&](json::Reader& rr, uint32_t field) -> json::Status {
      // The list is cleared first, so it holds exactly the elements of the array just read.
      auto& list = field == 0 ? request.outputs : request.messages;
      list.clear();
      return json::read_list(rr, [&](json::Reader& r3) -> json::Status {
        NUVRA_TRY(std::string name, json::read_string(r3));
        list.push_back(std::move(name));
        return {};
      });
    }));
    return request;
  });
}

namespace {

// Shared by both catalogs: PlainCatalog and LoadedCatalog offer the same members, so one body
// serves both overloads.
template <class Catalog>
I18nResult<std::string> build_document(const Catalog& catalog, std::string_view revision,
                                       std::string_view formats_revision, std::string_view locale,
                                       std::string_view request_json) {
  // 1. Request.
  auto request = parse_browser_artifact_request(request_json);
  if (!request)
    return nuvra::unexpected(
        fail("I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: " + request.error().display()));
  // 2. Locale, by exact bytes.
  std::optional<typename Catalog::Outputs> outputs = catalog.outputs(locale);
  if (!outputs)
    return nuvra::unexpected(
        fail("I18N_BROWSER_LOCALE", "browser artifact locale " + quote_text(locale) + " is not compiled"));
  // 3. Outputs named directly.
  TextSet selected;
  for (const std::string& name : request->outputs) {
    // A repeat is checked only among the directly named outputs. Names added again by step 4 are
    // ignored by set insertion.
    if (name.empty() || !selected.insert(name).second)
      return nuvra::unexpected(
          fail("I18N_BROWSER_OUTPUT", "browser output " + quote_text(name) + " is empty or repeated"));
  }
  // 4. Messages: the output itself and its attributes ("name" or "name." + attribute).
  TextSet seen_messages;
  for (const std::string& name : request->messages) {
    if (name.empty() || !seen_messages.insert(name).second)
      return nuvra::unexpected(
          fail("I18N_BROWSER_MESSAGE", "browser message " + quote_text(name) + " is empty or repeated"));
    bool found = false;
    // The callback keeps going through keys that share the prefix but do not match. With name
    // "nav", the key "nav-x" sorts between "nav" and "nav.title", because '-' comes before '.'. If
    // the callback stopped there, "nav.title" would be lost. "navbar" is skipped in the same way.
    catalog.keys_from(*outputs, name, [&](std::string_view key) {
      if (key.substr(0, name.size()) != name) return false;
      if (key.size() == name.size() || key[name.size()] == '.') {
        selected.emplace(key);
        found = true;
      }
      return true;
    });
    // A name matches only as a whole key or as a key followed by '.', so a name that is only a key
    // prefix, such as "na", is unknown.
    if (!found)
      return nuvra::unexpected(fail("I18N_BROWSER_MESSAGE", "unknown browser message " + quote_text(name) +
                                                                " for locale " + quote_text(locale)));
  }
  // 5. Entries of the selected outputs, and the internal messages each bundle needs.
  BrowserMessages<Catalog> messages;
  std::map<std::string_view, TextSet, std::less<>> needed;
  for (const std::string& name : selected) {
    // Only a directly named output can be missing here; step 4 selected nothing but existing keys.
    typename Catalog::Entry entry = catalog.find(*outputs, name);
    if (!entry)
      return nuvra::unexpected(fail("I18N_BROWSER_OUTPUT", "unknown browser output " + quote_text(name) +
                                                               " for locale " + quote_text(locale)));
    std::string_view bundle_locale = catalog.bundle_locale(entry);
    std::string_view internal_id = catalog.internal_id(entry);
    // Outputs that share a bundle locale share one set, so each bundle is parsed and cut once per
    // call.
    needed[bundle_locale].emplace(internal_id);
    messages.emplace(name, BrowserMessage<typename Catalog::Entry>{bundle_locale, internal_id, entry});
  }
  // 6. and 7. One partition per bundle locale.
  TextMap<std::string> bundles;
  for (const auto& [bundle_locale, ids] : needed) {
    // A selected output naming a bundle the catalog lacks fails here, not at load.
    std::optional<std::string_view> text = catalog.bundle_text(bundle_locale);
    if (!text)
      return nuvra::unexpected(
          fail("I18N_BROWSER_BUNDLE", "browser partition refers to missing bundle " + quote_text(bundle_locale)));
    NUVRA_TRY(std::string partition, bundle_partition(*text, ids));
    bundles.emplace(std::string(bundle_locale), std::move(partition));
  }
  // 8. Revision payload, then the document; both write the shared members alike.
  json::Writer payload;
  json::begin_array(payload);
  bool first = true;
  json::write_separator(payload, first);
  json::write_u64(payload, 1);
  // The order of this list is part of the hashed text; reordering it changes every revision.
  for (std::string_view text : {BROWSER_RUNTIME, revision, formats_revision, locale}) {
    json::write_separator(payload, first);
    json::write_string(payload, text);
  }
  json::write_separator(payload, first);
  write_browser_messages_json(payload, catalog, messages);
  json::write_separator(payload, first);
  write_text_map(payload, bundles);
  json::end_array(payload);
  auto payload_text = json::finish_writing(std::move(payload));
  if (!payload_text) return nuvra::unexpected(internal_json_error(payload_text.error()));

  json::Writer w;
  // The document holds the payload's members again, plus keys and the 64-character hex digest, so
  // this reserve covers most of it up front.
  w.out.reserve(payload_text->size() + 200);
  json::begin_object(w);
  bool f = true;
  json::write_key(w, f, "schema_version");
  json::write_u64(w, 1);
  const std::pair<std::string_view, std::string_view> texts[] = {{"runtime", BROWSER_RUNTIME},
                                                                 {"catalog_revision", revision},
                                                                 {"formats_revision", formats_revision},
                                                                 {"requested_locale", locale}};
  for (const auto& [k, v] : texts) {
    json::write_key(w, f, k);
    json::write_string(w, v);
  }
  json::write_key(w, f, "messages");
  write_browser_messages_json(w, catalog, messages);
  json::write_key(w, f, "bundles");
  write_text_map(w, bundles);
  json::write_key(w, f, "revision");
  // The hash is taken over the finished payload text, not over the document. The document
  // therefore never has to hash itself.
  json::write_string(w, sha256_hex(*payload_text));
  json::end_object(w);
  auto document = json::finish_writing(std::move(w));
  if (!document) return nuvra::unexpected(internal_json_error(document.error()));
  return std::move(document).value();
}

}  // namespace

I18nResult<std::string> build_browser_artifact(const BrowserCatalogView& catalog, std::string_view locale,
                                               std::string_view request_json) {
  // The view's revisions are passed through as they stand and enter both the payload and the
  // document.
  return build_document(PlainCatalog{catalog}, catalog.revision, catalog.formats_revision, locale, request_json);
}

I18nResult<std::string> build_browser_artifact(const LoadedArtifact& artifact, std::string_view locale,
                                               std::string_view request_json) {
  // Same document as for a plain catalog, read from the loaded tables and their revisions.
  return build_document(LoadedCatalog{artifact}, artifact.revision, artifact.formats_revision, locale, request_json);
}

}  // namespace nuvra::i18n
