// The record classes of the template tree, tag rules and parse diagnostics, each from its
// field table (see tree_fields.h), and HtmlAttrKind with its four shared values.
#include "core_py/tree_fields.h"

namespace nuvra::core_py {

using namespace nuvra::template_parser;

namespace {

// Options that leave a field out of the repr; the ParseDiagnostic message field uses them.
constexpr FieldOptions kHidden{.shown = Shown::Hidden};

// ---------------------------------------------------------------------------------------
// Token, Comment, Text, Expr.

const Field<Token> kTokenFields[] = {
    // The repr writes the content as is, without escaping.
    field<&Token::content>("content", "String content of the token", {.shown = Shown::Raw}),
    field<&Token::start_index>("start_index", "Start index in the original input string"),
    field<&Token::end_index>("end_index", "End index in the original input string"),
    field<&Token::line_col>("line_col", "Line and column number"),
};
// Each RecordSpec pairs the Python class name, a docstring and its field table, and
// record_class_from builds the class from it. The second argument is nullptr for every record in
// this file. Token is the only spec whose field carries Shown::Raw.
const RecordSpec<Token> kToken{
    "Token", nullptr,
    "Represents a section in the template string.\n\n"
    "The section may represent anything from variable references, Python expressions,\n"
    "entire components or tags, plain text, or even comments.",
    kTokenFields};

// Both Comment fields are tokens over the same comment. The first spans the delimiters and the
// second spans only the inner text, so the second's range lies inside the first's.
const Field<Comment> kCommentFields[] = {
    field<&Comment::token>(
        "token", "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters"),
    field<&Comment::value>("value", "Token for the comment text (without the delimiters)"),
};
// Comment passes no constructible or comparable flags, so it gets whatever RecordSpec defaults to.
const RecordSpec<Comment> kComment{
    "Comment", nullptr,
    "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n"
    "- `{# ... #}` comments are NOT included in the output.\n"
    "- `<!-- ... -->` comments ARE included in the output, and treated as text.",
    kCommentFields};

// Text holds nothing but its token; the text itself is read from the token's content.
const Field<Text> kTextFields[] = {
    field<&Text::token>("token", "Token containing the text content and position information"),
};
// The Text spec, like the Token, Comment and Expr specs, takes only the name, the docstring and
// the field table.
const RecordSpec<Text> kText{"Text", nullptr, "Represents plain text in a template", kTextFields};

// The field order in this table is the order the class exposes its fields in, and the same holds
// for every table below.
const Field<Expr> kExprFields[] = {
    field<&Expr::token>("token", "Token containing the entire expression span including `{{ }}` delimiters"),
    field<&Expr::value>("value", "A single value inside the expression with optional filters"),
    field<&Expr::used_variables>("used_variables", "Variables that are used from the outside context"),
    field<&Expr::comments>("comments", "Comments found in the original source"),
};
// The Expr class, built from the four fields above.
const RecordSpec<Expr> kExpr{"Expr", nullptr, "Represents a template expression `{{ ... }}`", kExprFields};

// ---------------------------------------------------------------------------------------
// FillDataField, FillDataPattern, HtmlAttr, HtmlStartTag, HtmlEndTag, StaticNamedSlot.

const Field<FillDataField> kFillDataFieldFields[] = {
    field<&FillDataField::source>("source", "Slot-data key read by this field."),
    field<&FillDataField::target>("target", "Template variable introduced for the field value."),
};
// A binding such as data="{ a: x }" is split into one of these per pair, with source holding the
// key and target the variable.
const RecordSpec<FillDataField> kFillDataField{
    "FillDataField", nullptr, "One source-to-target field in a `<n-fill data=\"{ ... }\">` binding.",
    kFillDataFieldFields};

// A pattern is filled in one of two ways: whole is set for a plain data="data" binding, and fields
// and rest for the braced form.
const Field<FillDataPattern> kFillDataPatternFields[] = {
    field<&FillDataPattern::token>("token", "Token containing the complete binding expression."),
    field<&FillDataPattern::whole>("whole", "Variable receiving the whole slot-data record, for `data=\"data\"`."),
    field<&FillDataPattern::fields>("fields", "Selected fields, empty for a whole-record binding."),
    field<&FillDataPattern::rest>("rest", "Variable receiving unselected fields after `**`, when present."),
};
// The FillDataPattern class; HtmlAttr refers to it through its fill_data_pattern field.
const RecordSpec<FillDataPattern> kFillDataPattern{
    "FillDataPattern", nullptr, "Parsed binding form for a `<n-fill>` `data` attribute.", kFillDataPatternFields};

// Of all the HtmlAttr fields, only fill_data_pattern carries default_text, set to "None".
const Field<HtmlAttr> kHtmlAttrFields[] = {
    field<&HtmlAttr::token>("token", "Token containing the entire attribute span"),
    field<&HtmlAttr::key>("key", "The attribute key/name"),
    field<&HtmlAttr::value>("value", "The attribute value with quotes (None for boolean attributes)"),
    field<&HtmlAttr::inner_value>("inner_value", "The attribute value without quotes (None for boolean attributes)"),
    field<&HtmlAttr::quote_char>("quote_char", "Whether the value is quoted, e.g. `key=\"value\"` or `key='value'`"),
    field<&HtmlAttr::kind>("kind", "The kind of attribute, determining how it should be processed"),
    field<&HtmlAttr::comments>("comments", "All comments found in the attribute"),
    field<&HtmlAttr::used_variables>("used_variables", "All variables used in the attribute"),
    field<&HtmlAttr::fill_data_pattern>("fill_data_pattern",
                                        "Parsed binding for a direct `<n-fill data=\"...\">` attribute.",
                                        {.default_text = "None"}),
};
// HtmlAttr's kind field holds HtmlAttrKind values, whose class is built by build_attr_kind_class
// further down.
const RecordSpec<HtmlAttr> kHtmlAttr{
    "HtmlAttr", nullptr,
    "Represents an HTML attribute\n\n"
    "Attributes can be:\n"
    "- Key-value pairs: `key=\"value\"`, `key='value'`, `key=value`\n"
    "- Boolean attributes: `disabled` (no value)",
    kHtmlAttrFields};

// The start tag table and the end tag table both use this one string, so the two token docs always
// match.
constexpr const char* kTagTokenDoc = "Token containing the entire tag span including `<`, `>`, and `/` delimiters";

// A self-closing tag is kept as a start tag with is_self_closing set; it has no separate end tag
// record.
const Field<HtmlStartTag> kHtmlStartTagFields[] = {
    field<&HtmlStartTag::token>("token", kTagTokenDoc),
    field<&HtmlStartTag::name>("name", "The name of the tag"),
    field<&HtmlStartTag::attrs>("attrs", "The attributes of the tag"),
    field<&HtmlStartTag::is_self_closing>("is_self_closing", "Whether the tag is self-closing"),
    field<&HtmlStartTag::comments>("comments", "All comments found in the tag"),
};
// The HtmlStartTag class, built from the five fields above.
const RecordSpec<HtmlStartTag> kHtmlStartTag{
    "HtmlStartTag", nullptr, "Represents an HTML tag (start tag, or self-closing tag)", kHtmlStartTagFields};

// An end tag record has no attrs field, so it carries only its token, its name and its comments.
const Field<HtmlEndTag> kHtmlEndTagFields[] = {
    field<&HtmlEndTag::token>("token", kTagTokenDoc),
    field<&HtmlEndTag::name>("name", "The name of the tag"),
    field<&HtmlEndTag::comments>("comments", "All comments found in the tag"),
};
// The HtmlEndTag class, built from the three fields above.
const RecordSpec<HtmlEndTag> kHtmlEndTag{"HtmlEndTag", nullptr, "Represents an HTML end tag", kHtmlEndTagFields};

// The required field has three states (None, true and false), and the required doc spells each of
// them out.
const Field<StaticNamedSlot> kStaticNamedSlotFields[] = {
    field<&StaticNamedSlot::token>("token", "Token containing the slot name (from the `name` attribute's inner value)"),
    field<&StaticNamedSlot::required>(
        "required",
        "Whether this slot is required\n"
        "- `None`: unknown (no explicit `required` attribute, but has `n-bind` or `n-required`)\n"
        "- `Some(true)`: required (has `required` attribute)\n"
        "- `Some(false)`: not required (no `required` attribute, nor `n-bind`, nor `n-required`)"),
};
// This docstring is long, but like the others it is passed through as plain text.
const RecordSpec<StaticNamedSlot> kStaticNamedSlot{
    "StaticNamedSlot", nullptr,
    "Represents a slot WITH KNOWN NAME, defined by a `<n-slot>` tag\n\n"
    "At runtime, this will be used to validate whether the slots defined in the template\n"
    "match the slots defined on the component.\n\n"
    "E.g. if we had Python component:\n"
    "```py\n"
    "class Table(Component):\n"
    "    class Slots:\n"
    "        foo: str\n"
    "        bar: str\n"
    "```\n\n"
    "And the template contained:\n\n"
    "```html\n"
    "<n-table>\n"
    "    <n-slot name=\"foo\">\n"
    "        ...\n"
    "    </n-slot>\n"
    "    <n-slot name=\"fee\">\n"
    "        ...\n"
    "    </n-slot>\n"
    "</n-table>\n"
    "```\n\n"
    "Then we can infer and raise as error that the component declared \"bar\",\n"
    "but \"bar\" is missing, and instead there's \"fee\".",
    kStaticNamedSlotFields};

// ---------------------------------------------------------------------------------------
// Template. Comments are left out of its repr; comments and slots take None for empty.

bool check_depth(const Template& t) { return template_depth(t) <= kMaxTemplateDepth || raise_too_deep(); }

// Both none_is_empty fields take None where a list is expected and treat it as an empty list.
// comments is also left out of the repr.
const Field<Template> kTemplateFields[] = {
    field<&Template::elements>("elements", "The elements in the template"),
    field<&Template::comments>("comments", "All comments found in the template at any nesting level.",
                               {.none_is_empty = true, .shown = Shown::Hidden}),
    field<&Template::used_variables>(
        "used_variables", "Context variables that this Template needs (used variables from all tags and expressions)"),
    field<&Template::slots>(
        "slots",
        "All slots defined by `<n-slot>` tags (with static names) found in the template (at any nesting level)",
        {.none_is_empty = true}),
};
// This is the only spec that passes a fourth argument. check_depth is true when template_depth is
// within kMaxTemplateDepth; otherwise it yields whatever raise_too_deep returns.
const RecordSpec<Template> kTemplate{"Template", nullptr, "Represents a complete parsed template", kTemplateFields,
                                     /*constructible=*/true, /*comparable=*/true, check_depth};

// ---------------------------------------------------------------------------------------
// TagRules (identity equality, hashable; every parameter optional).

const Field<TagRules> kTagRulesFields[] = {
    field<&TagRules::allowed_attrs>(
        "allowed_attrs",
        "Allowed attributes. List of lists where inner lists mean \"one of\" (mutually exclusive).\n"
        "- If `None`, any attributes are allowed.\n"
        "- If `[]`, no attributes are allowed.\n"
        "- If `[[\"n-name\", \"name\"]]`, the tag can have either \"n-name\" OR \"name\", but not both.\n"
        "- If `[[\"n-name\", \"name\"], [\"data\"]]`, the tag can have either \"n-name\" OR \"name\", but not both,\n"
        "  and can have \"data\" as well.",
        {.default_text = "None"}),
    field<&TagRules::required_attrs>(
        "required_attrs",
        "Required attributes. List of lists where inner lists mean \"one of\"\n"
        "(at least one from each inner list must be present).\n"
        "- If `[]`, no attributes required.\n"
        "- If `[[\"id\", \"n-id\"]]`, at least one of \"id\" or \"n-id\" must be present.\n"
        "- If `[[\"id\", \"n-id\", \"n-bind\"], [\"data\"]]`, at least one of \"id\" or \"n-id\" or \"n-bind\" must be "
        "present,\n"
        "  and \"data\" can be present as well.",
        {.default_text = "..."}),
    field<&TagRules::allowed_slots>(
        "allowed_slots",
        "Allowed slot names (for `<n-fill>` tags).\n"
        "- If `None`, any slot names are allowed.\n"
        "- If `[]`, no slots are allowed (component cannot have fills).\n"
        "- If `[\"default\", \"footer\"]`, only \"default\" and \"footer\" slots are allowed.",
        {.default_text = "None"}),
    field<&TagRules::required_slots>(
        "required_slots",
        "Required slot names.\n"
        "- If `[]`, no slots are required.\n"
        "- If `[\"default\"]`, the \"default\" slot must be present (either as an explicit "
        "`<n-fill name=\"default\">` or as body content).\n"
        "- If `[\"default\", \"footer\"]`, both slots must be present.",
        {.default_text = "..."}),
    field<&TagRules::slot_data_fields>(
        "slot_data_fields",
        "Statically known slot-data fields, keyed by slot name.\n"
        "- A missing slot key means its data shape is unknown and is not checked.\n"
        "- A present key with an empty list means the slot has a known empty shape.\n"
        "- Explicit fields in a direct `<n-fill data=\"{ ... }\">` binding must\n"
        "  belong to the effective statically named slot's list.",
        {.default_text = "..."}),
};
// constructible is true but comparable is false, which gives the identity equality named in the
// heading. The "..." default texts in the table above appear where a field has no None default.
const RecordSpec<TagRules> kTagRules{
    "TagRules", nullptr,
    "Attribute validation rules for special tags\n\n"
    "Used to define custom attribute validation rules for user-defined tags.\n\n"
    "# Examples\n\n"
    "```python,ignore\n"
    "from nuvra_core._native.template_parser import TagRules, parse_template\n\n"
    "rules = {\n"
    "    \"my-tag\": TagRules(\n"
    "        allowed_attrs=[[\"id\", \"n-id\"]],\n"
    "        required_attrs=[[\"id\", \"n-id\"]],\n"
    "        allowed_slots=[\"default\"],\n"
    "        required_slots=[\"default\"],\n"
    "        slot_data_fields={},\n"
    "    ),\n"
    "}\n"
    "parse_template('<my-tag id=\"test\"></my-tag>', None, rules)\n"
    "```",
    kTagRulesFields, /*constructible=*/true, /*comparable=*/false};

// ---------------------------------------------------------------------------------------
// ParseDiagnostic (no constructor, identity equality; the message is left out of the repr).

const Field<ParseDiagnostic> kParseDiagnosticFields[] = {
    field<&ParseDiagnostic::code>("code", "Stable identifier for the broad failure category."),
    field<&ParseDiagnostic::message>("message", "The same rendered text carried by the Python exception.", kHidden),
    field<&ParseDiagnostic::start_index>("start_index",
                                         "Inclusive UTF-8 byte offset, when the parser has a source position."),
    field<&ParseDiagnostic::end_index>("end_index",
                                       "Exclusive UTF-8 byte offset, when the parser has a source position."),
    field<&ParseDiagnostic::start_line>("start_line", "1-based start line, when the parser has a source position."),
    field<&ParseDiagnostic::start_column>("start_column",
                                          "1-based start column, when the parser has a source position."),
    field<&ParseDiagnostic::end_line>("end_line", "1-based end line, when the parser has a source position."),
    field<&ParseDiagnostic::end_column>("end_column", "1-based end column, when the parser has a source position."),
};
// Passing false for constructible means Python code cannot create these records; they reach Python
// only through parse_diagnostic_object.
const RecordSpec<ParseDiagnostic> kParseDiagnostic{
    "ParseDiagnostic", nullptr,
    "Machine-readable details for one template parse failure.\n\n"
    "Indices are half-open UTF-8 byte offsets in the complete template source.\n"
    "Grammar errors at a single position have an empty range; line and column values\n"
    "are 1-based and match the grammar's rendered diagnostics.",
    kParseDiagnosticFields, /*constructible=*/false, /*comparable=*/false};

// ---------------------------------------------------------------------------------------
// HtmlAttrKind: four shared class attributes; int() gives the value; no constructor.

PyObject* attr_kind_repr(PyObject* self) noexcept {
  // repr and str both use this method. The result is "HtmlAttrKind::" followed by debug_form of
  // the stored value, and guard runs the body so that the noexcept slot returns its result.
  return guard([&] { return new_str("HtmlAttrKind::" + debug_form(box<HtmlAttrKind>(self)->value)); });
}
// int() returns the enum's underlying value converted to long. No range check is needed, since
// every instance comes from the four-entry table in build_attr_kind_class.
PyObject* attr_kind_int(PyObject* self) noexcept {
  return PyLong_FromLong(static_cast<long>(box<HtmlAttrKind>(self)->value));
}

// The class is built in three steps: create the type, attach the four shared instances as class
// attributes, then freeze it. If any step fails, nullptr is returned and the partly built type is
// released by its Ref.
PyObject* build_attr_kind_class() {
  // Setting tp_hash to PyObject_HashNotImplemented makes instances unhashable even though they
  // compare by value. The {0, nullptr} entry ends the slot array.
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(box_dealloc<HtmlAttrKind>)},
      {Py_tp_repr, reinterpret_cast<void*>(attr_kind_repr)},
      {Py_tp_str, reinterpret_cast<void*>(attr_kind_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(record_richcompare<HtmlAttrKind>)},
      {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
      {Py_nb_int, reinterpret_cast<void*>(attr_kind_int)},
      {0, nullptr},
  };
  // Each instance's basic size is one Box<HtmlAttrKind>, the same layout that box<HtmlAttrKind>()
  // reads back in the slots above.
  TypeOptions options{"HtmlAttrKind", static_cast<int>(sizeof(Box<HtmlAttrKind>)),
                      "The kind of HTML attribute, determining how it should be processed"};
  // make_type returns a new reference, and steal hands it to the Ref without adding a count.
  Ref type = Ref::steal(make_type(options, slots));
  if (!type) return nullptr;
  // These names become the class attributes, such as HtmlAttrKind.Static. Each value has exactly
  // one shared instance.
  const std::pair<const char*, HtmlAttrKind> values[] = {{"Static", HtmlAttrKind::Static},
                                                         {"Expression", HtmlAttrKind::Expression},
                                                         {"Template", HtmlAttrKind::Template},
                                                         {"Meta", HtmlAttrKind::Meta}};
  // The attributes are set before freeze_type is called, and on any failure the function stops at
  // once.
  for (const auto& [name, value] : values) {
    // If allocation or attribute setting fails, returning here drops obj and type through their
    // Refs.
    Ref obj = alloc_box(type.get(), HtmlAttrKind(value));
    if (!obj || PyObject_SetAttrString(type.get(), name, obj.get()) < 0) return nullptr;
  }
  // release hands ownership of the type to freeze_type, whose result becomes the cached class.
  return freeze_type(type.release());
}

// The cell holds the built HtmlAttrKind class; get_or_init calls build_attr_kind_class only while
// the cell is still empty.
OnceCell g_attr_kind_cell;

}  // namespace

// ---------------------------------------------------------------------------------------
// Class objects by native type.

template <> PyObject* record_class<Token>() { return record_class_from(kToken); }
// Each specialization maps a native type to its Python class through the matching spec.
template <> PyObject* record_class<Comment>() { return record_class_from(kComment); }
template <> PyObject* record_class<Text>() { return record_class_from(kText); }
template <> PyObject* record_class<Expr>() { return record_class_from(kExpr); }
template <> PyObject* record_class<FillDataField>() { return record_class_from(kFillDataField); }
template <> PyObject* record_class<FillDataPattern>() { return record_class_from(kFillDataPattern); }
template <> PyObject* record_class<HtmlAttr>() { return record_class_from(kHtmlAttr); }
template <> PyObject* record_class<HtmlStartTag>() { return record_class_from(kHtmlStartTag); }
template <> PyObject* record_class<HtmlEndTag>() { return record_class_from(kHtmlEndTag); }
template <> PyObject* record_class<StaticNamedSlot>() { return record_class_from(kStaticNamedSlot); }
template <> PyObject* record_class<Template>() { return record_class_from(kTemplate); }
template <> PyObject* record_class<TagRules>() { return record_class_from(kTagRules); }
template <> PyObject* record_class<ParseDiagnostic>() { return record_class_from(kParseDiagnostic); }
// HtmlAttrKind is the only class that is not built from a RecordSpec; it comes from the cell
// instead.
template <> PyObject* record_class<HtmlAttrKind>() { return g_attr_kind_cell.get_or_init(build_attr_kind_class); }

// These named accessors forward to record_class and return its pointer as is, nullptr on failure
// included.
PyObject* parse_diagnostic_class() { return record_class<ParseDiagnostic>(); }
PyObject* token_class() { return record_class<Token>(); }
PyObject* comment_class() { return record_class<Comment>(); }
PyObject* html_attr_kind_class() { return record_class<HtmlAttrKind>(); }
PyObject* fill_data_field_class() { return record_class<FillDataField>(); }
PyObject* fill_data_pattern_class() { return record_class<FillDataPattern>(); }
PyObject* html_attr_class() { return record_class<HtmlAttr>(); }
PyObject* html_start_tag_class() { return record_class<HtmlStartTag>(); }
PyObject* html_end_tag_class() { return record_class<HtmlEndTag>(); }
PyObject* expr_class() { return record_class<Expr>(); }
PyObject* text_class() { return record_class<Text>(); }
PyObject* static_named_slot_class() { return record_class<StaticNamedSlot>(); }
PyObject* template_class() { return record_class<Template>(); }
PyObject* tag_rules_class() { return record_class<TagRules>(); }

// ---------------------------------------------------------------------------------------
// Conversions for the other entry points.

Ref template_object(Template value) { return wrap(std::move(value)); }
// The source reference is taken only after wrap succeeds, so a failed wrap never holds source. The
// box keeps a new strong reference to it.
Ref template_object(Template value, PyObject* source) {
  Ref obj = wrap(std::move(value));
  if (obj) box<Template>(obj.get())->source = Py_NewRef(source);
  return obj;
}
// This wrapper is the way ParseDiagnostic objects are created, since their class has no
// constructor.
Ref parse_diagnostic_object(ParseDiagnostic value) { return wrap(std::move(value)); }

// Both conversions return from_py's success flag and write the result through out.
bool template_from_python(PyObject* obj, Template* out) { return from_py(obj, out); }
bool tag_rules_from_python(PyObject* obj, TagRules* out) { return from_py(obj, out); }

// The result points into the Python object's box, so it stays valid only while the caller keeps
// obj alive.
const Template* template_in_python(PyObject* obj) {
  PyObject* type = record_class<Template>();
  if (!type) return nullptr;
  // PyObject_TypeCheck also accepts subclasses. On a mismatch the cast error names the class's
  // display name and nullptr is returned.
  if (!PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(type))) {
    raise_cast_error(obj, class_display_name(type));
    return nullptr;
  }
  // Records are never changed after construction (no operation takes an exclusive
  // borrow), so reading in place needs no counter.
  return &box<Template>(obj)->value;
}

}  // namespace nuvra::core_py
