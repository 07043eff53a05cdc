// The enum families: TemplateElement and Node. The enum class has no constructor; each
// variant is a subclass with the same layout (Box of the whole enum value), a constructor
// and __match_args__. Node's variants come from field tables; a TemplateElement variant
// holds one payload `_0` and also reads as a one-item sequence.
#include "core_py/tree_fields.h"

namespace nuvra::core_py {

using namespace nuvra::template_parser;

namespace {

// Terminator that ends every PyGetSetDef array in this file.
constexpr PyGetSetDef kGetSetEnd = {nullptr, nullptr, nullptr, nullptr, nullptr};

// The enum class gets no tp_new slot, so it cannot be instantiated; it is subclassable so the
// variants can derive from it, and its repr also serves as str, which the variants inherit since
// make_variant sets neither slot.
PyObject* make_enum_base(const char* name, const char* doc, int basicsize, reprfunc repr, PyGetSetDef* getset) {
  PyType_Slot slots[] = {
      {Py_tp_repr, reinterpret_cast<void*>(repr)},
      {Py_tp_str, reinterpret_cast<void*>(repr)},
      {Py_tp_getset, getset},
      {0, nullptr},
  };
  TypeOptions options{name, basicsize, doc};
  options.subclassable = true;
  return make_type(options, slots);
}

// Slots a TemplateElement variant adds to read as a one-item sequence.
struct SequenceSlots {
  // make_variant puts len into both the sequence and the mapping length slots, so len() gives the
  // same answer through either protocol.
  lenfunc len;
  binaryfunc subscript;
  ssizeargfunc item;
};

// Each variant takes the base's basic size and adds a tp_new and getset; __match_args__ lists the
// parameter names in table order so positional class patterns bind fields in that order, and it is
// set before the type is frozen.
PyObject* make_variant(const char* name, const std::string& doc, PyObject* base, int basicsize,
                       destructor dealloc, newfunc ctor, PyGetSetDef* getset, std::span<const Param> match_args,
                       const SequenceSlots* sequence) {
  std::vector<PyType_Slot> slots = {
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
      {Py_tp_new, reinterpret_cast<void*>(ctor)},
      {Py_tp_getset, getset},
  };
  if (sequence) {
    slots.push_back({Py_sq_length, reinterpret_cast<void*>(sequence->len)});
    slots.push_back({Py_mp_length, reinterpret_cast<void*>(sequence->len)});
    slots.push_back({Py_mp_subscript, reinterpret_cast<void*>(sequence->subscript)});
    slots.push_back({Py_sq_item, reinterpret_cast<void*>(sequence->item)});
  }
  slots.push_back({0, nullptr});
  TypeOptions options{name, basicsize, doc.c_str()};
  options.instantiable = true;
  options.base = base;
  Ref type = Ref::steal(make_type(options, slots.data()));
  if (!type) return nullptr;
  // One entry per parameter, e.g. ("_0",) for a TemplateElement variant.
  Ref args = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(match_args.size())));
  if (!args) return nullptr;
  for (size_t i = 0; i < match_args.size(); ++i) {
    PyObject* s = PyUnicode_FromString(match_args[i].name);
    if (!s) return nullptr;
    PyTuple_SET_ITEM(args.get(), static_cast<Py_ssize_t>(i), s);
  }
  if (PyObject_SetAttrString(type.get(), "__match_args__", args.get()) < 0) return nullptr;
  return freeze_type(type.release());
}

// Sets each variant as a class attribute of the enum class, freezes it and returns
// (enum class, variants...).
PyObject* finish_family(Ref base, std::initializer_list<std::pair<const char*, PyObject*>> variants) {
  // Slot 0 is reserved for the enum class and filled last, after every variant is attached and the
  // class frozen.
  Ref family = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(variants.size() + 1)));
  if (!family) return nullptr;
  Py_ssize_t i = 1;
  for (const auto& [attr, variant] : variants) {
    // Each variant also becomes an attribute of the enum class, e.g. Node.WithBody; a null variant
    // aborts the whole family.
    if (!variant || PyObject_SetAttrString(base.get(), attr, variant) < 0) return nullptr;
    // The tuple takes its own reference, while the caller's Refs still release theirs.
    PyTuple_SET_ITEM(family.get(), i++, Py_NewRef(variant));
  }
  freeze_type(base.get());
  // Callers read index 0 as the enum class and indices 1 onward as the variants in the order given
  // here.
  PyTuple_SET_ITEM(family.get(), 0, base.release());
  return family.release();
}

// ---------------------------------------------------------------------------------------
// TemplateElement.

PyObject* element_payload(PyObject* self) {
  // Each read converts the payload anew through to_py, so every access yields a new object.
  const TemplateElement& e = box<TemplateElement>(self)->value;
  switch (e.kind) {
    case TemplateElement::Kind::Node: return to_py(e.node()).release();
    case TemplateElement::Kind::Expr: return to_py(e.expr()).release();
    case TemplateElement::Kind::Text: return to_py(e.text()).release();
  }
  // Reached only when kind holds a value outside the three listed.
  raise_internal("template element with an unknown variant");
  return nullptr;
}

PyObject* element_get_0(PyObject* self, void*) noexcept {
  return guard([&] { return element_payload(self); });
}
// An element always holds exactly one payload.
Py_ssize_t element_len(PyObject*) noexcept { return 1; }
// The index goes through to_u32, so a negative index such as -1 fails conversion (with the "idx"
// prefix) rather than counting from the end; any value other than 0 raises IndexError.
PyObject* element_subscript(PyObject* self, PyObject* index) noexcept {
  return guard([&]() -> PyObject* {
    uint32_t i = 0;
    if (!(to_u32(index, &i) || wrap_argument_error("idx"))) return nullptr;
    if (i != 0) {
      PyErr_SetString(PyExc_IndexError, "tuple index out of range");
      return nullptr;
    }
    return element_payload(self);
  });
}
// The sequence-protocol path boxes the index and reuses subscript, so both paths give the same
// results and errors.
PyObject* element_item(PyObject* self, Py_ssize_t i) noexcept {
  Ref index = Ref::steal(PyLong_FromSsize_t(i));
  if (!index) return nullptr;
  return element_subscript(self, index.get());
}
constexpr SequenceSlots kElementSequence{element_len, element_subscript, element_item};

PyObject* element_repr(PyObject* self) noexcept {
  return guard([&] { return new_str("TemplateElement::" + debug_form(box<TemplateElement>(self)->value)); });
}

// The variants' names, in the order of TemplateElement::Kind.
constexpr const char* kElementVariants[] = {"Node", "Expr", "Text"};
// "_0" names the constructor parameter, the property and the single __match_args__ entry.
constexpr Param kElementParams[] = {{"_0"}};

template <class Payload, TemplateElement::Kind K>
PyObject* element_variant_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  // Built once per instantiation, e.g. "TemplateElement_Expr.__new__()" for Kind::Expr; bind_call
  // uses it in its error messages.
  static const std::string display =
      std::string("TemplateElement_") + kElementVariants[static_cast<int>(K)] + ".__new__()";
  return guard([&]() -> Ref {
    PyObject* bound[1];
    if (!bind_call(SignatureView(display.c_str(), kElementParams), args, kwargs, bound)) return Ref();
    Payload payload{};
    if (!arg("_0", bound[0], &payload)) return Ref();
    // TemplateElement::of sets the kind from the payload type, which the ctors table pairs with
    // the matching variant class.
    return alloc_box(reinterpret_cast<PyObject*>(type), TemplateElement::of(std::move(payload)));
  });
}

// One getset table shared by all three variants.
PyGetSetDef g_element_variant_getset[] = {
    {"_0", element_get_0, nullptr, "", nullptr},
    kGetSetEnd,
};

PyObject* build_template_element_family() {
  // Every variant shares this size, so box<TemplateElement> reads an object of any of them.
  constexpr int size = sizeof(Box<TemplateElement>);
  static PyGetSetDef no_getset[] = {kGetSetEnd};
  Ref base = Ref::steal(make_enum_base("TemplateElement", "Represents a single element in a template", size,
                                       element_repr, no_getset));
  if (!base) return nullptr;
  using Kind = TemplateElement::Kind;
  // Ordered like kElementVariants and Kind, so variant i builds kind i; wrap relies on this when
  // it picks index 1 + kind.
  const newfunc ctors[] = {element_variant_new<Node, Kind::Node>, element_variant_new<Expr, Kind::Expr>,
                           element_variant_new<Text, Kind::Text>};
  Ref variants[3];
  for (int i = 0; i < 3; ++i) {
    std::string name = std::string("TemplateElement_") + kElementVariants[i];
    // The "Name(_0)\n--\n\n" prefix is the form CPython reads as the text signature for
    // introspection.
    variants[i] = Ref::steal(make_variant(name.c_str(), name + "(_0)\n--\n\n", base.get(), size,
                                          box_dealloc<TemplateElement>, ctors[i], g_element_variant_getset,
                                          kElementParams, &kElementSequence));
    // Returning here releases the variants already made through their Refs.
    if (!variants[i]) return nullptr;
  }
  return finish_family(std::move(base), {{kElementVariants[0], variants[0].get()},
                                         {kElementVariants[1], variants[1].get()},
                                         {kElementVariants[2], variants[2].get()}});
}

// ---------------------------------------------------------------------------------------
// Node. Its variants' reprs leave out contains_fills; their properties have empty docs.

bool check_body_depth(const NodeWithBody& w) {
  // The new node adds one level to the body's nesting.
  return template_depth(*w.body) + 1 <= kMaxTemplateDepth || raise_too_deep();
}

// Table order sets the constructor's parameter order, the properties and the repr order;
// contains_fills stays a parameter and property but is left out of the repr.
const Field<NodeWithBody> kWithBodyFields[] = {
    field<&NodeWithBody::start_tag>("start_tag", ""),
    field<&NodeWithBody::end_tag>("end_tag", ""),
    field<&NodeWithBody::body>("body", ""),
    field<&NodeWithBody::used_variables>("used_variables", ""),
    field<&NodeWithBody::introduced_variables>("introduced_variables", ""),
    field<&NodeWithBody::comments>("comments", ""),
    field<&NodeWithBody::contains_fills>("contains_fills", "", {.shown = Shown::Hidden}),
};
// After conversion, check_body_depth refuses a body already nested kMaxTemplateDepth deep, since
// the new node adds one level; not comparable, so equality is by identity.
const RecordSpec<NodeWithBody> kWithBody{
    "Node_WithBody", "Node::WithBody", "", kWithBodyFields, /*constructible=*/true, /*comparable=*/false,
    check_body_depth};

const Field<NodeSelfClosing> kSelfClosingFields[] = {
    field<&NodeSelfClosing::start_tag>("start_tag", ""),
    field<&NodeSelfClosing::used_variables>("used_variables", ""),
    field<&NodeSelfClosing::introduced_variables>("introduced_variables", ""),
    field<&NodeSelfClosing::comments>("comments", ""),
    field<&NodeSelfClosing::contains_fills>("contains_fills", "", {.shown = Shown::Hidden}),
};
// No depth check here, as this form has no body.
const RecordSpec<NodeSelfClosing> kSelfClosing{"Node_SelfClosing", "Node::SelfClosing", "", kSelfClosingFields,
                                               /*constructible=*/true, /*comparable=*/false};

// Reads the name through start_tag() for either variant, without taking a SharedBorrow as the
// generated getters do.
PyObject* node_name(PyObject* self, void*) noexcept {
  return guard([&] { return to_py(box<Node>(self)->value.start_tag().name.content); });
}
PyGetSetDef g_node_base_getset[] = {
    {"name", node_name, nullptr, "Get the name of the node", nullptr},
    kGetSetEnd,
};

// Dispatches on kind to the matching record's repr; render_repr reads Built<R>::spec, which
// make_node_variant fills before any object of the class can exist.
PyObject* node_repr(PyObject* self) noexcept {
  return guard([&] {
    const Node& n = box<Node>(self)->value;
    return new_str(n.kind == Node::Kind::WithBody ? render_repr(n.with_body()) : render_repr(n.self_closing()));
  });
}

// Objects hold a whole Node, which the generated getters view as R through Holder; prepare_record
// must run first, as it fills the getset and params passed here.
template <class R>
PyObject* make_node_variant(const RecordSpec<R>& spec, PyObject* base) {
  std::string doc = prepare_record(spec);
  return make_variant(spec.name, doc, base, sizeof(Box<Node>), box_dealloc<Node>, record_new<R>,
                      Built<R>::getset.data(), Built<R>::params, nullptr);
}

PyObject* build_node_family() {
  Ref base = Ref::steal(make_enum_base(
      "Node",
      "Represents a node in the template tree (AST version)\n\nA node can be:\n"
      "- An HTML element: `<div>...</div>`, `<img/>`\n"
      "- A component: `<n-MyComp>...</n-MyComp>`, `<n-img/>`",
      sizeof(Box<Node>), node_repr, g_node_base_getset));
  if (!base) return nullptr;
  // WithBody is built first and SelfClosing second, giving tuple indices 1 and 2, which wrap(Node)
  // relies on.
  Ref with_body = Ref::steal(make_node_variant(kWithBody, base.get()));
  if (!with_body) return nullptr;
  Ref self_closing = Ref::steal(make_node_variant(kSelfClosing, base.get()));
  if (!self_closing) return nullptr;
  return finish_family(std::move(base), {{"WithBody", with_body.get()}, {"SelfClosing", self_closing.get()}});
}

// Each cell builds its family once; later calls return the same tuple.
OnceCell g_element_family_cell, g_node_family_cell;

}  // namespace

// Null with the build's error set when the family could not be made.
PyObject* template_element_family() { return g_element_family_cell.get_or_init(build_template_element_family); }
PyObject* node_family() { return g_node_family_cell.get_or_init(build_node_family); }

PyObject* node_class() {
  PyObject* family = node_family();
  return family ? PyTuple_GET_ITEM(family, 0) : nullptr;
}

PyObject* template_element_class() {
  PyObject* family = template_element_family();
  return family ? PyTuple_GET_ITEM(family, 0) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Conversions of the enum values.

Ref wrap(Node value) {
  PyObject* family = node_family();
  if (!family) return Ref();
  // WithBody maps to index 1 and SelfClosing to index 2, following the order in build_node_family.
  PyObject* type = PyTuple_GET_ITEM(family, value.kind == Node::Kind::WithBody ? 1 : 2);
  return alloc_box(type, std::move(value));
}

Ref wrap(TemplateElement value) {
  PyObject* family = template_element_family();
  if (!family) return Ref();
  // E.g. Kind::Text, the third kind, maps to index 3, the TemplateElement_Text class.
  PyObject* type = PyTuple_GET_ITEM(family, 1 + static_cast<int>(value.kind));
  return alloc_box(type, std::move(value));
}

namespace {
// Any object of the enum class (i.e. of one of its variant classes).
template <class T>
bool family_from_py(PyObject* o, PyObject* family, const char* name, T* out) {
  // A null family means building it failed and the error is already set.
  if (!family) return false;
  auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(family, 0));
  // Checking against the enum class accepts an object of any of its variants.
  if (!PyObject_TypeCheck(o, base)) {
    raise_cast_error(o, name);
    return false;
  }
  // Makes the copied texts own their bytes, since the source str stays with the Python object.
  TokenText::OwningCopies owning;
  *out = box<T>(o)->value;  // immutable: read without a counter
  return true;
}
}  // namespace

bool from_py(PyObject* o, Node* out) { return family_from_py(o, node_family(), "Node", out); }
bool from_py(PyObject* o, TemplateElement* out) {
  return family_from_py(o, template_element_family(), "TemplateElement", out);
}

}  // namespace nuvra::core_py
