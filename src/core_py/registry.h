// Method entries and class cells of every Python-visible function, defined beside the
// wrapper of their subsystem and registered in a fixed order by module.cpp.
#pragma once

#include "core_py/binding.h"

namespace nuvra::core_py {

// html_transform
extern PyMethodDef transform_html_def;
extern PyMethodDef mark_html_def;

// i18n
extern PyMethodDef canonicalize_locale_def;
extern PyMethodDef locale_direction_def;
PyObject* text_catalog_class();  // borrowed, or nullptr with an exception
PyObject* catalog_compiler_class();  // borrowed, or nullptr with an exception
PyObject* compiled_catalog_class();  // borrowed, or nullptr with an exception

// safe_eval
extern PyMethodDef safe_eval_def;

// template_formatter
extern PyMethodDef format_template_def;
extern PyMethodDef python_expression_provider_def;
extern PyMethodDef prepare_embedded_format_def;
extern PyMethodDef finish_embedded_format_def;
PyObject* embedded_format_plan_class();  // borrowed, or nullptr with an exception

// template_parser
extern PyMethodDef parse_template_def;
extern PyMethodDef compile_template_def;
extern PyMethodDef analyze_browser_source_def;
extern PyMethodDef analyze_component_scope_writes_def;
extern PyMethodDef analyze_component_source_def;

}  // namespace nuvra::core_py
