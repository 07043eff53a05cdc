// Strict parser and canonical writer of Unicode BCP 47 locale identifiers. A cursor walks
// the "-"-separated subtags once; each construct (language identifier, -u-, -t-, other
// extensions, -x-) takes the subtags whose shape fits it and leaves the rest to the caller.
// Subtags are stored in normal case and in canonical order, so writing is a plain walk.
#include <algorithm>

#include "i18n/locale.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

bool all_alpha(std::string_view s) { return std::all_of(s.begin(), s.end(), is_alpha); }
bool all_digit(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }
bool all_alnum(std::string_view s) { return std::all_of(s.begin(), s.end(), is_alnum); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}
std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}
std::string to_title(std::string_view s) {
  std::string out = to_lower(s);
  if (!out.empty()) out[0] = upper(out[0]);
  return out;
}

// Subtag shapes of the Unicode locale identifier grammar.
bool is_language(std::string_view s) {
  return ((s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8)) && all_alpha(s);
}
bool is_script(std::string_view s) { return s.size() == 4 && all_alpha(s); }
bool is_region(std::string_view s) {
  return (s.size() == 2 && all_alpha(s)) || (s.size() == 3 && all_digit(s));
}
bool is_variant(std::string_view s) {
  if (s.size() >= 5 && s.size() <= 8) return all_alnum(s);
  return s.size() == 4 && is_digit(s[0]) && all_alnum(s);
}
bool is_alnum_3_8(std::string_view s) { return s.size() >= 3 && s.size() <= 8 && all_alnum(s); }
bool is_unicode_key(std::string_view s) {
  return s.size() == 2 && is_alnum(s[0]) && is_alpha(s[1]);
}
bool is_transform_key(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && is_digit(s[1]);
}
bool is_other_subtag(std::string_view s) { return s.size() >= 2 && s.size() <= 8 && all_alnum(s); }
bool is_private_subtag(std::string_view s) {
  return s.size() >= 1 && s.size() <= 8 && all_alnum(s);
}

// Walks the subtags of one text. The empty text is one empty subtag, and "en-" ends with
// an empty subtag, so empty subtags reach the shape checks and fail there.
struct SubtagCursor {
  std::string_view text;
  size_t start = 0;  // offset of the current subtag
  size_t end = 0;    // offset just past it
  bool has_current = true;

  explicit SubtagCursor(std::string_view t) : text(t) { end = find_end(0); }
  size_t find_end(size_t from) const {
    size_t dash = text.find('-', from);
    return dash == std::string_view::npos ? text.size() : dash;
  }
  bool done() const { return !has_current; }
  std::string_view current() const { return text.substr(start, end - start); }
  void advance() {
    if (end >= text.size()) {
      has_current = false;
      return;
    }
    start = end + 1;
    end = find_end(start);
  }
};

enum class IdMode : uint8_t {
  Locale,     // main identifier: a subtag that fits nowhere is an error
  Transform,  // -t- language: stop before a subtag that fits nowhere
};

// Sorts the variants; a repeated variant is an invalid subtag.
Result<void, LocaleParseError> finish_variants(std::vector<std::string>& variants) {
  std::sort(variants.begin(), variants.end());
  if (std::adjacent_find(variants.begin(), variants.end()) != variants.end())
    return unexpected(LocaleParseError::InvalidSubtag);
  return {};
}

// language [-script] [-region] (-variant)*; stops before a singleton.
Result<LanguageId, LocaleParseError> parse_language_id(SubtagCursor& cur, IdMode mode) {
  LanguageId id;
  if (cur.done() || !is_language(cur.current()))
    return unexpected(LocaleParseError::InvalidLanguage);
  id.language = to_lower(cur.current());
  cur.advance();

  enum class Next : uint8_t { Script, Region, Variant } next = Next::Script;
  while (!cur.done()) {
    std::string_view s = cur.current();
    if (s.size() == 1) break;  // an extension singleton
    if (next == Next::Script && is_script(s)) {
      id.script = to_title(s);
      next = Next::Region;
    } else if (next != Next::Variant && is_region(s)) {
      id.region = to_upper(s);
      next = Next::Variant;
    } else if (is_variant(s)) {
      id.variants.push_back(to_lower(s));
      next = Next::Variant;
    } else if (mode == IdMode::Transform) {
      break;
    } else {
      return unexpected(LocaleParseError::InvalidSubtag);
    }
    cur.advance();
  }
  NUVRA_TRY_VOID(finish_variants(id.variants));
  return id;
}

// Sorts fields by key and keeps the first of each repeated key (stable sort keeps input
// order among equal keys).
void finish_fields(std::vector<ExtensionField>& fields) {
  std::stable_sort(fields.begin(), fields.end(),
                   [](const ExtensionField& a, const ExtensionField& b) { return a.key < b.key; });
  fields.erase(
      std::unique(fields.begin(), fields.end(),
                  [](const ExtensionField& a, const ExtensionField& b) { return a.key == b.key; }),
      fields.end());
}

void append_value(std::string& value, std::string_view subtag) {
  if (!value.empty()) value += '-';
  value += to_lower(subtag);
}

// -u- (attribute)* (key (-type)*)*, at least one attribute or key.
Result<void, LocaleParseError> parse_unicode(SubtagCursor& cur, Locale& out) {
  while (!cur.done() && is_alnum_3_8(cur.current())) {
    out.unicode_attributes.push_back(to_lower(cur.current()));
    cur.advance();
  }
  std::vector<ExtensionField>& keywords = out.unicode_keywords;
  while (!cur.done()) {
    std::string_view s = cur.current();
    if (s.size() == 2) {
      if (!is_unicode_key(s)) return unexpected(LocaleParseError::InvalidExtension);
      keywords.push_back({to_lower(s), {}});
    } else if (!keywords.empty() && is_alnum_3_8(s)) {
      append_value(keywords.back().value, s);
    } else {
      break;
    }
    cur.advance();
  }
  if (out.unicode_attributes.empty() && keywords.empty())
    return unexpected(LocaleParseError::InvalidExtension);
  // A value of "true" is implied by a bare key; the canonical form leaves it out.
  for (ExtensionField& k : keywords)
    if (k.value == "true") k.value.clear();
  std::sort(out.unicode_attributes.begin(), out.unicode_attributes.end());
  out.unicode_attributes.erase(
      std::unique(out.unicode_attributes.begin(), out.unicode_attributes.end()),
      out.unicode_attributes.end());
  finish_fields(keywords);
  out.has_unicode = true;
  return {};
}

// -t- [language id] (tkey (-tvalue)+)*, at least one of the two. Unlike a -u- type, a
// tfield value "true" is kept: dropping it would leave a key without its required value
// and a canonical text that no longer parses.
Result<void, LocaleParseError> parse_transform(SubtagCursor& cur, Locale& out) {
  if (!cur.done() && is_language(cur.current())) {
    NUVRA_TRY(LanguageId id, parse_language_id(cur, IdMode::Transform));
    out.transform_language = std::move(id);
  }
  std::vector<ExtensionField>& fields = out.transform_fields;
  while (!cur.done()) {
    std::string_view s = cur.current();
    if (is_transform_key(s)) {
      if (!fields.empty() && fields.back().value.empty())
        return unexpected(LocaleParseError::InvalidExtension);
      fields.push_back({to_lower(s), {}});
    } else if (!fields.empty() && is_alnum_3_8(s)) {
      append_value(fields.back().value, s);
    } else {
      break;
    }
    cur.advance();
  }
  if (!fields.empty() && fields.back().value.empty())
    return unexpected(LocaleParseError::InvalidExtension);
  if (!out.transform_language && fields.empty())
    return unexpected(LocaleParseError::InvalidExtension);
  finish_fields(fields);
  out.has_transform = true;
  return {};
}

// -x- (1*8alphanum)+ : takes every remaining subtag.
Result<void, LocaleParseError> parse_private_use(SubtagCursor& cur, Locale& out) {
  for (; !cur.done(); cur.advance()) {
    if (!is_private_subtag(cur.current())) return unexpected(LocaleParseError::InvalidExtension);
    out.private_use.push_back(to_lower(cur.current()));
  }
  if (out.private_use.empty()) return unexpected(LocaleParseError::InvalidExtension);
  return {};
}

// -{singleton}- (2*8alphanum)+ for the singletons without a grammar of their own.
Result<void, LocaleParseError> parse_other(SubtagCursor& cur, char singleton, Locale& out) {
  OtherExtension ext{singleton, {}};
  for (; !cur.done() && is_other_subtag(cur.current()); cur.advance())
    ext.subtags.push_back(to_lower(cur.current()));
  if (ext.subtags.empty()) return unexpected(LocaleParseError::InvalidExtension);
  out.other_extensions.push_back(std::move(ext));
  return {};
}

Result<void, LocaleParseError> parse_extensions(SubtagCursor& cur, Locale& out) {
  while (!cur.done()) {
    std::string_view s = cur.current();
    if (s.size() != 1 || !is_alnum(s[0])) return unexpected(LocaleParseError::InvalidExtension);
    char singleton = lower(s[0]);
    cur.advance();
    switch (singleton) {
      case 'u':
        if (out.has_unicode) return unexpected(LocaleParseError::DuplicatedExtension);
        NUVRA_TRY_VOID(parse_unicode(cur, out));
        break;
      case 't':
        if (out.has_transform) return unexpected(LocaleParseError::DuplicatedExtension);
        NUVRA_TRY_VOID(parse_transform(cur, out));
        break;
      case 'x':
        return parse_private_use(cur, out);  // always last: it takes the rest
      default: {
        for (const OtherExtension& e : out.other_extensions)
          if (e.singleton == singleton) return unexpected(LocaleParseError::DuplicatedExtension);
        NUVRA_TRY_VOID(parse_other(cur, singleton, out));
      }
    }
  }
  return {};
}

}  // namespace

std::string_view locale_parse_error_text(LocaleParseError error) {
  switch (error) {
    case LocaleParseError::InvalidLanguage:
      return "The given language subtag is invalid";
    case LocaleParseError::InvalidSubtag:
      return "Invalid subtag";
    case LocaleParseError::InvalidExtension:
      return "Invalid extension";
    case LocaleParseError::DuplicatedExtension:
      return "Duplicated extension";
  }
  return "Invalid subtag";
}

Result<Locale, LocaleParseError> parse_locale(std::string_view text) {
  SubtagCursor cur(text);
  Locale out;
  NUVRA_TRY(out.id, parse_language_id(cur, IdMode::Locale));
  NUVRA_TRY_VOID(parse_extensions(cur, out));
  // Other extensions are few (one per singleton), so sorting them here is cheap.
  std::sort(
      out.other_extensions.begin(), out.other_extensions.end(),
      [](const OtherExtension& a, const OtherExtension& b) { return a.singleton < b.singleton; });
  return out;
}

void append_language_id(std::string& out, const LanguageId& id) {
  out += id.language;
  if (!id.script.empty()) out.append("-").append(id.script);
  if (!id.region.empty()) out.append("-").append(id.region);
  for (const std::string& v : id.variants) out.append("-").append(v);
}

namespace {

void append_fields(std::string& out, const std::vector<ExtensionField>& fields) {
  for (const ExtensionField& f : fields) {
    out.append("-").append(f.key);
    if (!f.value.empty()) out.append("-").append(f.value);
  }
}

void append_unicode(std::string& out, const Locale& locale) {
  out += "-u";
  for (const std::string& a : locale.unicode_attributes) out.append("-").append(a);
  append_fields(out, locale.unicode_keywords);
}

void append_transform(std::string& out, const Locale& locale) {
  out += "-t";
  if (locale.transform_language) {
    // The transformed language is written all lower case.
    std::string lang;
    append_language_id(lang, *locale.transform_language);
    out.append("-").append(to_lower(lang));
  }
  append_fields(out, locale.transform_fields);
}

}  // namespace

std::string write_locale(const Locale& locale) {
  std::string out;
  append_language_id(out, locale.id);
  // Extensions in singleton order: the other extensions interleave with 't' and 'u'.
  bool wrote_t = !locale.has_transform, wrote_u = !locale.has_unicode;
  auto flush_until = [&](char singleton) {
    if (!wrote_t && 't' < singleton) {
      append_transform(out, locale);
      wrote_t = true;
    }
    if (!wrote_u && 'u' < singleton) {
      append_unicode(out, locale);
      wrote_u = true;
    }
  };
  for (const OtherExtension& e : locale.other_extensions) {
    flush_until(e.singleton);
    out.append("-").push_back(e.singleton);
    for (const std::string& s : e.subtags) out.append("-").append(s);
  }
  flush_until('x');
  if (!locale.private_use.empty()) {
    out += "-x";
    for (const std::string& s : locale.private_use) out.append("-").append(s);
  }
  return out;
}

}  // namespace nuvra::i18n
