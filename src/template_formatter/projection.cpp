// Projection records: the deep copy and equality of the one owning pointer, and the two
// renderings. Both renderings print the same tokens in the same order; the expanded one
// puts every field and element on a line of its own, four spaces deeper per level.
#include "template_formatter/projection.h"

#include <functional>

namespace nuvra::template_formatter {

// Deep-copies the owned DocumentProjection into a new allocation, and a null document stays null.
// Without this hand-written copy, the unique_ptr member would leave ProjectionSyntax non-copyable,
// and so would AttrProjection and every record that holds one.
ProjectionSyntax::ProjectionSyntax(const ProjectionSyntax& o)
    : kind(o.kind),
      text(o.text),
      prefix(o.prefix),
      document(o.document ? std::make_unique<DocumentProjection>(*o.document) : nullptr),
      suffix(o.suffix),
      syntax(o.syntax),
      comments(o.comments),
      whole(o.whole),
      fields(o.fields),
      rest(o.rest) {}

ProjectionSyntax& ProjectionSyntax::operator=(const ProjectionSyntax& o) {
  // Copies into a temporary through the copy constructor and then move-assigns it. If that copy
  // throws, *this is left as it was. Self-assignment skips the work entirely.
  if (this != &o) *this = ProjectionSyntax(o);
  return *this;
}

// Compares only the fields that belong to the active kind. For example, two Exact values with the
// same text are equal even if their unused prefix or fields differ.
bool ProjectionSyntax::operator==(const ProjectionSyntax& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::None: return true;
    case Kind::Exact: return text == o.text;
    case Kind::Template: {
      // When both documents are present, their contents are compared. Otherwise the two are equal
      // only if both pointers are null.
      bool same_document = document && o.document ? *document == *o.document : document == o.document;
      return prefix == o.prefix && same_document && suffix == o.suffix;
    }
    case Kind::Python: return syntax == o.syntax && comments == o.comments;
    case Kind::FillData: return whole == o.whole && fields == o.fields && rest == o.rest;
  }
  // Reached only when kind holds a value outside the enumerators.
  return false;
}

bool StartTagProjection::operator==(const StartTagProjection& o) const {
  // The attrs comparison goes through AttrProjection's defaulted equality, which uses
  // ProjectionSyntax::operator== for each attribute's value.
  return name == o.name && attrs == o.attrs && item_order == o.item_order && is_self_closing == o.is_self_closing;
}

// Vector equality also requires equal sizes, so a body with one more gap or item is never equal.
bool BodyProjection::operator==(const BodyProjection& o) const { return items == o.items && gaps == o.gaps; }

// ---------------------------------------------------------------------------------------
// Renderings.

namespace {

using Writer = std::function<void()>;

// Accumulates one rendering in out. Level is the current nesting depth and only matters when
// expanded is set. Every writer appends in place, and nested values are written through Writer
// callbacks so each record controls its own separators.
struct Renderer {
  bool expanded = false;
  uint32_t level = 0;
  std::string out;

  // Writes four spaces per level, so level 2 gives eight spaces.
  void indent() { out.append(4 * level, ' '); }

  // Quoting and escaping come from template_parser::debug_text, so both renderings show strings in
  // that form.
  void string(std::string_view s) { out += template_parser::debug_text(s); }
  void character(char32_t c) { out += template_parser::debug_char(c); }
  void boolean(bool b) { out += b ? "true" : "false"; }
  void name(std::string_view n) { out += n; }

  // Name { a: x, b: y }
  void record(std::string_view type, std::initializer_list<std::pair<std::string_view, Writer>> fields) {
    // Compact mode separates fields with ", " inside "{ " and " }". Expanded mode raises level
    // before the fields so nested values indent one step deeper. It ends each field with ",\n" and
    // lowers level again before indenting the closing brace back to the record's own depth.
    out += type;
    if (!expanded) {
      out += " { ";
      bool first = true;
      for (const auto& [field, write] : fields) {
        if (!first) out += ", ";
        first = false;
        out += field;
        out += ": ";
        write();
      }
      out += " }";
      return;
    }
    out += " {\n";
    ++level;
    for (const auto& [field, write] : fields) {
      indent();
      out += field;
      out += ": ";
      write();
      out += ",\n";
    }
    --level;
    indent();
    out += '}';
  }

  // Name(x)
  void wrapped(std::string_view variant, const Writer& write) {
    // In expanded mode the inner value goes on its own line with a trailing comma. At level 0,
    // Some(x) becomes "Some(", then "    x,", then ")".
    out += variant;
    out += '(';
    if (!expanded) {
      write();
      out += ')';
      return;
    }
    out += '\n';
    ++level;
    indent();
    write();
    out += ",\n";
    --level;
    indent();
    out += ')';
  }

  template <class T>
  void optional(const std::optional<T>& v, const std::function<void(const T&)>& write) {
    // An absent value prints the bare word None, and a present one prints as Some(...) through
    // wrapped.
    if (!v) {
      out += "None";
      return;
    }
    wrapped("Some", [&] { write(*v); });
  }

  template <class T>
  void list(const std::vector<T>& items, const std::function<void(const T&)>& write) {
    // An empty list prints "[]" in both modes, with no line break inside the brackets.
    if (items.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    if (!expanded) {
      // The index is used only to put ", " before every element but the first.
      for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        write(items[i]);
      }
      out += ']';
      return;
    }
    out += '\n';
    ++level;
    for (const T& item : items) {
      indent();
      write(item);
      out += ",\n";
    }
    --level;
    indent();
    out += ']';
  }

  // Renders a two-string tuple in the same style as wrapped, so FillData field pairs print as
  // ("source", "target").
  void pair(std::string_view a, std::string_view b) {
    if (!expanded) {
      out += '(';
      string(a);
      out += ", ";
      string(b);
      out += ')';
      return;
    }
    out += "(\n";
    ++level;
    indent();
    string(a);
    out += ",\n";
    indent();
    string(b);
    out += ",\n";
    --level;
    indent();
    out += ')';
  }

  void comment_kind(CommentKind k) {
    // Any kind other than Template or Html prints as Python.
    name(k == CommentKind::Template ? "Template" : k == CommentKind::Html ? "Html" : "Python");
  }

  void attr_kind(template_parser::HtmlAttrKind k) {
    switch (k) {
      case template_parser::HtmlAttrKind::Static: name("Static"); break;
      case template_parser::HtmlAttrKind::Expression: name("Expression"); break;
      case template_parser::HtmlAttrKind::Template: name("Template"); break;
      case template_parser::HtmlAttrKind::Meta: name("Meta"); break;
    }
  }

  // Field order follows the struct's declaration, which is the order both renderings show.
  void document(const DocumentProjection& v) {
    record("DocumentProjection",
           {{"body", [&] { body(v.body); }},
            {"comments", [&] { list<CommentProjection>(v.comments, [&](const CommentProjection& c) { comment(c); }); }}});
  }

  void comment(const CommentProjection& v) {
    record("CommentProjection", {{"kind", [&] { comment_kind(v.kind); }}, {"content", [&] { string(v.content); }}});
  }

  void body(const BodyProjection& v) {
    record("BodyProjection",
           {{"items", [&] { list<BodyItemProjection>(v.items, [&](const BodyItemProjection& i) { item(i); }); }},
            {"gaps", [&] { list<GapProjection>(v.gaps, [&](const GapProjection& g) { gap(g); }); }}});
  }

  void gap(const GapProjection& v) {
    // A Structural gap prints only its name; its text is not part of the rendering.
    if (v.kind == GapProjection::Kind::Structural) {
      name("Structural");
      return;
    }
    // Exact gaps show their bytes quoted, so differences in white space are visible in the
    // verifier's before and after texts.
    wrapped("Exact", [&] { string(v.text); });
  }

  void item(const BodyItemProjection& v) {
    switch (v.kind) {
      // Only Node items render a record; the other three kinds render their text string inside a
      // named wrapper.
      case BodyItemProjection::Kind::Node: wrapped("Node", [&] { node(v.node); }); break;
      case BodyItemProjection::Kind::Expr: wrapped("Expr", [&] { string(v.text); }); break;
      case BodyItemProjection::Kind::Text: wrapped("Text", [&] { string(v.text); }); break;
      case BodyItemProjection::Kind::TemplateComment: wrapped("TemplateComment", [&] { string(v.text); }); break;
    }
  }

  void node(const NodeProjection& v) {
    record("NodeProjection",
           {{"start_tag", [&] { start_tag(v.start_tag); }},
            {"end_tag", [&] { optional<EndTagProjection>(v.end_tag, [&](const EndTagProjection& e) { end_tag(e); }); }},
            {"body", [&] { optional<BodyProjection>(v.body, [&](const BodyProjection& b) { body(b); }); }}});
  }

  void start_tag(const StartTagProjection& v) {
    record("StartTagProjection",
           {{"name", [&] { string(v.name); }},
            {"attrs", [&] { list<AttrProjection>(v.attrs, [&](const AttrProjection& a) { attr(a); }); }},
            {"item_order",
             [&] {
               list<StartTagItem>(v.item_order, [&](const StartTagItem& i) {
                 // Each start-tag item prints as Attr("key") or Comment("text") in source order,
                 // which keeps comment placement among attributes visible.
                 wrapped(i.kind == StartTagItem::Kind::Attr ? "Attr" : "Comment", [&] { string(i.text); });
               });
             }},
            {"is_self_closing", [&] { boolean(v.is_self_closing); }}});
  }

  void end_tag(const EndTagProjection& v) {
    record("EndTagProjection",
           {{"name", [&] { string(v.name); }},
            {"source", [&] { string(v.source); }},
            {"comments", [&] { list<std::string>(v.comments, [&](const std::string& s) { string(s); }); }}});
  }

  void attr(const AttrProjection& v) {
    record("AttrProjection",
           {{"key", [&] { string(v.key); }},
            {"kind", [&] { attr_kind(v.kind); }},
            {"quote_char", [&] { optional<char32_t>(v.quote_char, [&](const char32_t& c) { character(c); }); }},
            {"value", [&] { syntax(v.value); }}});
  }

  void syntax(const ProjectionSyntax& v) {
    using K = ProjectionSyntax::Kind;
    switch (v.kind) {
      case K::None: name("None"); break;
      case K::Exact: wrapped("Exact", [&] { string(v.text); }); break;
      case K::Template:
        record("Template", {{"prefix", [&] { string(v.prefix); }},
                            {"document",
                             [&] {
                               // A null document prints as an empty DocumentProjection, so a
                               // Template record always shows a document field.
                               if (v.document) document(*v.document);
                               else document(DocumentProjection{});
                             }},
                            {"suffix", [&] { string(v.suffix); }}});
        break;
      case K::Python:
        record("Python", {{"syntax", [&] { string(v.syntax); }},
                          {"comments", [&] { list<std::string>(v.comments, [&](const std::string& s) { string(s); }); }}});
        break;
      case K::FillData:
        record("FillData",
               {{"whole", [&] { optional<std::string>(v.whole, [&](const std::string& s) { string(s); }); }},
                {"fields",
                 [&] {
                   list<std::pair<std::string, std::string>>(
                       v.fields, [&](const std::pair<std::string, std::string>& p) { pair(p.first, p.second); });
                 }},
                {"rest", [&] { optional<std::string>(v.rest, [&](const std::string& s) { string(s); }); }}});
        break;
    }
  }
};

template <class F>
std::string render(bool expanded, F&& write) {
  // Each call starts a fresh Renderer at level 0. The finished string is moved out rather than
  // copied.
  Renderer r;
  r.expanded = expanded;
  write(r);
  return std::move(r.out);
}

}  // namespace

std::string compact_rendering(const DocumentProjection& v) {
  return render(false, [&](Renderer& r) { r.document(v); });
}
std::string compact_rendering(const BodyProjection& v) {
  return render(false, [&](Renderer& r) { r.body(v); });
}
std::string compact_rendering(const BodyItemProjection& v) {
  return render(false, [&](Renderer& r) { r.item(v); });
}
std::string compact_rendering(const StartTagProjection& v) {
  return render(false, [&](Renderer& r) { r.start_tag(v); });
}
std::string compact_rendering(const ProjectionSyntax& v) {
  // The template-expression path in the builder stores this compact form as an Expr item's text.
  // Any change here changes what two expressions compare as.
  return render(false, [&](Renderer& r) { r.syntax(v); });
}
std::string expanded_rendering(const DocumentProjection& v) {
  // Expanded renderings differ from the compact ones only in line breaks, indentation and trailing
  // commas. They carry the same tokens in the same order.
  return render(true, [&](Renderer& r) { r.document(v); });
}
std::string expanded_rendering(const BodyItemProjection& v) {
  return render(true, [&](Renderer& r) { r.item(v); });
}
std::string expanded_rendering(const StartTagProjection& v) {
  return render(true, [&](Renderer& r) { r.start_tag(v); });
}

}  // namespace nuvra::template_formatter
