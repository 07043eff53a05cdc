"""Module loading and registration: identity, submodules, __all__, constants, exceptions."""
import subprocess
import sys
import textwrap

import pytest

import nuvra_core._native as native
from nuvra_core._native import template_formatter, template_parser, i18n

SUBMODULES = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]


def test_reimport_returns_the_same_module():
    del sys.modules["nuvra_core._native"]
    import nuvra_core._native as again

    assert again is native
    assert native.__all__ == SUBMODULES


def test_submodules_have_bare_names_and_are_not_registered():
    for name in SUBMODULES:
        sub = getattr(native, name)
        assert sub.__name__ == name
        assert name not in sys.modules
        assert f"nuvra_core._native.{name}" not in sys.modules
        for item in getattr(sub, "__all__", []):
            assert hasattr(sub, item)
    with pytest.raises(ModuleNotFoundError):
        __import__("nuvra_core._native.template_parser")


def test_second_interpreter_is_refused():
    # Runs in a child process so this interpreter keeps its module.
    code = textwrap.dedent(
        """
        import sys, _xxsubinterpreters as subs
        sys.path.insert(0, %r)
        import nuvra_core._native
        interp = subs.create()
        try:
            subs.run_string(interp, "import sys; sys.path.insert(0, %r); import nuvra_core._native")
        except subs.RunFailedError as e:
            print("refused:", e)
        """
    ) % (sys.path[0], sys.path[0])
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.startswith("refused: <class 'ImportError'>")
    assert "sub-interpreters" in out


def test_functions_are_bound_to_their_submodule():
    f = template_formatter.python_expression_provider
    assert f.__self__ is template_formatter
    assert f.__module__ == "template_formatter"
    assert f.__name__ == f.__qualname__ == "python_expression_provider"
    assert f.__text_signature__ == "()"
    assert f.__doc__ == "Return the pinned identity of the built-in Python expression formatter."
    assert f() == "fexo@0.16.2+5b48a04097"
    with pytest.raises(TypeError):
        f(1)


@pytest.mark.parametrize(
    "module, name, qualified",
    [
        (i18n, "I18nCompileError", "nuvra_core.i18n"),
        (template_formatter, "TemplateFormatError", "nuvra_core.template_formatter"),
    ],
)
def test_exception_types(module, name, qualified):
    exc = getattr(module, name)
    assert exc.__name__ == name
    assert exc.__module__ == qualified
    assert exc.__bases__ == (ValueError,)
    assert exc.__doc__ is None
    assert module.__all__[-1] == name


def test_template_parser_constants():
    tp = template_parser
    assert tp.__all__[-4:] == [
        "HTML_VOID_ELEMENTS",
        "RESERVED_TAG_NAMES",
        "NUVRA_DIRECTIVE_NAMES",
        "STRUCTURAL_TAG_ATTRIBUTE_NAMES",
    ]
    assert tp.HTML_VOID_ELEMENTS == frozenset(
        "area base br col embed hr img input link meta param source track wbr".split()
    )
    assert type(tp.HTML_VOID_ELEMENTS) is frozenset
    assert "n-$n-props" in tp.NUVRA_DIRECTIVE_NAMES and len(tp.NUVRA_DIRECTIVE_NAMES) == 10
    assert "n-component" not in tp.RESERVED_TAG_NAMES
    structural = tp.STRUCTURAL_TAG_ATTRIBUTE_NAMES
    assert list(structural) == ["n-if", "n-elif", "n-else", "n-for", "n-empty", "n-raw", "n-fill", "n-slot"]
    assert set(structural) == tp.RESERVED_TAG_NAMES
    assert structural["n-else"] == frozenset() and type(structural["n-else"]) is frozenset
    assert structural["n-fill"] == {"name", "n-name", "data", "fallback", "n-bind"}
    with pytest.raises(TypeError):
        structural["x"] = frozenset()
