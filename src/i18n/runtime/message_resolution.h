// Resolving one compiled output for one requested locale with typed arguments: the output
// is found by exact manifest lookup, the arguments are checked against the output's
// contract (names, wire types, bidi controls, paragraph boundaries, value shapes) and only
// then handed to the output's run-time bundle as strings. Rich resolution adds Slots: a
// fresh random marker per Slot goes in as the Slot's argument, and the resolved text is
// cut at the markers into text and Slot segments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/formats/artifact_loader.h"
#include "i18n/formats/i18n_error.h"
#include "i18n/format/number_format.h"

namespace nuvra::i18n {

// NUMBER's formatting through `cache`, which must outlive every bundle given the hook.
NumberFormatHook number_format_hook(NumberFormatterCache& cache);

// One argument as the caller sends it: a wire type ("str", "int", "decimal", "datetime",
// "slot") and the value as text.
struct TaggedArg {
  std::string type;
  std::string value;
  bool operator==(const TaggedArg&) const = default;
};
using ArgumentMap = TextMap<TaggedArg>;

// A JSON object from name to {"type","value"} (or [type, value]); a repeated name keeps
// its later entry. Any reading failure is I18N_ARGUMENT_JSON.
I18nResult<ArgumentMap> read_argument_map(std::string_view args_json);

// Compact object, names in byte order, each value {"type":...,"value":...}.
json::Result<std::string> write_tagged_args_json(const ArgumentMap& args);

// True for ASCII text holding a 'T' and either ending in 'Z' or holding '+' or '-' after
// the first 'T'.
bool is_datetime_wire_text(std::string_view text);

struct ResolveResult {
  std::string text;
  std::string requested_locale;
  std::string selected_locale;
  std::string owner;
  std::string owner_source_locale;
  std::string selected_layer;
  std::string selected_path;
  bool used_fallback = false;
  bool operator==(const ResolveResult&) const = default;
};

// The first failure in this order: I18N_OUTPUT_MISSING, I18N_ARGUMENT_JSON,
// I18N_ARGUMENT_SET, then per parameter in name order I18N_ARGUMENT_TYPE_UNSUPPORTED,
// I18N_ARGUMENT_TAG, I18N_ARGUMENT_BIDI, I18N_ARGUMENT_PARAGRAPH, I18N_ARGUMENT_VALUE;
// then I18N_ARTIFACT_BUNDLE, I18N_ARTIFACT_MESSAGE, I18N_ARTIFACT_VALUE, I18N_FORMAT.
I18nResult<ResolveResult> resolve_message_output(const LoadedArtifact& catalog, std::string_view locale,
                                                 std::string_view message_id, std::string_view args_json,
                                                 std::optional<std::string_view> attribute);

// The ResolveResult as compact JSON (text first, then the metadata); a writer failure is
// I18N_INTERNAL_JSON.
I18nResult<std::string> write_resolve_result_json(const ResolveResult& result);

// Where Slot marker nonces come from: fills 16 bytes, or returns false with a description
// of the failure. The default reads the operating system's random source.
struct RandomSource {
  bool (*fill)(void* context, std::span<uint8_t, 16> out, std::string& failure) = nullptr;
  void* context = nullptr;
};
RandomSource os_random_source();

// "__NUVRA_SLOT_" + 32 hex digits of nonce + "_" + SHA-256 hex of the name + "__"
// (112 bytes), or I18N_RANDOM.
I18nResult<std::string> make_slot_marker(std::string_view name, RandomSource random);

struct RichSegment {
  bool is_slot = false;
  std::string text;  // the text of a text segment, the name of a Slot segment
  bool operator==(const RichSegment&) const = default;
};

// Cuts `text` at the markers (name -> marker, ordered by name) into non-empty segments;
// I18N_REQUIRED_SLOT_MISSING names the smallest Slot that does not occur.
I18nResult<std::vector<RichSegment>> check_required_slots(std::string_view text, const TextMap<std::string>& markers);

// The rich result JSON: segments, then the metadata of `resolved`.
I18nResult<std::string> resolve_rich_json(const LoadedArtifact& catalog, std::string_view locale,
                                          std::string_view message_id, std::string_view args_json,
                                          std::string_view slot_names_json, std::optional<std::string_view> attribute,
                                          RandomSource random = os_random_source());

}  // namespace nuvra::i18n
