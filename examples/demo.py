"""A short tour of nuvra_core's native module, grown as subsystems land."""
import nuvra_core._native as native
from nuvra_core._native import template_formatter, template_parser

print("submodules:", ", ".join(native.__all__))
print("python expression provider:", template_formatter.python_expression_provider())
print("void elements:", ", ".join(sorted(template_parser.HTML_VOID_ELEMENTS)))
print("n-fill attributes:", ", ".join(sorted(template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES["n-fill"])))
