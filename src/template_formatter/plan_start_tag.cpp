// The start tag of each element: its attributes and comments checked and placed, the
// directives inside it walked, its values formatted, and how it is written. A tag is a row
// of pieces (attributes and comments, in position order) after its name; only the white
// space between them and around "=" changes, and a formatted value replaces its inner value
// alone. Whether the row wraps, one piece a line, waits until the column the tag starts at
// is known, which is why planning the pieces and writing them are separate steps here.
#include <algorithm>
#include <string>

#include "template_formatter/attribute_value.h"
#include "template_formatter/engine.h"
#include "template_formatter/newline.h"
#include "template_formatter/plan_internal.h"
#include "template_formatter/suppression.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {

// Splits the inner value's content into its fragment body and the offset of that body, then adds
// base and the inner value's start to that offset to get a document offset. It reads
// attr.inner_value without checking it, so callers must know the attribute has one;
// walk_tag_directives checks is_template_with_inner first.
NestedText nested_text_of(const template_parser::HtmlAttr& attr, uint32_t base) {
  FragmentValue f = split_fragment_value(attr.inner_value->content);
  return {f.body, base + attr.inner_value->start_index + f.offset, f.is_fragment};
}

bool is_template_with_inner(const template_parser::HtmlAttr& a) {
  return a.kind == template_parser::HtmlAttrKind::Template && a.inner_value.has_value();
}

namespace {

// The start tag's span and its delimiter's, once the tag and its name are checked against
// the text and the delimiter against the parser's flag.
struct TagSpans {
  // Document offsets: the token span moved on by ctx.base.
  ByteRange tag;
  // Always the last one or two bytes of the tag span, chosen by is_self_closing rather than read
  // from the text.
  ByteRange delimiter;  // ">" or "/>"
};

// Both the tag and its name are checked against the text before any span is derived. The delimiter
// is taken from the parser's self-closing flag and then confirmed against the tag's content.
FormatResult<TagSpans> checked_tag_spans(const LayoutContext& ctx, const template_parser::HtmlStartTag& tag) {
  const uint32_t base = ctx.base;
  NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, ctx.text, tag.token, base, "start tag"));
  NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, ctx.text, tag.name, base, "start tag name"));
  ByteRange tag_span = shifted(token_span(tag.token), base);
  std::string_view delimiter = tag.is_self_closing ? "/>" : ">";
  // Guards the subtraction below: a tag shorter than its delimiter would put the delimiter span's
  // start before the tag.
  if (tag.token.content.size() < delimiter.size()) {
    return format_error(FormatErrorKind::Invariant, "start tag is shorter than its delimiter", tag_span);
  }
  ByteRange delimiter_span{tag_span.end - static_cast<uint32_t>(delimiter.size()), tag_span.end};
  // A tag flagged self-closing whose content ends in a bare ">" fails here, as does a ">" tag
  // whose content does not end in ">".
  if (!tag.token.content.ends_with(delimiter)) {
    return format_error(FormatErrorKind::Invariant, "start tag delimiter does not match its parser flag",
                        delimiter_span);
  }
  return TagSpans{tag_span, delimiter_span};
}

// One piece per attribute, in attribute order, each token checked.
FormatResult<std::vector<TagPiece>> attribute_pieces(const LayoutContext& ctx,
                                                     const template_parser::HtmlStartTag& tag) {
  // Token indices are relative to ctx.text, so every span is shifted by base into document
  // offsets. Each check runs before the shift.
  const uint32_t base = ctx.base;
  std::vector<TagPiece> pieces;
  for (const template_parser::HtmlAttr& a : tag.attrs) {
    NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, ctx.text, a.token, base, "attribute"));
    NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, ctx.text, a.key, base, "attribute key"));
    if (a.value) NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, ctx.text, *a.value, base, "attribute value"));
    if (a.inner_value) {
      NUVRA_TRY_VOID(
          check_span_matches_token(ctx.full_text, ctx.text, *a.inner_value, base, "attribute inner value"));
    }
    TagPiece piece;
    piece.whole = shifted(token_span(a.token), base);
    piece.key = shifted(token_span(a.key), base);
    // An attribute with a value becomes an Attribute piece whose range is the value token. A bare
    // attribute such as "disabled" becomes a Verbatim piece covering the whole attribute.
    if (a.value) {
      piece.kind = TagPiece::Kind::Attribute;
      piece.range = shifted(token_span(*a.value), base);
    } else {
      piece.kind = TagPiece::Kind::Verbatim;
      piece.range = piece.whole;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

// The start tag's own comments, each checked, each span once, in position order.
FormatResult<std::vector<const template_parser::Comment*>> start_tag_comments(
    const LayoutContext& ctx, const template_parser::HtmlStartTag& tag) {
  std::vector<const template_parser::Comment*> comments;
  for (const template_parser::Comment& c : tag.comments) {
    NUVRA_TRY_VOID(check_span_matches_token(ctx.full_text, ctx.text, c.token, ctx.base, "start tag comment"));
    comments.push_back(&c);
  }
  // Orders by start, then by end, so that comments with identical spans become adjacent for the
  // unique step below.
  std::stable_sort(comments.begin(), comments.end(), [](const template_parser::Comment* a, const template_parser::Comment* b) {
    return a->token.start_index != b->token.start_index ? a->token.start_index < b->token.start_index
                                                        : a->token.end_index < b->token.end_index;
  });
  // Two entries with the same start and end collapse to the first one, so a comment listed twice
  // in tag.comments yields one entry.
  comments.erase(std::unique(comments.begin(), comments.end(),
                             [](const template_parser::Comment* a, const template_parser::Comment* b) {
                               return a->token.start_index == b->token.start_index &&
                                      a->token.end_index == b->token.end_index;
                             }),
                 comments.end());
  return comments;
}

// Directives inside the tag, over its attributes and comments in position order: records
// each attribute's enabled flag and the ones a "fmt: skip" names, and protects what a
// disabled state covers.
FormatResult<void> walk_tag_directives(const LayoutContext& ctx, const template_parser::HtmlStartTag& tag,
                                       std::span<const template_parser::Comment* const> comments, ByteRange delimiter,
                                       bool enabled, StartTagWork& work, EditPlan& plan) {
  const uint32_t base = ctx.base;
  // Every attribute starts out with the tag's incoming state. The walk below overwrites each one
  // with the state in force at its position.
  work.attr_enabled.assign(tag.attrs.size(), enabled);
  work.attr_skipped.assign(tag.attrs.size(), false);
  struct TagEntry {
    uint32_t start;
    int attr;  // -1 for a comment
    const template_parser::Comment* comment;
  };
  std::vector<TagEntry> entries;
  // Attributes and comments are merged into one list by start offset. Because attributes are
  // pushed first and the sort is stable, an attribute sorts before a comment with the same start.
  for (size_t i = 0; i < tag.attrs.size(); ++i) {
    entries.push_back({tag.attrs[i].token.start_index, static_cast<int>(i), nullptr});
  }
  for (const template_parser::Comment* c : comments) entries.push_back({c->token.start_index, -1, c});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TagEntry& a, const TagEntry& b) { return a.start < b.start; });
  std::vector<ProtectedRange>& ranges = plan.protected_ranges;
  // The first gap to protect runs from the end of the tag name. With no attributes or comments at
  // all, the final push covers everything from the name to the delimiter.
  uint32_t previous_end = base + tag.name.end_index;
  bool state = enabled;
  for (size_t k = 0; k < entries.size(); ++k) {
    const TagEntry& e = entries[k];
    if (e.attr >= 0) {
      const template_parser::HtmlAttr& a = tag.attrs[static_cast<size_t>(e.attr)];
      ByteRange whole = shifted(token_span(a.token), base);
      work.attr_enabled[static_cast<size_t>(e.attr)] = state;
      if (!state) {
        // While disabled, the white space between the previous item and this attribute is
        // protected so that the separator edits leave it alone.
        ranges.push_back({previous_end, whole.start, 0});
        // The nested template's own text stays unprotected because it is planned disabled and
        // protects itself. Only the bytes before it (key, "=", opening quote) and after it are
        // protected here.
        if (is_template_with_inner(a)) {
          // The nested template protects its own content, being planned disabled.
          NestedText nested = nested_text_of(a, base);
          uint32_t nested_end = nested.start + static_cast<uint32_t>(nested.text.size());
          ranges.push_back({whole.start, nested.start, 0});
          ranges.push_back({nested_end, whole.end, 0});
        } else {
          ranges.push_back({whole.start, whole.end, 0});
        }
      }
      previous_end = whole.end;
      continue;
    }
    const template_parser::Comment& c = *e.comment;
    ByteRange span = shifted(token_span(c.token), base);
    // The gap before a comment is protected under the state in force before the comment is
    // applied. The gap before an "off" comment in an enabled tag stays editable, while the gap
    // before an "on" comment in a disabled tag is protected.
    if (!state) ranges.push_back({previous_end, span.start, 0});
    switch (comment_directive(c.value.content)) {
      case Directive::On:
      case Directive::Off: {
        // Suppression comments may fail to apply, for example when malformed, and that failure
        // propagates. Otherwise the returned state governs every later entry.
        NUVRA_TRY(auto next_state, apply_suppression_comment(c, base, state));
        state = next_state;
        break;
      }
      case Directive::Skip: {
        const template_parser::HtmlAttr* target = nullptr;
        // Comments between the skip comment and its target are passed over. Only the first
        // attribute after it is marked skipped.
        for (size_t j = k + 1; j < entries.size() && !target; ++j) {
          if (entries[j].attr < 0) continue;
          target = &tag.attrs[static_cast<size_t>(entries[j].attr)];
          work.attr_skipped[static_cast<size_t>(entries[j].attr)] = true;
        }
        if (!target) {
          return format_error(FormatErrorKind::Suppression,
                              "'fmt: skip' inside a start tag must be followed by an attribute", span);
        }
        // Only the target attribute's own token is protected, using the raw token indices shifted
        // by base.
        ranges.push_back({base + target->token.start_index, base + target->token.end_index, 1});
        break;
      }
      case Directive::None:
        // A plain comment inside a disabled region is protected whole. Comments carrying
        // directives are not protected by this switch.
        if (!state) ranges.push_back({span.start, span.end, 0});
        break;
    }
    previous_end = span.end;
  }
  // A tag still disabled after its last item also keeps the white space before its delimiter.
  if (!state) ranges.push_back({previous_end, delimiter.start, 0});
  return {};
}

// Start-tag comments are placed around the attributes as comments in a body are placed
// around its items.
FormatResult<void> place_tag_comments(const LayoutContext& ctx, const template_parser::HtmlStartTag& tag,
                                      std::span<const template_parser::Comment* const> comments, ByteRange tag_span,
                                      EditPlan& plan) {
  const uint32_t base = ctx.base;
  // Attributes are in position order (checked by the caller), so one sweep finds the
  // neighbours, and another the line breaks between them and the comments.
  size_t next_attr = 0;
  // The sweep is shared across all comments, so it relies on the comments arriving in position
  // order, which start_tag_comments guarantees.
  LineBreakSweep sweep;
  for (const template_parser::Comment* c : comments) {
    while (next_attr < tag.attrs.size() && tag.attrs[next_attr].token.start_index < c->token.end_index) ++next_attr;
    const template_parser::HtmlAttr* previous = next_attr > 0 ? &tag.attrs[next_attr - 1] : nullptr;
    // An attribute that ends after the comment starts surrounds the comment, for example a comment
    // inside its value. Such an attribute is not treated as a neighbour.
    if (previous && previous->token.end_index > c->token.start_index) previous = nullptr;
    const template_parser::HtmlAttr* next = next_attr < tag.attrs.size() ? &tag.attrs[next_attr] : nullptr;
    CommentPlacement placement = CommentPlacement::DanglingInTag;
    std::optional<ByteRange> target;
    // A comment on the same line as the attribute before it trails that attribute. Only if that
    // fails does a comment with nothing but layout white space before the next attribute lead it.
    // Any other comment dangles in the tag.
    if (previous && !line_break_between(ctx.text, sweep, previous->token.end_index, c->token.start_index)) {
      placement = CommentPlacement::TrailingAttribute;
      target = shifted(token_span(previous->token), base);
    } else if (next && is_layout_blank(ctx.text.substr(c->token.end_index,
                                                       next->token.start_index - c->token.end_index))) {
      placement = CommentPlacement::LeadingAttribute;
      target = shifted(token_span(next->token), base);
    }
    NUVRA_TRY_VOID(associate_comments(plan.comments, *c, base, placement, tag_span, target));
  }
  return {};
}

// Template comments inside attribute values belong to their attribute.
FormatResult<void> place_attribute_comments(const LayoutContext& ctx, const template_parser::HtmlStartTag& tag,
                                            EditPlan& plan) {
  const uint32_t base = ctx.base;
  for (const template_parser::HtmlAttr& a : tag.attrs) {
    ByteRange whole = shifted(token_span(a.token), base);
    for (const template_parser::Comment& c : a.comments) {
      // Only template comments, the ones starting with "{#", are looked up. Each must already be
      // in the plan's inventory under its document span, otherwise planning fails with a
      // Verification error.
      if (!c.token.content.starts_with("{#")) continue;
      auto it = plan.comments.find(
          CommentKey{base + c.token.start_index, base + c.token.end_index, CommentKind::Template});
      if (it == plan.comments.end()) {
        return format_error(FormatErrorKind::Verification,
                            "formatter attribute comment did not match the parser inventory");
      }
      // An association made earlier is kept, so running this twice over the same attribute changes
      // nothing.
      if (!it->second.associated) {
        it->second.association = CommentAssociation{CommentPlacement::InAttribute, whole, whole};
        it->second.associated = true;
      }
    }
  }
  return {};
}

}  // namespace

// The order matters. Spans and pieces are checked before directives are walked. Directives must
// run before comments are placed so the plan's protected ranges are recorded. Any failure stops
// the work before the StartTagWork is returned.
FormatResult<StartTagWork> plan_start_tag(const LayoutContext& ctx, const template_parser::HtmlStartTag& tag, bool enabled,
                                          EditPlan& plan) {
  NUVRA_TRY(const TagSpans spans, checked_tag_spans(ctx, tag));
  StartTagWork work;
  NUVRA_TRY(work.pieces, attribute_pieces(ctx, tag));
  NUVRA_TRY(const std::vector<const template_parser::Comment*> comments, start_tag_comments(ctx, tag));
  for (const template_parser::Comment* c : comments) {
    TagPiece piece;
    piece.kind = TagPiece::Kind::Comment;
    piece.range = shifted(token_span(c->token), ctx.base);
    work.pieces.push_back(piece);
  }
  // Attribute pieces and comment pieces are built as two runs, and this stable sort interleaves
  // them into one row in position order before the row is checked against the tag's span, name and
  // delimiter.
  std::stable_sort(work.pieces.begin(), work.pieces.end(),
                   [](const TagPiece& a, const TagPiece& b) { return a.span().start < b.span().start; });
  NUVRA_TRY_VOID(check_start_tag_items(ctx.full_text, spans.tag, shifted(token_span(tag.name), ctx.base),
                                       spans.delimiter, work.pieces));
  NUVRA_TRY_VOID(walk_tag_directives(ctx, tag, comments, spans.delimiter, enabled, work, plan));
  NUVRA_TRY_VOID(place_tag_comments(ctx, tag, comments, spans.tag, plan));
  NUVRA_TRY_VOID(place_attribute_comments(ctx, tag, plan));
  return work;
}

// A loop clause, fill-data pattern, expression value or "#n-key" value rewritten through
// the expression formatter, one replacement edit per changed inner value.
// Attributes whose bytes a directive protects are left alone: those of a disabled tag,
// one a "fmt: skip" names, and all inside a skipped element (`ctx.frozen`).
FormatResult<std::vector<SourceEdit>> format_start_tag_attributes(
    const LayoutContext& ctx, const template_parser::HtmlStartTag& tag, const std::vector<bool>& attr_enabled,
    const std::vector<bool>& attr_skipped, uint32_t width_column, uint32_t indent) {
  const ExpressionFormatter& f = *ctx.formatter;
  std::vector<SourceEdit> out;
  // An explicit newline in the context wins. Otherwise the newline style detected in the full text
  // is used.
  std::string_view newline = (ctx.newline.empty() ? detect_newline(ctx.full_text) : ctx.newline);
  for (size_t index = 0; index < tag.attrs.size(); ++index) {
    const template_parser::HtmlAttr& a = tag.attrs[index];
    if (!a.inner_value) continue;
    ByteRange inner = shifted(token_span(*a.inner_value), ctx.base);
    // The inner span is computed before this check but is only used by the edits and errors below.
    if (ctx.frozen || !attr_enabled[index] || attr_skipped[index]) continue;
    AttributeValueReading reading = attribute_value_reading(tag.name.content, a);
    uint32_t key_width = static_cast<uint32_t>(utf8::count_code_points(a.key.content));
    // The budget shrinks with the starting column and the key's width in code points. For example,
    // width_column 10 and the key "items" (5) give used 20, leaving kLineWidth minus 20 for the
    // value.
    uint32_t used = width_column + 5 + key_width;
    // Clamped to zero instead of letting the unsigned subtraction wrap once the key already
    // reaches the line width.
    uint32_t width = used >= kLineWidth ? 0 : kLineWidth - used;
    std::string_view value = a.inner_value->content;
    std::string new_text;
    std::vector<uint32_t> literal_lines;
    if (reading == AttributeValueReading::LoopClause) {
      auto clause = f.format_for_clause(f.context, value, width, newline);
      if (!clause.ok()) return named_at(std::move(clause.error()), inner);
      // An empty result means the clause stays as written, so no edit is emitted.
      if (!*clause) continue;
      new_text = std::move((*clause)->text);
      literal_lines = std::move((*clause)->literal_lines);
    } else if (reading == AttributeValueReading::FillData) {
      const template_parser::FillDataPattern& p = *a.fill_data_pattern;
      // A pattern read as a whole is rewritten as its source text unchanged.
      if (p.whole) {
        new_text = p.whole->content;
      } else {
        std::vector<std::string> parts;
        for (const template_parser::FillDataField& field : p.fields) {
          // A field whose source and target match is written once. With fields a→a and b→c and
          // rest r, the one-line form is "{a, b as c, **r}", which is 16 code points.
          parts.push_back(field.source.content == field.target.content
                              ? field.source.content.str()
                              : field.source.content + " as " + field.target.content);
        }
        if (p.rest) parts.push_back("**" + p.rest->content);
        std::string one_line = "{";
        for (size_t i = 0; i < parts.size(); ++i) one_line += (i ? ", " : "") + parts[i];
        one_line += "}";
        // The one-line form is used when it fits the budget. Otherwise the block form puts one
        // part per line, two spaces in, each followed by a comma.
        if (utf8::count_code_points(one_line) <= width) {
          new_text = std::move(one_line);
        } else {
          new_text = "{\n";
          for (const std::string& part : parts) new_text += "  " + part + ",\n";
          new_text += "}";
        }
      }
    } else if (reading == AttributeValueReading::Expression) {
      // A value carrying its own suppression comment is left exactly as written.
      if (f.has_suppression_comment(f.context, value)) continue;
      auto formatted = f.format_expression(f.context, value, width, newline);
      if (!formatted.ok()) return named_at(std::move(formatted.error()), inner);
      if (!*formatted) continue;
      new_text = std::move((*formatted)->text);
      literal_lines = std::move((*formatted)->literal_lines);
    } else {
      continue;
    }
    // A new value must read back as the same value inside its quotes (or without them).
    if (!a.quote_char) {
      bool unsafe = new_text.find_first_of("/=>") != std::string::npos;
      for (size_t i = 0; i < new_text.size() && !unsafe;) {
        uint32_t len = 0;
        char32_t cp = utf8::decode(new_text, i, &len);
        unsafe = unicode::is_white_space(cp);
        // Moves on by at least one byte even when decoding reports a zero length, so the scan
        // always ends.
        i += len ? len : 1;
      }
      if (unsafe) continue;
    } else {
      char quote = static_cast<char>(*a.quote_char);
      bool unsafe = false;
      // A quote character counts as escaped only when an odd number of backslashes precede it. In
      // "a\\"b" the two backslashes escape each other, so the quote would end the value and the
      // result is dropped.
      for (size_t i = 0; i < new_text.size() && !unsafe; ++i) {
        if (new_text[i] != quote) continue;
        size_t backslashes = 0;
        while (backslashes < i && new_text[i - 1 - backslashes] == '\\') ++backslashes;
        unsafe = backslashes % 2 == 0;
      }
      if (unsafe) continue;
    }
    std::string text;
    // The edit covers only the inner value, so the quotes around it stay. Lines after the first
    // are placed two columns deeper than the tag line's indent.
    append_indented_lines(new_text, literal_lines, newline, indent + 2, text);
    out.push_back(SourceEdit{std::move(text), inner.start, inner.end});
  }
  return out;
}

namespace {

// "/>" right after an unquoted value would read as part of the value: keep a space.
bool space_before_close(std::string_view text, const StartTagLayout& layout) {
  // Applies only to a "/>" delimiter after a valued attribute whose value is empty or does not
  // start with a quote. For example, in <img src=a.png/> the space must stay.
  const std::vector<TagPiece>& pieces = layout.pieces;
  if (pieces.empty() || layout.delimiter.size() != 2 || pieces.back().kind != TagPiece::Kind::Attribute) return false;
  char first = pieces.back().range.empty() ? '\0' : text[pieces.back().range.start];
  return first != '"' && first != '\'';
}

}  // namespace

FormatResult<StartTagForm> start_tag_form(std::string_view text, const StartTagLayout& layout,
                                          std::span<const std::string> texts, uint32_t fit_column) {
  auto measure = [&](ByteRange r) -> FormatResult<uint32_t> {
    if (!on_boundaries(text, r.start, r.end)) {
      return format_error(FormatErrorKind::Invariant, "formatter source span is not on UTF-8 boundaries", r);
    }
    return static_cast<uint32_t>(utf8::count_code_points(text.substr(r.start, r.end - r.start)));
  };
  StartTagForm form;
  NUVRA_TRY(auto head, measure(ByteRange{layout.tag.start, layout.name.end}));
  NUVRA_TRY(auto delimiter, measure(layout.delimiter));
  // The one-line width counts the head from "<" through the name, the delimiter, one separating
  // space per piece, any space kept before "/>", and each piece text. For <a href="x">: 2 + 1 + 1
  // + 8 = 12.
  uint64_t width = uint64_t{head} + delimiter + texts.size() + (space_before_close(text, layout) ? 1 : 0);
  for (const std::string& t : texts) width += utf8::count_code_points(t);
  // The sum is kept in 64 bits and clamped, so huge texts saturate instead of wrapping.
  form.one_line_width = static_cast<uint32_t>(std::min<uint64_t>(width, UINT32_MAX));
  form.wrapped = std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return contains_line_break(t); });
  // A line break in any piece text forces wrapping. With two or more pieces, a text longer than 50
  // code points also forces it, regardless of column.
  if (!form.wrapped && texts.size() >= 2) {
    form.wrapped = std::any_of(texts.begin(), texts.end(),
                               [](const std::string& t) { return utf8::count_code_points(t) > 50; });
  }
  if (!form.wrapped) {
    width += fit_column;
    // When the layout has an end tag, its width is added as well, so the fit test covers the start
    // tag and that end tag together from fit_column.
    if (layout.end_tag) {
      NUVRA_TRY(auto end_tag, measure(*layout.end_tag));
      width += end_tag;
    }
    form.wrapped = width > kLineWidth;
  }
  return form;
}

FormatResult<void> push_start_tag_edits(std::string_view text, const StartTagLayout& layout,
                                        std::string_view newline, std::span<const ProtectedRange> protected_ranges,
                                        std::vector<SourceEdit>& edits) {
  bool wrapped = false;
  // Uses the decision settle_columns stored. Without one, it recomputes from the pieces as
  // written, measured from layout.fit_column.
  if (layout.wrapped) {
    wrapped = *layout.wrapped;
  } else {
    NUVRA_TRY(auto texts, start_tag_item_texts(text, protected_ranges, layout.pieces));
    NUVRA_TRY(StartTagForm form, start_tag_form(text, layout, texts, layout.fit_column));
    wrapped = form.wrapped;
  }
  const std::vector<TagPiece>& pieces = layout.pieces;
  // Every valued attribute loses any white space around "=", whether or not the tag wraps: key end
  // to value start becomes "=".
  for (const TagPiece& p : pieces) {
    if (p.kind == TagPiece::Kind::Attribute) {
      NUVRA_TRY_VOID(push_source_edit(text, protected_ranges, edits, p.key.end, p.range.start, "="));
    }
  }
  if (pieces.empty()) {
    // A tag without pieces loses all white space between its name and its delimiter, so "<div  >"
    // becomes "<div>".
    return push_source_edit(text, protected_ranges, edits, layout.name.end, layout.delimiter.start, "");
  }
  std::string separator = " ", closing = space_before_close(text, layout) ? " " : "";
  if (wrapped) {
    // Wrapped, each piece starts a new line two columns deeper than layout.column, and the
    // delimiter gets its own line at layout.column.
    separator = std::string(newline) + std::string(layout.column + 2, ' ');
    closing = std::string(newline) + std::string(layout.column, ' ');
  }
  uint32_t previous = layout.name.end;
  // Each gap from the previous item's end to the next piece's start gets the separator, starting
  // with the gap after the tag name.
  for (const TagPiece& p : pieces) {
    NUVRA_TRY_VOID(push_source_edit(text, protected_ranges, edits, previous, p.span().start, separator));
    previous = p.span().end;
  }
  return push_source_edit(text, protected_ranges, edits, previous, layout.delimiter.start, closing);
}

}  // namespace nuvra::template_formatter
