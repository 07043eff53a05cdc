// Construction helpers of I18nError and its diagnostic JSON.
#include "i18n/formats/i18n_error.h"

#include "i18n/locale_internal.h"

namespace nuvra::i18n {

// Leaves path, the positions and message_id empty, and related without entries.
I18nError make_i18n_error(std::string code, std::string message) {
  I18nError e;
  e.code = std::move(code);
  e.message = std::move(message);
  return e;
}

I18nError internal_json_error(const json::Error& failure) {
  return make_i18n_error("I18N_INTERNAL_JSON", failure.display());
}

// Each element is an object with its six keys in a fixed order, and an empty vector writes
// "related":[]. first_element and first_key track the commas of the array and of each object apart
// from the caller's is_first. Returns the writer's status rather than checking each write.
json::Status write_diagnostic_related(json::Writer& w, bool& is_first,
                                      const std::vector<RelatedLocation>& related) {
  json::write_key(w, is_first, "related");
  json::begin_array(w);
  bool first_element = true;
  for (const RelatedLocation& r : related) {
    json::write_separator(w, first_element);
    json::begin_object(w);
    bool first_key = true;
    json::write_key(w, first_key, "message");
    json::write_string(w, r.message);
    json::write_key(w, first_key, "path");
    json::write_string(w, r.path);
    json::write_key(w, first_key, "start");
    json::write_u64(w, r.start);
    json::write_key(w, first_key, "end");
    json::write_u64(w, r.end);
    json::write_key(w, first_key, "line");
    json::write_u64(w, r.line);
    json::write_key(w, first_key, "column");
    json::write_u64(w, r.column);
    json::end_object(w);
  }
  json::end_array(w);
  return json::writer_status(w);
}

namespace {

// An absent value becomes JSON null, so every key always appears in the diagnostic.
void write_optional_text(json::Writer& w, const std::optional<std::string>& text) {
  if (text) json::write_string(w, *text);
  else json::write_null(w);
}

// The 32-bit value goes through the 64-bit writer, which widens it without change.
void write_optional_u32(json::Writer& w, std::optional<uint32_t> value) {
  if (value) json::write_u64(w, *value);
  else json::write_null(w);
}

}  // namespace

std::string i18n_error_diagnostic_json(const I18nError& error) {
  json::Writer w;
  w.out.reserve(128);
  json::begin_object(w);
  bool is_first = true;
  json::write_key(w, is_first, "code");
  json::write_string(w, error.code);
  json::write_key(w, is_first, "message");
  json::write_string(w, error.message);
  json::write_key(w, is_first, "path");
  write_optional_text(w, error.path);
  json::write_key(w, is_first, "start");
  write_optional_u32(w, error.start);
  json::write_key(w, is_first, "end");
  write_optional_u32(w, error.end);
  json::write_key(w, is_first, "line");
  write_optional_u32(w, error.line);
  json::write_key(w, is_first, "column");
  write_optional_u32(w, error.column);
  json::write_key(w, is_first, "message_id");
  write_optional_text(w, error.message_id);
  (void)write_diagnostic_related(w, is_first, error.related);
  json::end_object(w);
  auto written = json::finish_writing(std::move(w));
  if (written) return std::move(written).value();
  // The fallback keeps only the message, quoted by quote_text, with the code replaced and every
  // other field dropped.
  return "{\"code\":\"I18N_INTERNAL_JSON\",\"message\":" + quote_text(error.message) + "}";
}

}  // namespace nuvra::i18n
