// Fluent parser, top level: the resource, its entries and comments, attributes, and Junk.
// Failures follow the grammar's ordered choice: an attribute, or a placeable that starts a
// continuation line, that fails to parse ends its message where that line began (the
// line turns into Junk); any other failure fails the whole entry, which becomes Junk from
// its first line up to the next line that can begin an entry.
#include <optional>

#include "fluent/fluent.h"
#include "fluent/internal/parser.h"

namespace nuvra::fluent {
namespace internal {

void Parser::parse_resource(Resource& resource) {
  pos = skip_blank_block(pos);
  // A "#" comment directly above a message or term belongs to it; it is held back
  // until the next entry shows whether it parsed as one.
  std::optional<Entry> held;
  while (pos < n) {
    Entry entry = parse_entry_or_junk(resource.errors);
    uint32_t end = pos;
    pos = skip_blank_block(pos);
    bool directly_followed = pos == end && pos < n;
    if (entry.kind == EntryKind::Comment && directly_followed) {
      if (held) resource.entries.push_back(*held);
      held = entry;
      continue;
    }
    if (held) {
      if (entry.kind == EntryKind::Message || entry.kind == EntryKind::Term) {
        entry.comment = held->comment;
        entry.range.start = held->range.start;
      } else {
        resource.entries.push_back(*held);
      }
      held.reset();
    }
    resource.entries.push_back(entry);
  }
  if (held) resource.entries.push_back(*held);
}

Entry Parser::parse_entry_or_junk(std::vector<ParseError>& errors) {
  uint32_t start = pos;
  depth = 0;
  std::optional<ParseError> carried = deferred;
  deferred.reset();
  ParseError error;
  Parsed<Entry> entry = parse_entry();
  if (entry.ok()) {
    Done end = expect_line_end();
    if (end.ok()) return entry.value();
    error = end.error();
  } else {
    error = entry.error();
  }
  parts.clear();
  positional.clear();
  named.clear();
  variants.clear();
  attributes.clear();
  comment_lines.clear();

  // Junk: the entry's first line, then every following line that does not begin with a
  // letter, "-" or "#" (blank lines included).
  uint32_t end = start;
  auto skip_line = [&] {
    while (end < n && src[end] != '\n') ++end;
    if (end < n) ++end;
  };
  skip_line();
  while (end < n && !is_id_start(static_cast<unsigned char>(src[end])) && src[end] != '-' && src[end] != '#') skip_line();
  pos = end;

  // Report the farthest failure of this entry, unless the previous entry left one on
  // this very Junk (a failed attribute or continuation line).
  if (deferred && deferred->range.start > error.range.start) error = *deferred;
  if (carried && carried->range.start >= start && (carried->range.start < end || end == n)) error = *carried;
  deferred.reset();
  errors.push_back(error);

  Entry junk;
  junk.kind = EntryKind::Junk;
  junk.content = slice(start, end);
  junk.range = {start, end};
  return junk;
}

Parsed<Entry> Parser::parse_entry() {
  int c = ch(pos);
  if (c == '#') return parse_comment();
  if (c == '-') return parse_term();
  if (is_id_start(c)) return parse_message();
  return fail(ErrorKind::ExpectedEntry);
}

Parsed<Entry> Parser::parse_comment() {
  uint32_t start = pos;
  size_t mark = comment_lines.size();
  int level = -1;  // number of '#' minus one
  while (true) {
    int sigils = -1;
    while (ch(pos) == '#' && sigils < (level == -1 ? 2 : level)) {
      ++pos;
      ++sigils;
    }
    if (level == -1) level = sigils;
    uint32_t content = pos;
    if (ch(pos) != '\n') {
      NUVRA_TRY_VOID(expect(' ', " "));
      content = pos;
      pos = line_end(pos);
    }
    comment_lines.push_back(slice(content, pos));
    if (!is_next_line_comment(level)) break;
    pos = after(pos);
  }
  Entry entry;
  entry.kind = level == 0 ? EntryKind::Comment : level == 1 ? EntryKind::GroupComment : EntryKind::ResourceComment;
  entry.comment.lines = take(comment_lines, mark);
  entry.range = {start, pos};
  return entry;
}

// The next line continues the comment when it has the same number of '#' followed by a
// space or a line end (CR LF included).
bool Parser::is_next_line_comment(int level) const {
  if (ch(pos) != '\n') return false;
  uint32_t p = after(pos);
  for (int i = 0; i <= level; ++i, ++p) {
    if (ch(p) != '#') return false;
  }
  return ch(p) == ' ' || ch(p) == '\n';
}

Parsed<Entry> Parser::parse_message() {
  uint32_t start = pos;
  NUVRA_TRY(Identifier id, parse_identifier());
  pos = skip_blank_inline(pos);
  NUVRA_TRY_VOID(expect('=', "="));
  NUVRA_TRY(OptionalPattern value, parse_optional_pattern());
  NUVRA_TRY(List<Attribute> attrs, parse_attributes(!value.present));
  if (!value.present && attrs.empty()) return fail(ErrorKind::MissingMessageValue, id.name.text);
  Entry entry;
  entry.kind = EntryKind::Message;
  entry.id = id;
  entry.has_value = value.present;
  entry.value = value.pattern;
  entry.attributes = attrs;
  entry.range = {start, pos};
  return entry;
}

Parsed<Entry> Parser::parse_term() {
  uint32_t start = pos;
  ++pos;  // '-'
  NUVRA_TRY(Identifier id, parse_identifier());
  pos = skip_blank_inline(pos);
  NUVRA_TRY_VOID(expect('=', "="));
  NUVRA_TRY(OptionalPattern value, parse_optional_pattern());
  if (!value.present) return fail(ErrorKind::MissingTermValue, id.name.text);
  NUVRA_TRY(List<Attribute> attrs, parse_attributes(false));
  Entry entry;
  entry.kind = EntryKind::Term;
  entry.id = id;
  entry.has_value = true;
  entry.value = value.pattern;
  entry.attributes = attrs;
  entry.range = {start, pos};
  return entry;
}

// Attributes until the next line is not one. An attribute that fails as a whole (in
// its header, or on its pattern's first element) ends the list where its line began and
// the entry stays valid; except the first attribute of a message without value, which
// the message needs. A failure later in its pattern fails the entry.
Parsed<List<Attribute>> Parser::parse_attributes(bool first_is_required) {
  size_t mark = attributes.size();
  while (true) {
    uint32_t p = skip_blank(pos);
    if (ch(p) != '.') break;
    uint32_t line_end = pos;
    Marks saved = marks();
    bool failed_whole = false;
    Parsed<Attribute> attribute = parse_attribute(p, failed_whole);
    if (attribute.ok()) {
      attributes.push_back(attribute.value());
      continue;
    }
    if (!failed_whole || (first_is_required && attributes.size() == mark))
      return nuvra::unexpected(attribute.error());
    defer(attribute.error());
    restore(saved);
    pos = line_end;
    break;
  }
  return take(attributes, mark);
}

Parsed<Attribute> Parser::parse_attribute(uint32_t dot, bool& failed_whole) {
  failed_whole = true;
  pos = dot + 1;  // '.'
  NUVRA_TRY(Identifier id, parse_identifier());
  pos = skip_blank_inline(pos);
  NUVRA_TRY_VOID(expect('=', "="));
  pattern_failed_at_first = false;
  Parsed<OptionalPattern> value = parse_optional_pattern();
  if (!value.ok()) {
    failed_whole = pattern_failed_at_first;
    return nuvra::unexpected(value.error());
  }
  if (!value->present) return fail(ErrorKind::MissingValue);
  return Attribute{id, value->pattern};
}

}  // namespace internal

Resource parse(std::string_view source, LoneCr lone_cr) {
  Resource resource;
  resource.source = source;
  if (source.size() >= UINT32_MAX) {
    resource.errors.push_back({ErrorKind::SourceTooLarge, {0, 0}, {}});
    return resource;
  }
  internal::Parser parser(source, resource.arena, lone_cr);
  parser.parse_resource(resource);
  return resource;
}

}  // namespace nuvra::fluent
