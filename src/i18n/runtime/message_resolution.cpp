// resolve_message_output and the rich resolution around it. Values are never converted:
// each argument is checked for the exact text shape of its type and passed on as a string.
#include "i18n/runtime/message_resolution.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "i18n/locale_internal.h"
#include "i18n/runtime/slot_marker_windows.h"
#include "i18n/runtime/text_shapes.h"
#include "util/sha256.h"

namespace nuvra::i18n {

namespace {

I18nError fail(const char* code, std::string message) { return make_i18n_error(code, std::move(message)); }

// A closed record with exactly the keys "type" and "value"; read_tagged_arg relies on field index
// 0 being "type" and 1 being "value".
constexpr json::FieldSpec TAGGED_ARG_FIELDS[] = {{"type"}, {"value"}};
constexpr json::RecordSpec TAGGED_ARG{"TaggedArg", TAGGED_ARG_FIELDS, json::RecordMode::Closed};

json::Result<TaggedArg> read_tagged_arg(json::Reader& reader) {
  TaggedArg arg;
  // Both fields are read as strings, so a number or other JSON value under either key fails the
  // read instead of being converted.
  NUVRA_TRY_VOID(json::read_record(reader, TAGGED_ARG, [&](json::Reader& r, uint32_t field) -> json::Status {
    NUVRA_TRY(std::string text, json::read_string(r));
    (field == 0 ? arg.type : arg.value) = std::move(text);
    return {};
  }));
  return arg;
}

// Formats names in the given order as a brace set of quoted texts, for example {"count", "name"};
// an empty list gives "{}".
std::string name_set(const std::vector<std::string_view>& names) {
  std::string out = "{";
  bool first = true;
  for (std::string_view name : names) {
    if (!first) out += ", ";
    first = false;
    out += quote_text(name);
  }
  out += "}";
  return out;
}

// The attribute is joined with a dot, so message "greeting" with attribute "title" is looked up as
// "greeting.title".
std::string output_key(std::string_view message_id, std::optional<std::string_view> attribute) {
  std::string key(message_id);
  if (attribute) {
    key += '.';
    key += *attribute;
  }
  return key;
}

using Output = ManifestTable::Output;
using Parameter = ManifestTable::Parameter;

// An unknown locale and an unknown key give the same I18N_OUTPUT_MISSING error, such as "no
// compiled output greeting.title for fr".
I18nResult<const Output*> find_output(const LoadedArtifact& catalog, std::string_view locale, const std::string& key) {
  if (const ManifestTable::Locale* outputs = catalog.manifest.find_locale(locale))
    if (const Output* output = catalog.manifest.find_output(*outputs, key)) return output;
  return unexpected(fail("I18N_OUTPUT_MISSING", "no compiled output " + key + " for " + std::string(locale)));
}

// The names of a map, in its order.
template <class Map>
std::vector<std::string_view> names_of(const Map& map) {
  std::vector<std::string_view> names;
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

// Compares in order, not as sets: declared {"a", "b"} against a map iterating "b" then "a" is
// false. resolve_message_output relies on this order match to walk arguments in step with the
// contract.
template <class Map>
bool same_names(const std::vector<std::string_view>& names, const Map& map) {
  if (names.size() != map.size()) return false;
  auto entry = map.begin();
  for (std::string_view name : names)
    if (name != (entry++)->first) return false;
  return true;
}

// The shape a value must have, chosen by the declared type (by the wire type for scalar).
bool has_shape(std::string_view shape, std::string_view value) {
  // For a scalar the shape is the wire type ("decimal"); otherwise it is the declared name
  // ("Decimal", "Slot"), so both decimal spellings are accepted. Any other shape, including "str",
  // passes.
  if (shape == "int") return is_canonical_int(value);
  if (shape == "Decimal" || shape == "decimal") return is_canonical_decimal(value);
  if (shape == "datetime") return is_datetime_wire_text(value);
  if (shape == "Slot") return is_slot_marker_text(value);
  return true;  // str
}

// Checks run in a fixed order: type tag, then bidi controls, then paragraph boundaries, then value
// shape. An unsupported declared type fails before the argument is looked at.
I18nResult<void> check_argument(std::string_view name_text, std::string_view declared_text, const TaggedArg& arg) {
  const std::string name(name_text);
  const std::string declared(declared_text);
  // Declared source type to required wire tag; only "Decimal" and "Slot" differ from their tag.
  static constexpr std::pair<std::string_view, std::string_view> WIRE_TYPES[] = {
      {"str", "str"}, {"int", "int"}, {"Decimal", "decimal"}, {"datetime", "datetime"}, {"Slot", "slot"}};
  std::string_view shape;
  if (declared == "scalar") {
    // A scalar takes its shape from the caller's tag, so a "decimal"-tagged scalar is checked as a
    // canonical decimal.
    if (arg.type != "str" && arg.type != "int" && arg.type != "decimal")
      return unexpected(
          fail("I18N_ARGUMENT_TAG", "$" + name + " expects a safe scalar wire type, got " + arg.type));
    shape = arg.type;
  } else {
    std::string_view wire;
    for (const auto& [type_name, wire_type] : WIRE_TYPES)
      if (declared == type_name) wire = wire_type;
    if (wire.empty())
      return unexpected(fail("I18N_ARGUMENT_TYPE_UNSUPPORTED", "unsupported source type " + declared + " for $" + name));
    if (arg.type != wire)
      return unexpected(fail("I18N_ARGUMENT_TAG",
                             "$" + name + " expects wire type " + std::string(wire) + ", got " + arg.type));
    // The declared name, not the wire tag, selects the shape, which is why has_shape matches
    // "Decimal" and "Slot".
    shape = declared;
  }
  // These two checks apply to every type, even "str", which has no shape check.
  if (contains_bidi_control(arg.value))
    return unexpected(fail("I18N_ARGUMENT_BIDI", "$" + name + " contains a prohibited bidi-control character"));
  if (contains_paragraph_boundary(arg.value))
    return unexpected(fail("I18N_ARGUMENT_PARAGRAPH", "$" + name + " contains a paragraph boundary"));
  if (!has_shape(shape, arg.value))
    return unexpected(fail("I18N_ARGUMENT_VALUE", "$" + name + " has an invalid " + declared + " wire value"));
  return {};
}

// Shares `first` with the caller so these seven keys follow whatever the caller wrote before, with
// correct separators; both result writers put their payload key first.
void write_metadata(json::Writer& w, bool& first, const ResolveResult& result) {
  json::write_key(w, first, "requested_locale");
  json::write_string(w, result.requested_locale);
  json::write_key(w, first, "selected_locale");
  json::write_string(w, result.selected_locale);
  json::write_key(w, first, "owner");
  json::write_string(w, result.owner);
  json::write_key(w, first, "owner_source_locale");
  json::write_string(w, result.owner_source_locale);
  json::write_key(w, first, "selected_layer");
  json::write_string(w, result.selected_layer);
  json::write_key(w, first, "selected_path");
  json::write_string(w, result.selected_path);
  json::write_key(w, first, "used_fallback");
  json::write_bool(w, result.used_fallback);
}

// A failure of the JSON writer is reported as an internal error, not under an I18N_ code.
I18nResult<std::string> finish(json::Writer&& writer) {
  json::Result<std::string> text = json::finish_writing(std::move(writer));
  if (!text) return unexpected(internal_json_error(text.error()));
  return std::move(text).value();
}

// getrandom may fill fewer bytes than asked, so the loop repeats until all 16 are filled, retries
// after EINTR, and on any other error stores the strerror text and returns false. The context
// pointer is ignored.
bool read_os_random(void*, std::span<uint8_t, 16> out, std::string& failure) {
  size_t filled = 0;
  while (filled < out.size()) {
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = std::strerror(errno);
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

// Draws allowed per Slot before resolve_rich_json gives up with I18N_SLOT_MARKER_COLLISION.
constexpr uint32_t MAX_MARKER_DRAWS = 32;

// What a drawn marker must not be: a marker window of the compiled bundles (found at load)
// or of the argument values, earlier markers included. Testing a draw against these sets
// rather than searching every text keeps a message with many Slots linear.
struct MarkerCollisions {
  // Windows of the loaded bundles, borrowed from the catalog, which must outlive this set.
  const MarkerWindows& bundles;
  // Windows of argument values and of markers drawn so far, grown through add_text.
  MarkerWindows arguments;

  // `text` must outlive the set.
  void add_text(std::string_view text) { add_marker_windows(text, arguments); }
  bool contains(std::string_view marker) const { return bundles.contains(marker) || arguments.contains(marker); }
};

}  // namespace

// Should the reader pass a name more than once, insert_or_assign keeps the later value. Any read
// error is reported as I18N_ARGUMENT_JSON with the reader's display text.
I18nResult<ArgumentMap> read_argument_map(std::string_view args_json) {
  json::Result<ArgumentMap> args = json::read_text<ArgumentMap>(args_json, [](json::Reader& r) -> json::Result<ArgumentMap> {
    ArgumentMap map;
    NUVRA_TRY_VOID(json::read_map(r, [&](json::Reader& rr, std::string&& name) -> json::Status {
      NUVRA_TRY(TaggedArg arg, read_tagged_arg(rr));
      map.insert_or_assign(std::move(name), std::move(arg));
      return {};
    }));
    return map;
  });
  if (!args) return unexpected(fail("I18N_ARGUMENT_JSON", "invalid message args: " + args.error().display()));
  return std::move(args).value();
}

// Writes the map in its order as {"name": {"type": ..., "value": ...}}, the form read_argument_map
// reads back; resolve_rich_json uses it to pass drawn Slot markers into resolve_message_output.
json::Result<std::string> write_tagged_args_json(const ArgumentMap& args) {
  json::Writer w;
  json::begin_object(w);
  bool first = true;
  for (const auto& [name, arg] : args) {
    json::write_key(w, first, name);
    json::begin_object(w);
    bool inner_first = true;
    json::write_key(w, inner_first, "type");
    json::write_string(w, arg.type);
    json::write_key(w, inner_first, "value");
    json::write_string(w, arg.value);
    json::end_object(w);
  }
  json::end_object(w);
  return json::finish_writing(std::move(w));
}

// A loose shape test: ASCII only, a 'T', and then either a final 'Z' or a '+' or '-' after the
// 'T', so hyphens before the 'T' never count as an offset. Empty text fails at the 'T' search
// before back() is reached.
bool is_datetime_wire_text(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  size_t t = text.find('T');
  if (t == std::string_view::npos) return false;
  if (text.back() == 'Z') return true;
  return text.find_first_of("+-", t + 1) != std::string_view::npos;
}

// The output is found before the arguments are parsed, so a missing output is reported even when
// the arguments JSON is invalid. The argument names must equal the contract's names in the same
// order; values stay strings.
I18nResult<ResolveResult> resolve_message_output(const LoadedArtifact& catalog, std::string_view locale,
                                                 std::string_view message_id, std::string_view args_json,
                                                 std::optional<std::string_view> attribute) {
  const ManifestTable& manifest = catalog.manifest;
  std::string key = output_key(message_id, attribute);
  NUVRA_TRY(const Output* entry, find_output(catalog, locale, key));
  NUVRA_TRY(ArgumentMap args, read_argument_map(args_json));
  std::span<const Parameter> contract = manifest.parameters(*entry);
  std::vector<std::string_view> declared;
  declared.reserve(contract.size());
  for (const Parameter& parameter : contract) declared.push_back(manifest.text(parameter.name));
  if (!same_names(declared, args))
    return unexpected(fail("I18N_ARGUMENT_SET", "message " + key + " expected args " + name_set(declared) +
                                                    ", got " + name_set(names_of(args))));

  std::vector<fluent::NamedValue> values;
  values.reserve(args.size());
  // Advances in step with the contract; same_names has already proved equal size and order, so
  // each parameter meets its own argument.
  auto arg = args.begin();
  for (const Parameter& parameter : contract) {
    std::string_view name = manifest.text(parameter.name);
    NUVRA_TRY_VOID(check_argument(name, manifest.text(parameter.type_name), arg->second));
    values.push_back({name, fluent::Value::string(arg->second.value)});
    ++arg;
  }

  std::string_view bundle_locale = manifest.text(entry->bundle_locale);
  auto bundle = catalog.runtime_bundles.find(bundle_locale);
  if (bundle == catalog.runtime_bundles.end())
    return unexpected(fail("I18N_ARTIFACT_BUNDLE", "manifest points to a missing bundle"));
  // Indexed by the output's manifest position; a null entry is a message the loader could not
  // link.
  const fluent::Entry* message = catalog.output_messages[manifest.index(*entry)];
  if (!message) return unexpected(fail("I18N_ARTIFACT_MESSAGE", "manifest points to a missing message"));
  if (!message->has_value) return unexpected(fail("I18N_ARTIFACT_VALUE", "linked internal message has no value"));

  std::vector<fluent::FormatError> errors;
  // Errors are collected, not thrown; any error fails the whole resolution, even though a text was
  // produced.
  std::string text = fluent::format_pattern(bundle->second, message->value, values, errors);
  if (!errors.empty())
    return unexpected(fail("I18N_FORMAT", "message format failed: " + fluent::describe_all(errors)));

  // used_fallback compares bytes, so a request for "fr-CA" served by the "fr" bundle reports true.
  return ResolveResult{std::move(text),
                       std::string(locale),
                       std::string(bundle_locale),
                       std::string(manifest.text(entry->owner)),
                       std::string(manifest.text(entry->owner_source_locale)),
                       std::string(manifest.text(entry->selected_layer)),
                       std::string(manifest.text(entry->selected_path)),
                       bundle_locale != locale};
}

// "text" comes first, then the shared metadata keys.
I18nResult<std::string> write_resolve_result_json(const ResolveResult& result) {
  json::Writer w;
  json::begin_object(w);
  bool first = true;
  json::write_key(w, first, "text");
  json::write_string(w, result.text);
  write_metadata(w, first, result);
  json::end_object(w);
  return finish(std::move(w));
}

// The lambda captures nothing, so it converts to a plain function pointer; the cache travels as
// the context pointer and must outlive the hook.
NumberFormatHook number_format_hook(NumberFormatterCache& cache) {
  return {[](void* context, const ProfileMap<NumberProfile>& profiles, std::string_view locale,
             std::string_view profile, std::string_view value) {
            return format_number_with_profile(*static_cast<NumberFormatterCache*>(context), profiles, locale, profile,
                                              value);
          },
          &cache};
}

// No context, since read_os_random ignores it.
RandomSource os_random_source() { return {read_os_random, nullptr}; }

// The marker is the prefix, 32 lowercase hex digits of the nonce (high nibble first, so byte 0xA7
// gives "a7"), an underscore, the SHA-256 hex of the Slot name, and "__".
I18nResult<std::string> make_slot_marker(std::string_view name, RandomSource random) {
  uint8_t nonce[16];
  std::string failure;
  if (!random.fill(random.context, std::span<uint8_t, 16>(nonce), failure))
    return unexpected(fail("I18N_RANDOM", "could not create a Slot marker: " + failure));
  static constexpr char HEX[] = "0123456789abcdef";
  std::string marker(SLOT_MARKER_PREFIX);
  marker.reserve(SLOT_MARKER_SIZE);
  for (uint8_t byte : nonce) {
    marker += HEX[byte >> 4];
    marker += HEX[byte & 15];
  }
  marker += '_';
  marker += sha256_hex(name);
  marker += "__";
  return marker;
}

// Splits the text at marker occurrences into text and Slot segments, always taking the earliest
// marker after the cursor. A marker found twice yields two Slot segments; a marker never found
// fails with I18N_REQUIRED_SLOT_MISSING, which empty text does whenever any marker is required.
I18nResult<std::vector<RichSegment>> check_required_slots(std::string_view text, const TextMap<std::string>& markers) {
  std::vector<RichSegment> segments;
  std::vector<const TextMap<std::string>::value_type*> entries;
  for (const auto& pair : markers) entries.push_back(&pair);
  std::vector<bool> seen(entries.size(), false);
  // Next occurrence of each marker at or after the cursor; searched again only once the
  // cursor has passed it, so the text is scanned once per marker.
  std::vector<size_t> next(entries.size(), 0);
  // Distinguishes "not yet searched" from a cached npos, since both start as stored values.
  std::vector<bool> searched(entries.size(), false);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t best = std::string_view::npos;
    size_t best_index = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      // A cached position is searched again only once the cursor has moved past it; a cached npos
      // is kept, as no later occurrence can exist.
      if (!searched[i] || (next[i] != std::string_view::npos && next[i] < pos)) {
        next[i] = text.find(entries[i]->second, pos);
        searched[i] = true;
      }
      // Strict less-than keeps the lower index when two markers start at the same offset.
      if (next[i] < best) {
        best = next[i];
        best_index = i;
      }
    }
    if (best == std::string_view::npos) {
      segments.push_back({false, std::string(text.substr(pos))});
      break;
    }
    // Empty text segments are not emitted, so adjacent markers give adjacent Slot segments.
    if (best > pos) segments.push_back({false, std::string(text.substr(pos, best - pos))});
    segments.push_back({true, entries[best_index]->first});
    seen[best_index] = true;
    // The cursor skips the whole marker, so text after it is never searched from inside it.
    pos = best + entries[best_index]->second.size();
  }
  // `seen` follows the map's iteration order, the same order in which `entries` was built above.
  size_t index = 0;
  for (const auto& [name, marker] : markers) {
    if (!seen[index++])
      return unexpected(fail("I18N_REQUIRED_SLOT_MISSING", "resolved rich message omitted required Slot $" + name));
  }
  return segments;
}

// Checks the requested Slot set against the output's Slot parameters, draws one collision-free
// marker per Slot, adds the markers as "slot" arguments, resolves through resolve_message_output
// (which checks the full argument set again), then splits the text at the markers.
I18nResult<std::string> resolve_rich_json(const LoadedArtifact& catalog, std::string_view locale,
                                          std::string_view message_id, std::string_view args_json,
                                          std::string_view slot_names_json, std::optional<std::string_view> attribute,
                                          RandomSource random) {
  const ManifestTable& manifest = catalog.manifest;
  std::string key = output_key(message_id, attribute);
  NUVRA_TRY(const Output* entry, find_output(catalog, locale, key));
  std::vector<std::string_view> declared;
  for (const Parameter& parameter : manifest.parameters(*entry))
    if (manifest.text(parameter.type_name) == "Slot") declared.push_back(manifest.text(parameter.name));

  // Names go into a map, so a repeated name in the list is kept once.
  json::Result<TextMap<bool>> given =
      json::read_text<TextMap<bool>>(slot_names_json, [](json::Reader& r) -> json::Result<TextMap<bool>> {
        TextMap<bool> names;
        NUVRA_TRY_VOID(json::read_list(r, [&](json::Reader& rr) -> json::Status {
          NUVRA_TRY(std::string name, json::read_string(rr));
          names.emplace(std::move(name), true);
          return {};
        }));
        return names;
      });
  if (!given) return unexpected(fail("I18N_SLOT_NAMES_JSON", "invalid Slot-name set: " + given.error().display()));
  if (!same_names(declared, given.value()))
    return unexpected(fail("I18N_SLOT_SET", "message " + key + " expected Slots " + name_set(declared) + ", got " +
                                                name_set(names_of(given.value()))));

  NUVRA_TRY(ArgumentMap args, read_argument_map(args_json));
  // Collisions are checked before any marker is drawn, so a Slot never overwrites a scalar
  // argument.
  for (const auto& [name, unused] : given.value())
    if (args.contains(name))
      return unexpected(
          fail("I18N_SLOT_ARGUMENT_COLLISION", "Slot names must not also appear in scalar message arguments"));

  TextMap<std::string> markers;
  MarkerCollisions collisions{catalog.bundle_marker_windows, {}};
  // Scalar values are registered first, so no marker can occur inside a caller's value.
  for (const auto& [name, arg] : args) collisions.add_text(arg.value);
  for (const auto& [name, unused] : given.value()) {
    std::string marker;
    // Draws are counted from 1, so a Slot gets at most MAX_MARKER_DRAWS attempts.
    for (uint32_t draw = 1;; ++draw) {
      NUVRA_TRY(marker, make_slot_marker(name, random));
      if (!collisions.contains(marker)) break;
      if (draw == MAX_MARKER_DRAWS)
        return unexpected(fail("I18N_SLOT_MARKER_COLLISION", "could not create a collision-free Slot marker"));
    }
    // The map's values stay where they are, so the set may view the stored marker.
    auto stored = args.emplace(name, TaggedArg{"slot", marker}).first;
    // Registering each stored marker keeps later Slots from drawing an earlier Slot's marker.
    collisions.add_text(stored->second.value);
    markers.emplace(name, std::move(marker));
  }

  json::Result<std::string> tagged = write_tagged_args_json(args);
  if (!tagged) return unexpected(internal_json_error(tagged.error()));
  // The full argument set is round-tripped through JSON so Slots and scalars pass the same checks;
  // the original message_id and attribute are passed again.
  NUVRA_TRY(ResolveResult resolved, resolve_message_output(catalog, locale, message_id, tagged.value(), attribute));
  NUVRA_TRY(std::vector<RichSegment> segments, check_required_slots(resolved.text, markers));

  json::Writer w;
  json::begin_object(w);
  bool first = true;
  json::write_key(w, first, "segments");
  json::begin_array(w);
  bool first_segment = true;
  // A Slot segment is written as {"type": "slot", "name": ...} and a text segment as {"type":
  // "text", "value": ...}.
  for (const RichSegment& segment : segments) {
    json::write_separator(w, first_segment);
    json::begin_object(w);
    bool inner_first = true;
    json::write_key(w, inner_first, "type");
    json::write_string(w, segment.is_slot ? "slot" : "text");
    json::write_key(w, inner_first, segment.is_slot ? "name" : "value");
    json::write_string(w, segment.text);
    json::end_object(w);
  }
  json::end_array(w);
  // The metadata keys follow "segments" in the same object.
  write_metadata(w, first, resolved);
  json::end_object(w);
  return finish(std::move(w));
}

}  // namespace nuvra::i18n
