// Python face of the HTML transform: `transform_html` and `mark_html`. mark_html scans the
// str's own 1-, 2- or 4-byte storage and builds its pieces by copying slices of it, so
// neither the input nor the output passes through UTF-8.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core_py/registry.h"
#include "html_transform/attribute_name.h"
#include "html_transform/marker.h"
#include "html_transform/transform.h"
#include "util/utf8.h"

namespace nuvra::core_py {
namespace {

// ---------------------------------------------------------------------------------------
// mark_html

// A character of a slice that needs the widest storage any of the slice's characters
// needs: PyUnicode_New picks the width from it, which keeps a str built from the slice
// canonical. Scans in blocks (the block maximum vectorises) and stops at the first block
// that reaches the width of the str's own storage, since no character can need more.
template <class Ch>
Py_UCS4 widest_unit(const void* data, size_t start, size_t end) {
  constexpr Ch OWN_WIDTH = sizeof(Ch) == 1 ? 0x80 : sizeof(Ch) == 2 ? 0x100 : 0x10000;
  const Ch* s = static_cast<const Ch*>(data);
  Ch max = 0;
  for (size_t i = start; i < end && max < OWN_WIDTH;) {
    const size_t stop = std::min(end, i + 1024);
    for (; i < stop; ++i) max = std::max(max, s[i]);
  }
  return max;
}

Py_UCS4 widest_char(PyObject* str, size_t start, size_t end) {
  // A str is canonical: when the slice is all of it, its own width is the answer.
  if (PyUnicode_IS_ASCII(str) || (start == 0 && end == static_cast<size_t>(PyUnicode_GET_LENGTH(str))))
    return PyUnicode_MAX_CHAR_VALUE(str);
  const void* data = PyUnicode_DATA(str);
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      return widest_unit<Py_UCS1>(data, start, end);
    case PyUnicode_2BYTE_KIND:
      return widest_unit<Py_UCS2>(data, start, end);
    default:
      return widest_unit<Py_UCS4>(data, start, end);
  }
}

template <class From, class To>
void convert_units(const void* from, void* to, size_t count) {
  const From* s = static_cast<const From*>(from);
  To* d = static_cast<To*>(to);
  for (size_t i = 0; i < count; ++i) d[i] = static_cast<To>(s[i]);  // vectorises
}

// Copies count units between strs of any kinds; the caller made `to` wide enough. (Not
// PyUnicode_CopyCharacters: its ASCII check for one-byte sources looks at the wrong part
// of the source, so it refuses an ASCII slice of a Latin-1 str.)
void copy_units(PyObject* to, Py_ssize_t at, PyObject* from, Py_ssize_t start, Py_ssize_t count) {
  const int to_kind = PyUnicode_KIND(to), from_kind = PyUnicode_KIND(from);
  const char* src = static_cast<const char*>(PyUnicode_DATA(from)) + start * from_kind;
  char* dst = static_cast<char*>(PyUnicode_DATA(to)) + at * to_kind;
  const size_t n = static_cast<size_t>(count);
  if (to_kind == from_kind) {
    std::memcpy(dst, src, n * static_cast<size_t>(to_kind));
    return;
  }
  auto to_kind_of = [&](auto from_unit) {
    using From = decltype(from_unit);
    switch (to_kind) {
      case PyUnicode_1BYTE_KIND:
        return convert_units<From, Py_UCS1>(src, dst, n);
      case PyUnicode_2BYTE_KIND:
        return convert_units<From, Py_UCS2>(src, dst, n);
      default:
        return convert_units<From, Py_UCS4>(src, dst, n);
    }
  };
  switch (from_kind) {
    case PyUnicode_1BYTE_KIND:
      return to_kind_of(Py_UCS1{});
    case PyUnicode_2BYTE_KIND:
      return to_kind_of(Py_UCS2{});
    default:
      return to_kind_of(Py_UCS4{});
  }
}

// Large fresh buffers are mapped on demand a 4 KiB page at a time, and on some machines
// those first-touch faults cost more than the copy that fills the buffer. Asking for huge
// pages over the buffer's whole pages is a hint about memory this call alone owns; it
// changes no byte, and where the kernel declines it nothing is lost.
void prefer_huge_pages(PyObject* str) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(PyUnicode_DATA(str));
  const uintptr_t end = begin + static_cast<uintptr_t>(PyUnicode_GET_LENGTH(str)) * PyUnicode_KIND(str);
  if (end - begin < 4 * HUGE_PAGE) return;
  const uintptr_t page = 4096;
  const uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)str;
#endif
}

// str[range] with `splice` inserted at each point, after `""` at those of them also in
// `empty_values` (a new reference, or nullptr). The result's width is the widest its
// characters need, so it is a canonical str.
PyObject* splice_slice(PyObject* str, ByteRange range, std::span<const uint32_t> points,
                       std::span<const uint32_t> empty_values, PyObject* splice, Py_UCS4 splice_max) {
  if (points.empty() || PyUnicode_GET_LENGTH(splice) == 0) return PyUnicode_Substring(str, range.start, range.end);
  const Py_ssize_t splice_len = PyUnicode_GET_LENGTH(splice);
  const Py_ssize_t total = range.size() + splice_len * static_cast<Py_ssize_t>(points.size()) +
                           2 * static_cast<Py_ssize_t>(empty_values.size());
  Py_UCS4 max = std::max(widest_char(str, range.start, range.end), splice_max);
  Ref out = Ref::steal(PyUnicode_New(total, max));
  if (!out) return nullptr;
  prefer_huge_pages(out.get());
  Py_ssize_t at = 0;
  uint32_t from = range.start;
  for (uint32_t point : points) {
    copy_units(out.get(), at, str, from, point - from);
    at += point - from;
    if (!empty_values.empty() && empty_values.front() == point) {
      for (int i = 0; i < 2; ++i) PyUnicode_WRITE(PyUnicode_KIND(out.get()), PyUnicode_DATA(out.get()), at++, '"');
      empty_values = empty_values.subspan(1);
    }
    copy_units(out.get(), at, splice, 0, splice_len);
    at += splice_len;
    from = point;
  }
  copy_units(out.get(), at, str, from, range.end - from);
  return out.release();
}

html_transform::MarkPlan plan_for(PyObject* source, const std::u32string& placeholder_attr) {
  const void* data = PyUnicode_DATA(source);
  const size_t n = static_cast<size_t>(PyUnicode_GET_LENGTH(source));
  switch (PyUnicode_KIND(source)) {
    case PyUnicode_1BYTE_KIND:
      return html_transform::plan_marks(static_cast<const uint8_t*>(data), n, placeholder_attr);
    case PyUnicode_2BYTE_KIND:
      return html_transform::plan_marks(static_cast<const uint16_t*>(data), n, placeholder_attr);
    default:
      return html_transform::plan_marks(static_cast<const uint32_t*>(data), n, placeholder_attr);
  }
}

// Whether the storage holds a surrogate code point (U+D800..U+DFFF), which no UTF-8 text
// can. Scans in blocks without an early exit inside one, so each block's test vectorises;
// the flags are kept in units of the storage's own width, which keeps the lanes unwidened.
template <class Ch>
bool has_surrogate(const void* data, size_t size) {
  const Ch* s = static_cast<const Ch*>(data);
  for (size_t i = 0; i < size;) {
    const size_t stop = std::min(size, i + 1024);
    Ch found = 0;
    for (; i < stop; ++i) found |= static_cast<Ch>((s[i] & 0xF800u) == 0xD800u);
    if (found) return true;
  }
  return false;
}

// A str argument that is scanned in its own storage: the type check, and the refusal
// (UnicodeEncodeError) every other str argument meets in its UTF-8 conversion, which is
// run only where it fails, so a long text is not converted as well as scanned. A surrogate
// needs two- or four-byte storage.
bool arg_str_object(const char* name, PyObject* obj) {
  if (!PyUnicode_Check(obj)) {
    raise_cast_error(obj, "str");
    return wrap_argument_error(name);
  }
  if (PyUnicode_READY(obj) < 0) return false;  // legacy strs
  const size_t size = static_cast<size_t>(PyUnicode_GET_LENGTH(obj));
  const int kind = PyUnicode_KIND(obj);
  if (kind == PyUnicode_1BYTE_KIND ||
      !(kind == PyUnicode_2BYTE_KIND ? has_surrogate<Py_UCS2>(PyUnicode_DATA(obj), size)
                                     : has_surrogate<Py_UCS4>(PyUnicode_DATA(obj), size)))
    return true;
  std::string_view utf8;
  return arg_utf8(name, obj, &utf8);  // raises
}

// ValueError "{arg}: {name!r} is not a valid attribute name" unless `name` can be an
// attribute name: names are spliced into tags verbatim.
bool check_attribute_name(const char* arg, std::string_view name) {
  if (html_transform::is_attribute_name(name)) return true;
  Ref text = make_str(name);
  if (text) PyErr_Format(PyExc_ValueError, "%s: %R is not a valid attribute name", arg, text.get());
  return false;
}

bool arg_attribute_names(const char* arg, PyObject* obj, std::vector<std::string_view>* out, std::vector<Ref>* keep) {
  if (!arg_str_list(arg, obj, out, keep)) return false;
  return std::all_of(out->begin(), out->end(), [&](std::string_view name) { return check_attribute_name(arg, name); });
}

PyObject* new_list_copy(PyObject* list) { return PyList_GetSlice(list, 0, PyList_GET_SIZE(list)); }

PyObject* mark_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"mark_html()", {{"html"}, {"root_attributes"}, {"placeholder_attr"}}};
    PyObject* bound[3];
    if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
    PyObject* source = bound[0];
    std::vector<std::string_view> roots;
    std::vector<Ref> keep;
    if (!arg_str_object("html", source) || !arg_attribute_names("root_attributes", bound[1], &roots, &keep) ||
        !arg_str_object("placeholder_attr", bound[2]))
      return nullptr;
    if (static_cast<uint64_t>(PyUnicode_GET_LENGTH(source)) > UINT32_MAX) {
      PyErr_SetString(PyExc_ValueError, "text is too large (more than 4 Gi characters)");
      return nullptr;
    }
    std::u32string attr;
    PyObject* attr_obj = bound[2];
    attr.reserve(static_cast<size_t>(PyUnicode_GET_LENGTH(attr_obj)));
    for (Py_ssize_t i = 0; i < PyUnicode_GET_LENGTH(attr_obj); ++i) attr.push_back(PyUnicode_READ_CHAR(attr_obj, i));

    std::vector<std::string> root_names(roots.begin(), roots.end());
    Ref splice = make_str(html_transform::splice_text(root_names));
    Ref root_list = make_str_list(root_names);
    if (!splice || !root_list) return nullptr;
    const Py_UCS4 splice_max = PyUnicode_MAX_CHAR_VALUE(splice.get());

    html_transform::MarkPlan plan = plan_for(source, attr);
    const uint32_t size = static_cast<uint32_t>(PyUnicode_GET_LENGTH(source));
    const size_t count = plan.placeholders.size();
    Ref segments = Ref::steal(PyList_New(static_cast<Py_ssize_t>(count + 1)));
    Ref placeholders = Ref::steal(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!segments || !placeholders) return nullptr;
    for (size_t i = 0; i <= count; ++i) {
      ByteRange range = html_transform::segment_range(plan, i, size);
      PyObject* segment = splice_slice(source, range, html_transform::insertions_within(plan, range),
                                       html_transform::empty_values_within(plan, range), splice.get(), splice_max);
      if (!segment) return nullptr;
      PyList_SET_ITEM(segments.get(), static_cast<Py_ssize_t>(i), segment);
    }
    for (size_t i = 0; i < count; ++i) {
      const html_transform::MarkPlaceholder& ph = plan.placeholders[i];
      uint32_t insert_at[] = {ph.insert_at};
      std::span<const uint32_t> points = ph.is_root ? std::span<const uint32_t>(insert_at) : std::span<const uint32_t>();
      std::span<const uint32_t> empty = ph.empty_value ? points : std::span<const uint32_t>();
      Ref id = Ref::steal(PyUnicode_Substring(source, ph.id.start, ph.id.end));
      Ref text = Ref::steal(splice_slice(source, {ph.start, ph.end}, points, empty, splice.get(), splice_max));
      Ref added = Ref::steal(ph.is_root ? new_list_copy(root_list.get()) : PyList_New(0));
      if (!id || !text || !added) return nullptr;
      PyObject* entry = PyTuple_Pack(3, id.get(), text.get(), added.get());
      if (!entry) return nullptr;
      PyList_SET_ITEM(placeholders.get(), static_cast<Py_ssize_t>(i), entry);
    }
    return PyTuple_Pack(2, segments.get(), placeholders.get());
  });
}

// ---------------------------------------------------------------------------------------
// transform_html

// The result's characters written straight into storage of the given unit; `text` is
// well-formed (surrogates in their three-byte form allowed), so every lead byte starts a
// whole character.
template <class Ch>
void decode_into(std::string_view text, Ch* out) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      *out++ = c;
      ++i;
      continue;
    }
    uint32_t length = 1;
    *out++ = static_cast<Ch>(utf8::decode(text, i, &length));
    i += length;
  }
}

// make_str for the transformed text. A result whose storage spans several huge pages is
// built in a buffer that asked for them (see prefer_huge_pages) instead of by the
// interpreter's decoder; smaller ones, the usual case, take the decoder.
Ref make_result_str(std::string_view text) {
  constexpr size_t LARGE = size_t{8} << 20;
  if (text.size() < LARGE / 4) return make_str(text);
  // One pass gives the length and the widest character: the lead byte of a character fixes
  // its range (C2-C3: up to U+00FF, C4-EF: up to U+FFFF, F0-F4: beyond).
  size_t count = 0;
  unsigned char widest = 0;
  for (char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    count += !utf8::is_continuation(c);
    widest = std::max(widest, c);
  }
  const Py_UCS4 max = widest >= 0xF0 ? 0x10FFFF : widest >= 0xC4 ? 0xFFFF : widest >= 0xC2 ? 0xFF : 0x7F;
  const size_t unit = max > 0xFFFF ? 4 : max > 0xFF ? 2 : 1;
  if (count * unit < LARGE) return make_str(text);
  Ref out = Ref::steal(PyUnicode_New(static_cast<Py_ssize_t>(count), max));
  if (!out) return out;
  prefer_huge_pages(out.get());
  void* data = PyUnicode_DATA(out.get());
  switch (unit) {
    case 1:
      decode_into(text, static_cast<Py_UCS1*>(data));
      break;
    case 2:
      decode_into(text, static_cast<Py_UCS2*>(data));
      break;
    default:
      decode_into(text, static_cast<Py_UCS4*>(data));
      break;
  }
  return out;
}

PyObject* transform_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static const Signature sig{"transform_html()",
                               {{"html"},
                                {"root_attributes"},
                                {"all_attributes"},
                                {"check_end_names", false, true},
                                {"track_added_attributes_for_tags_with_this_attribute", false, true}}};
    PyObject* bound[5];
    if (!bind_arguments(sig, args, nargs, kwnames, bound)) return nullptr;
    std::string_view source;
    std::vector<std::string_view> roots, alls;
    std::vector<Ref> keep;
    if (!arg_utf8("html", bound[0], &source) || !arg_attribute_names("root_attributes", bound[1], &roots, &keep) ||
        !arg_attribute_names("all_attributes", bound[2], &alls, &keep))
      return nullptr;
    html_transform::TransformSettings settings;
    settings.root_attributes.assign(roots.begin(), roots.end());
    settings.all_attributes.assign(alls.begin(), alls.end());
    if (bound[3] && bound[3] != Py_None && !arg_bool("check_end_names", bound[3], &settings.check_end_names))
      return nullptr;
    const char* tracked_name = "track_added_attributes_for_tags_with_this_attribute";
    if (bound[4] && bound[4] != Py_None) {
      std::string_view tracked;
      if (!arg_utf8(tracked_name, bound[4], &tracked) || !check_attribute_name(tracked_name, tracked)) return nullptr;
      settings.tracked_attribute = std::string(tracked);
    }

    auto result = html_transform::transform_html(source, settings);
    if (!result.ok()) {
      PyErr_SetString(PyExc_ValueError, html_transform::reader_error_message(result.error(), source).c_str());
      return nullptr;
    }
    const html_transform::TransformOutput& out = result.value();
    Ref text = make_result_str(out.html);
    Ref captured = Ref::steal(PyDict_New());
    if (!text || !captured) return nullptr;
    Ref names[2];  // added names of inner and of root-level elements
    if (!out.captured.empty()) {
      for (bool is_root : {false, true}) {
        names[is_root] = make_str_list(html_transform::added_names(settings, is_root));
        if (!names[is_root]) return nullptr;
      }
    }
    for (const html_transform::CapturedElement& element : out.captured) {
      Ref key = Ref::steal(PyUnicode_DecodeUTF8(element.value.data(), static_cast<Py_ssize_t>(element.value.size()),
                                                "replace"));
      Ref list = Ref::steal(key ? new_list_copy(names[element.is_root].get()) : nullptr);
      if (!list || PyDict_SetItem(captured.get(), key.get(), list.get()) < 0) return nullptr;
    }
    return PyTuple_Pack(2, text.get(), captured.get());
  });
}

}  // namespace

PyMethodDef transform_html_def = {
    "transform_html", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(transform_html)),
    METH_FASTCALL | METH_KEYWORDS,
    "transform_html(html, root_attributes, all_attributes, *, check_end_names=False, "
    "track_added_attributes_for_tags_with_this_attribute=None)\n--\n\n"
    "Transform the given HTML string by adding attributes to its elements.\n\n"
    "Adds each name in `root_attributes` as an empty attribute to every root-level element\n"
    "(depth 0), and each name in `all_attributes` to every element. For elements that carry\n"
    "the tracked attribute, records which attributes were added, keyed by that attribute's\n"
    "value. With `check_end_names`, every end tag must match the start tag it closes.\n\n"
    "Args:\n"
    "    html: The HTML string to transform.\n"
    "    root_attributes: Attribute names added to root-level elements.\n"
    "    all_attributes: Attribute names added to every element.\n"
    "    check_end_names: Whether to check that end-tag names match their start tags.\n"
    "    track_added_attributes_for_tags_with_this_attribute: The attribute whose value keys\n"
    "        the record of added attributes, or None for no record.\n\n"
    "Returns:\n"
    "    A tuple `(html, captured)`: the transformed HTML, and a dict mapping the tracked\n"
    "    attribute's values to lists of the attributes added to those elements (empty when\n"
    "    tracking is not set).\n\n"
    "Raises:\n"
    "    ValueError: If the HTML is malformed or cannot be parsed, or if a given name is\n"
    "        not a valid attribute name.\n\n"
    "Example:\n"
    "    >>> transform_html('<div data-id=\"123\"><p>Hello</p></div>', ['data-root-id'],\n"
    "    ...     ['data-v-123'], track_added_attributes_for_tags_with_this_attribute='data-id')\n"
    "    ('<div data-id=\"123\" data-root-id=\"\" data-v-123=\"\"><p data-v-123=\"\">Hello</p></div>', "
    "{'123': ['data-root-id', 'data-v-123']})"};

PyMethodDef mark_html_def = {
    "mark_html", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(mark_html)),
    METH_FASTCALL | METH_KEYWORDS,
    "mark_html(html, root_attributes, placeholder_attr)\n--\n\n"
    "Splice attributes onto root-level tags and split the HTML around child placeholder\n"
    "elements, in a single scan.\n\n"
    "This is the serializer's fast path. Each attribute in `root_attributes` is added as an\n"
    "empty attribute to every root-level (depth 0) tag. A placeholder is a `template` element\n"
    "that carries `placeholder_attr` and has a whitespace-only body. Unlike `transform_html`,\n"
    "bytes outside root-level tags are copied verbatim, and malformed markup is treated as\n"
    "text rather than raising; only a root attribute that is not a valid attribute name\n"
    "raises ValueError.\n\n"
    "Args:\n"
    "    html: The rendered HTML.\n"
    "    root_attributes: Attribute names added, with empty values, to every root-level tag.\n"
    "    placeholder_attr: The attribute that marks a placeholder `template` element.\n\n"
    "Returns:\n"
    "    A tuple `(segments, placeholders)` with always one more segment than placeholders.\n"
    "    Placeholders are `(id, placeholder_html, added_attributes)` tuples in document order:\n"
    "    `id` is the placeholder attribute's value, `placeholder_html` the element's text with\n"
    "    any spliced attributes, and `added_attributes` is non-empty only for root-level\n"
    "    placeholders. The marked HTML is `segments[0] + placeholders[0][1] + segments[1] +\n"
    "    ... + segments[-1]`.\n\n"
    "Example:\n"
    "    >>> mark_html('<div><template n-render-id=\"c2\"></template></div>', ['data-cid-c1'],\n"
    "    ...     'n-render-id')\n"
    "    (['<div data-cid-c1=\"\">', '</div>'], [('c2', '<template n-render-id=\"c2\"></template>', [])])"};

}  // namespace nuvra::core_py
