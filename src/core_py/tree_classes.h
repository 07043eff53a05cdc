// Python classes of the template syntax tree, tag rules and parse diagnostics. Every
// object owns one native value; properties copy fields out into new objects, constructors
// copy their arguments in, so no two Python objects share native data.
#pragma once

#include <utility>

#include "core_py/binding.h"
#include "template_parser/ast.h"
#include "template_parser/tag_rules.h"

namespace nuvra::core_py {

// Class objects (borrowed; created on first use, nullptr with an exception on failure),
// in the order template_parser registers them.
PyObject* parse_diagnostic_class();
PyObject* token_class();
PyObject* comment_class();
PyObject* html_attr_kind_class();
PyObject* fill_data_field_class();
PyObject* fill_data_pattern_class();
PyObject* html_attr_class();
PyObject* html_start_tag_class();
PyObject* html_end_tag_class();
PyObject* expr_class();
PyObject* text_class();
PyObject* node_class();
PyObject* template_element_class();
PyObject* static_named_slot_class();
PyObject* template_class();
PyObject* tag_rules_class();

// Native -> Python (null with an exception on failure). The value is moved into the new object.
Ref template_object(template_parser::Template value);
// A tree whose token texts view `source`'s UTF-8 (a str): the object keeps `source` alive.
Ref template_object(template_parser::Template value, PyObject* source);
Ref parse_diagnostic_object(template_parser::ParseDiagnostic value);
// Raw forms, for an entry point that hands the new reference straight to the interpreter.
inline PyObject* template_to_python(template_parser::Template value) { return template_object(std::move(value)).release(); }
inline PyObject* parse_diagnostic_to_python(template_parser::ParseDiagnostic value) {
  return parse_diagnostic_object(std::move(value)).release();
}

// Python -> native deep copies. On failure a TypeError with the cast message naming
// 'Template' / 'TagRules' is raised (callers add the argument prefix).
bool template_from_python(PyObject* obj, template_parser::Template* out);
// The tree a Template object holds, read in place (no copy); valid while `obj` lives, which
// the caller's reference ensures. Null with the same TypeError as above.
const template_parser::Template* template_in_python(PyObject* obj);
bool tag_rules_from_python(PyObject* obj, template_parser::TagRules* out);

}  // namespace nuvra::core_py
