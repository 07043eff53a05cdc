// The placeholder marking scan. It looks only at ASCII code units, so one template serves
// UTF-8 bytes and the three widths of a Python str's storage alike: a non-ASCII unit never
// equals a delimiter, and every cut or insertion point sits next to an ASCII unit.
#include "html_transform/marker.h"

#include <algorithm>
#include <array>

#include "html_transform/raw_text.h"
#include "html_transform/unit_search.h"
#include "html_transform/void_elements.h"
#include "util/internal_error.h"

namespace nuvra::html_transform {
namespace {

constexpr bool is_ascii_letter(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr uint32_t fold(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The units that end a run inside a tag, as bits of one table lookup per unit: the scan
// of names and unquoted values tests a different set at each place.
enum UnitClass : uint8_t { SPACE = 1, SLASH = 2, EQUALS = 4, GT = 8 };

constexpr std::array<uint8_t, 256> UNIT_CLASSES = [] {
  std::array<uint8_t, 256> table{};
  for (char c : {' ', '\t', '\n', '\f', '\r'}) table[static_cast<unsigned char>(c)] = SPACE;
  table['/'] = SLASH;
  table['='] = EQUALS;
  table['>'] = GT;
  return table;
}();

template <class Ch>
constexpr uint8_t class_of(Ch c) {
  const uint32_t unit = static_cast<uint32_t>(c);
  return unit < 256 ? UNIT_CLASSES[unit] : 0;
}

// First unit at or after p in one of the classes `stop`, or n.
template <class Ch>
size_t skip_until(const Ch* s, size_t p, size_t n, uint8_t stop) {
  while (p < n && !(class_of(s[p]) & stop)) ++p;
  return p;
}

template <class Ch>
size_t skip_spaces(const Ch* s, size_t p, size_t n) {
  while (p < n && (class_of(s[p]) & SPACE)) ++p;
  return p;
}

template <class Ch>
bool has_ascii_at(const Ch* s, size_t at, size_t n, std::string_view pat) {
  if (n - at < pat.size()) return false;
  for (size_t i = 0; i < pat.size(); ++i)
    if (s[at + i] != static_cast<Ch>(static_cast<unsigned char>(pat[i]))) return false;
  return true;
}

// First occurrence of the ASCII pattern at or after `from`, or n. Linear: each candidate
// costs at most pat.size() comparisons.
template <class Ch>
size_t find_ascii(const Ch* s, size_t from, size_t n, std::string_view pat) {
  while (true) {
    size_t at = find_unit(s, from, n, pat[0]);
    if (at == n || n - at < pat.size()) return n;
    if (has_ascii_at(s, at, n, pat)) return at;
    from = at + 1;
  }
}

template <class Ch>
bool equals_folded(const Ch* s, size_t size, std::u32string_view name) {
  if (size != name.size()) return false;
  for (size_t i = 0; i < size; ++i)
    if (fold(static_cast<uint32_t>(s[i])) != fold(static_cast<uint32_t>(name[i]))) return false;
  return true;
}

// Past `</template>` (any case, optional whitespace around) when only whitespace separates
// it from `from`; 0 when the text does not continue that way.
template <class Ch>
size_t match_empty_template_body(const Ch* s, size_t from, size_t n) {
  size_t p = from;
  while (p < n && is_html_space(s[p])) ++p;
  if (n - p < 11 || s[p] != '<' || s[p + 1] != '/' || !equals_ascii_fold(s + p + 2, 8, "template"))
    return 0;
  p += 10;
  while (p < n && is_html_space(s[p])) ++p;
  return p < n && s[p] == '>' ? p + 1 : 0;
}

struct StartTag {
  size_t name_end = 0;
  size_t insert_at = 0;  // end of the last attribute, or of the name
  size_t end = 0;        // past '>' or '/>', or the end of the text
  bool is_closed = false;  // by '>' or '/>': not when the text ends inside the tag
  bool empty_value = false;  // the last attribute is an `=` with no value (`<p a=>`)
  bool is_self_closing = false;
  bool has_placeholder_attr = false;
  ByteRange placeholder_value;
};

template <class Ch>
StartTag read_start_tag(const Ch* s, size_t start, size_t n, std::u32string_view placeholder_attr) {
  StartTag tag;
  size_t p = skip_until(s, start + 1, n, SPACE | SLASH | GT);
  tag.name_end = tag.insert_at = p;
  while (true) {
    if (p >= n) {
      tag.end = n;
      return tag;
    }
    const uint8_t cls = class_of(s[p]);
    if (cls & SPACE) {
      ++p;
      continue;
    }
    if (cls & SLASH) {
      if (p + 1 < n && s[p + 1] == '>') {
        tag.is_self_closing = tag.is_closed = true;
        tag.end = p + 2;
        return tag;
      }
      ++p;  // a stray '/' counts as whitespace
      continue;
    }
    if (cls & GT) {
      tag.is_closed = true;
      tag.end = p + 1;
      return tag;
    }
    // An attribute. Its first unit belongs to its name even when it is '=', as a browser
    // reads it: `<a =x>` names `=x`, and `<a =>` names `=`, which has no value. So every
    // round consumes at least one unit.
    size_t name_start = p;
    p = skip_until(s, p + 1, n, SPACE | SLASH | EQUALS | GT);
    size_t name_end = p;
    p = skip_spaces(s, p, n);
    size_t value_start = name_end, value_end = name_end;
    if (p < n && s[p] == '=') {
      p = skip_spaces(s, p + 1, n);
      if (p < n && (s[p] == '"' || s[p] == '\'')) {
        size_t close = find_unit(s, p + 1, n, static_cast<char>(s[p]));
        value_start = p + 1;
        value_end = close;
        p = close == n ? n : close + 1;
      } else {
        value_start = p;
        p = skip_until(s, p, n, SPACE | GT);  // '/' and '=' belong to it
        value_end = p;
        tag.empty_value = p == value_start;  // then a '>' (or the end) follows: nothing comes after
      }
    } else {
      p = name_end;  // a bare name; the whitespace after it is read again above
    }
    tag.insert_at = p;
    if (equals_folded(s + name_start, name_end - name_start, placeholder_attr)) {
      tag.has_placeholder_attr = true;  // the last match wins
      tag.placeholder_value = {static_cast<uint32_t>(value_start), static_cast<uint32_t>(value_end)};
    }
  }
}

}  // namespace

template <class Ch>
MarkPlan plan_marks(const Ch* s, size_t n, std::u32string_view placeholder_attr) {
  ensure(n <= UINT32_MAX, "mark_html: text longer than 4 GiB");
  MarkPlan plan;
  uint32_t depth = 0;
  size_t pos = 0;
  auto past = [n](size_t at, size_t width) { return at == n ? n : at + width; };
  while (pos < n) {
    size_t start = find_unit(s, pos, n, '<');
    if (start == n) break;
    size_t rest = n - start;
    uint32_t next = rest >= 2 ? static_cast<uint32_t>(s[start + 1]) : 0;
    if (has_ascii_at(s, start, n, "<!--")) {
      // The search starts after `<!--`, so `<!-->` is not closed by its own `->`.
      pos = past(find_ascii(s, start + 4, n, "-->"), 3);
    } else if (has_ascii_at(s, start, n, "<![CDATA[")) {
      pos = past(find_ascii(s, start + 9, n, "]]>"), 3);
    } else if (next == '!' || next == '?') {
      pos = past(find_unit(s, start, n, '>'), 1);
    } else if (next == '/') {
      size_t name_end = skip_until(s, start + 2, n, SPACE | GT);
      if (depth > 0 && !is_void_element(s + start + 2, name_end - start - 2)) --depth;
      pos = past(find_unit(s, name_end, n, '>'), 1);
    } else if (!is_ascii_letter(next)) {
      pos = start + 1;  // `a < b`, `<3`, a lone '<': text
    } else {
      StartTag tag = read_start_tag(s, start, n, placeholder_attr);
      // The text ends inside the tag: it is copied as it stands, like other markup the scan
      // cannot read. The tag's scan reached the end, so this costs no second look.
      if (!tag.is_closed) break;
      const Ch* name = s + start + 1;
      size_t name_size = tag.name_end - start - 1;
      if (tag.has_placeholder_attr && !tag.is_self_closing && tag.end < n &&
          equals_ascii_fold(name, name_size, "template")) {
        if (size_t end = match_empty_template_body(s, tag.end, n)) {
          plan.placeholders.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(tag.insert_at),
                                       static_cast<uint32_t>(end), tag.placeholder_value, depth == 0,
                                       tag.empty_value});
          pos = end;
          continue;
        }
      }
      if (depth == 0) {
        plan.insertions.push_back(static_cast<uint32_t>(tag.insert_at));
        if (tag.empty_value) plan.empty_values.push_back(static_cast<uint32_t>(tag.insert_at));
      }
      pos = tag.end;
      if (tag.is_self_closing || is_void_element(name, name_size)) continue;
      if (std::string_view raw = raw_text_element(name, name_size); !raw.empty()) {
        // The body is text; its end tag runs to its first '>'. A plaintext body has none.
        size_t end = find_raw_text_end(s, tag.end, n, raw);
        pos = end == n ? n : past(find_unit(s, end + 2 + raw.size(), n, '>'), 1);
      } else {
        ++depth;  // at most one per three units, so it cannot wrap
      }
    }
  }
  return plan;
}

template MarkPlan plan_marks<uint8_t>(const uint8_t*, size_t, std::u32string_view);
template MarkPlan plan_marks<uint16_t>(const uint16_t*, size_t, std::u32string_view);
template MarkPlan plan_marks<uint32_t>(const uint32_t*, size_t, std::u32string_view);

ByteRange segment_range(const MarkPlan& plan, size_t i, uint32_t size) {
  const auto& ph = plan.placeholders;
  uint32_t start = i == 0 ? 0 : ph[i - 1].end;
  uint32_t end = i == ph.size() ? size : ph[i].start;
  return {start, end};
}

namespace {

std::span<const uint32_t> points_within(const std::vector<uint32_t>& points, ByteRange segment) {
  auto first = std::lower_bound(points.begin(), points.end(), segment.start);
  auto last = std::upper_bound(first, points.end(), segment.end);
  return {first, last};
}

}  // namespace

std::span<const uint32_t> insertions_within(const MarkPlan& plan, ByteRange segment) {
  return points_within(plan.insertions, segment);
}

std::span<const uint32_t> empty_values_within(const MarkPlan& plan, ByteRange segment) {
  return points_within(plan.empty_values, segment);
}

std::string splice_text(std::span<const std::string> root_attributes) {
  std::string out;
  for (const std::string& name : root_attributes) {
    out += ' ';
    out += name;
    out += "=\"\"";
  }
  return out;
}

MarkResult mark_html(std::string_view html, std::span<const std::string> root_attributes,
                     std::string_view placeholder_attr) {
  std::u32string attr_units(placeholder_attr.begin(), placeholder_attr.end());
  for (char32_t& unit : attr_units) unit &= 0xFF;  // bytes, not sign-extended chars
  MarkPlan plan = plan_marks(reinterpret_cast<const uint8_t*>(html.data()), html.size(), attr_units);
  std::string splice = splice_text(root_attributes);
  auto slice = [&](uint32_t a, uint32_t b) { return html.substr(a, b - a); };

  MarkResult result;
  const uint32_t size = static_cast<uint32_t>(html.size());
  for (size_t i = 0; i <= plan.placeholders.size(); ++i) {
    ByteRange range = segment_range(plan, i, size);
    std::string segment;
    uint32_t from = range.start;
    if (!splice.empty()) {
      std::span<const uint32_t> empty = empty_values_within(plan, range);
      for (uint32_t at : insertions_within(plan, range)) {
        segment.append(slice(from, at));
        if (!empty.empty() && empty.front() == at) {
          segment.append("\"\"");
          empty = empty.subspan(1);
        }
        segment.append(splice);
        from = at;
      }
    }
    segment.append(slice(from, range.end));
    result.segments.push_back(std::move(segment));
    if (i == plan.placeholders.size()) break;
    const MarkPlaceholder& ph = plan.placeholders[i];
    MarkedPlaceholder entry;
    entry.id = std::string(slice(ph.id.start, ph.id.end));
    entry.placeholder_html = std::string(slice(ph.start, ph.insert_at));
    if (ph.is_root) {
      if (ph.empty_value && !splice.empty()) entry.placeholder_html += "\"\"";
      entry.placeholder_html += splice;
      entry.added_attributes.assign(root_attributes.begin(), root_attributes.end());
    }
    entry.placeholder_html.append(slice(ph.insert_at, ph.end));
    result.placeholders.push_back(std::move(entry));
  }
  return result;
}

}  // namespace nuvra::html_transform
