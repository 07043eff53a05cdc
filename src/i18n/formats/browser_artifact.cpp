// Selection of outputs, message closure per bundle and the document with its revision.
// Each needed bundle is parsed once per call; a message's span runs from its identifier to
// the next message's identifier, so a partition is a subsequence of the bundle text.
#include "i18n/formats/browser_artifact.h"

#include <map>
#include <set>

#include "fluent/fluent.h"
#include "i18n/locale_internal.h"
#include "util/sha256.h"

namespace nuvra::i18n {

namespace {

using TextSet = std::set<std::string, std::less<>>;

constexpr json::FieldSpec REQUEST_FIELDS[] = {{"outputs", json::Presence::Defaulted},
                                              {"messages", json::Presence::Defaulted}};
constexpr json::RecordSpec REQUEST{"BrowserArtifactRequest", REQUEST_FIELDS, json::RecordMode::Closed};

I18nError fail(std::string_view code, std::string message) {
  return make_i18n_error(std::string(code), std::move(message));
}

struct BrowserMessage {
  std::string_view bundle_locale;
  std::string_view internal_id;
  const TextMap<std::string>* contract = nullptr;
};

// One message of a parsed bundle: where its span starts and the messages it references.
struct MessageRecord {
  std::string_view id;
  uint32_t start = 0;
  TextSet references;
};

void collect_expression_references(const fluent::Expression& e, TextSet& out);

void collect_message_references(const fluent::Pattern& pattern, TextSet& out) {
  for (const fluent::PatternElement& el : pattern.elements)
    if (el.kind == fluent::PatternElementKind::Placeable) collect_expression_references(*el.expression, out);
}

void collect_expression_references(const fluent::Expression& e, TextSet& out) {
  using K = fluent::ExpressionKind;
  switch (e.kind) {
    case K::MessageReference: out.emplace(e.id.name.text); break;  // an attribute takes the message
    case K::Placeable: collect_expression_references(*e.inner, out); break;
    case K::Select:
      collect_expression_references(*e.inner, out);
      for (const fluent::Variant& v : e.variants) collect_message_references(v.value, out);
      break;
    case K::FunctionReference:
    case K::TermReference:
      // Named argument values are literals; the term itself is not collected.
      if (e.kind == K::FunctionReference || e.has_arguments)
        for (const fluent::Expression& p : e.arguments.positional) collect_expression_references(p, out);
      break;
    default: break;
  }
}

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
  fluent::Resource resource = fluent::parse(text);
  if (!resource.errors.empty())
    return nuvra::unexpected(
        fail("I18N_BROWSER_BUNDLE", "could not parse checked browser bundle: " + render_parse_errors(resource.errors)));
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
    if (!reached_ids.emplace(id).second) continue;
    auto found = index.find(id);
    if (found == index.end())
      return nuvra::unexpected(
          fail("I18N_BROWSER_BUNDLE", "browser bundle closure refers to missing internal message " + quote_text(id)));
    for (const std::string& ref : records[found->second].references) stack.push_back(ref);
  }
  std::string partition;
  for (size_t i = 0; i < records.size(); ++i) {
    if (reached_ids.find(records[i].id) == reached_ids.end()) continue;
    const size_t end = i + 1 < records.size() ? records[i + 1].start : text.size();
    partition.append(text.substr(records[i].start, end - records[i].start));
  }
  return partition;
}

void write_text_map(json::Writer& w, const TextMap<std::string>& map) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [k, v] : map) {
    json::write_key(w, f, k);
    json::write_string(w, v);
  }
  json::end_object(w);
}

void write_browser_messages_json(json::Writer& w, const std::map<std::string, BrowserMessage, std::less<>>& messages) {
  json::begin_object(w);
  bool f = true;
  for (const auto& [output, m] : messages) {
    json::write_key(w, f, output);
    json::begin_object(w);
    bool fm = true;
    json::write_key(w, fm, "bundle_locale");
    json::write_string(w, m.bundle_locale);
    json::write_key(w, fm, "internal_id");
    json::write_string(w, m.internal_id);
    json::write_key(w, fm, "contract");
    write_text_map(w, *m.contract);
    json::end_object(w);
  }
  json::end_object(w);
}

}  // namespace

json::Result<BrowserArtifactRequest> parse_browser_artifact_request(std::string_view text) {
  return json::read_text<BrowserArtifactRequest>(text, [](json::Reader& r) -> json::Result<BrowserArtifactRequest> {
    BrowserArtifactRequest request;
    NUVRA_TRY_VOID(json::read_record(r, REQUEST, [&](json::Reader& rr, uint32_t field) -> json::Status {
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

I18nResult<std::string> build_browser_artifact(const BrowserCatalogView& catalog, std::string_view locale,
                                               std::string_view request_json) {
  // 1. Request.
  auto request = parse_browser_artifact_request(request_json);
  if (!request)
    return nuvra::unexpected(
        fail("I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: " + request.error().display()));
  // 2. Locale, by exact bytes.
  auto outputs_of_locale = catalog.manifest->find(locale);
  if (outputs_of_locale == catalog.manifest->end())
    return nuvra::unexpected(
        fail("I18N_BROWSER_LOCALE", "browser artifact locale " + quote_text(locale) + " is not compiled"));
  const TextMap<ManifestEntry>& outputs = outputs_of_locale->second;
  // 3. Outputs named directly.
  TextSet selected;
  for (const std::string& name : request->outputs) {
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
    for (auto it = outputs.lower_bound(name); it != outputs.end(); ++it) {
      std::string_view key = it->first;
      if (key.substr(0, name.size()) != name) break;
      if (key.size() != name.size() && key[name.size()] != '.') continue;
      selected.insert(it->first);
      found = true;
    }
    if (!found)
      return nuvra::unexpected(fail("I18N_BROWSER_MESSAGE", "unknown browser message " + quote_text(name) +
                                                                " for locale " + quote_text(locale)));
  }
  // 5. Entries of the selected outputs, and the internal messages each bundle needs.
  std::map<std::string, BrowserMessage, std::less<>> messages;
  std::map<std::string_view, TextSet, std::less<>> needed;
  for (const std::string& name : selected) {
    auto entry = outputs.find(name);
    if (entry == outputs.end())
      return nuvra::unexpected(fail("I18N_BROWSER_OUTPUT", "unknown browser output " + quote_text(name) +
                                                               " for locale " + quote_text(locale)));
    const ManifestEntry& e = entry->second;
    needed[e.bundle_locale].insert(e.internal_id);
    messages.emplace(name, BrowserMessage{e.bundle_locale, e.internal_id, &e.contract});
  }
  // 6. and 7. One partition per bundle locale.
  TextMap<std::string> bundles;
  for (const auto& [bundle_locale, ids] : needed) {
    auto text = catalog.artifacts->find(bundle_locale);
    if (text == catalog.artifacts->end())
      return nuvra::unexpected(
          fail("I18N_BROWSER_BUNDLE", "browser partition refers to missing bundle " + quote_text(bundle_locale)));
    NUVRA_TRY(std::string partition, bundle_partition(text->second, ids));
    bundles.emplace(std::string(bundle_locale), std::move(partition));
  }
  // 8. Revision payload, then the document; both write the shared members alike.
  json::Writer payload;
  json::begin_array(payload);
  bool first = true;
  json::write_separator(payload, first);
  json::write_u64(payload, 1);
  for (std::string_view text : {BROWSER_RUNTIME, catalog.revision, catalog.formats_revision, locale}) {
    json::write_separator(payload, first);
    json::write_string(payload, text);
  }
  json::write_separator(payload, first);
  write_browser_messages_json(payload, messages);
  json::write_separator(payload, first);
  write_text_map(payload, bundles);
  json::end_array(payload);
  auto payload_text = json::finish_writing(std::move(payload));
  if (!payload_text) return nuvra::unexpected(internal_json_error(payload_text.error()));

  json::Writer w;
  w.out.reserve(payload_text->size() + 200);
  json::begin_object(w);
  bool f = true;
  json::write_key(w, f, "schema_version");
  json::write_u64(w, 1);
  const std::pair<std::string_view, std::string_view> texts[] = {{"runtime", BROWSER_RUNTIME},
                                                                 {"catalog_revision", catalog.revision},
                                                                 {"formats_revision", catalog.formats_revision},
                                                                 {"requested_locale", locale}};
  for (const auto& [k, v] : texts) {
    json::write_key(w, f, k);
    json::write_string(w, v);
  }
  json::write_key(w, f, "messages");
  write_browser_messages_json(w, messages);
  json::write_key(w, f, "bundles");
  write_text_map(w, bundles);
  json::write_key(w, f, "revision");
  json::write_string(w, sha256_hex(*payload_text));
  json::end_object(w);
  auto document = json::finish_writing(std::move(w));
  if (!document) return nuvra::unexpected(internal_json_error(document.error()));
  return std::move(document).value();
}

}  // namespace nuvra::i18n
