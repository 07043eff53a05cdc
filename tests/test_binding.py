"""The binding layer's argument binding and conversion messages, seen through real functions."""
import pytest

from nuvra_core._native import html_transform, template_formatter

mark_html = html_transform.mark_html
transform_html = html_transform.transform_html


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: mark_html(), "mark_html() missing 3 required positional arguments: 'html', 'root_attributes', and 'placeholder_attr'"),
        (lambda: mark_html("x", []), "mark_html() missing 1 required positional argument: 'placeholder_attr'"),
        (lambda: mark_html(html="x"), "mark_html() missing 2 required positional arguments: 'root_attributes' and 'placeholder_attr'"),
        (lambda: mark_html("x", [], "p", 4), "mark_html() takes 3 positional arguments but 4 were given"),
        (lambda: mark_html("x", [], "p", bad=1), "mark_html() got an unexpected keyword argument 'bad'"),
        (lambda: mark_html("x", [], "p", html="y"), "mark_html() got multiple values for argument 'html'"),
        (lambda: transform_html("x", [], [], False), "transform_html() takes 3 positional arguments but 4 were given"),
        (lambda: transform_html("x", []), "transform_html() missing 1 required positional argument: 'all_attributes'"),
        (lambda: mark_html(1, [], "p"), "argument 'html': 'int' object cannot be cast as 'str'"),
        (lambda: mark_html("x", [1], "p"), "argument 'root_attributes': 'int' object cannot be cast as 'str'"),
        (lambda: mark_html("x", 7, "p"), "argument 'root_attributes': 'int' object cannot be cast as 'Sequence'"),
        (lambda: mark_html("x", {"a"}, "p"), "argument 'root_attributes': 'set' object cannot be cast as 'Sequence'"),
        (lambda: template_formatter.python_expression_provider(1), "template_formatter.python_expression_provider() takes no arguments (1 given)"),
    ],
)
def test_binding_messages(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_str_is_refused_for_a_list_parameter():
    with pytest.raises(TypeError, match=r"^argument 'root_attributes': .*str.*list"):
        mark_html("x", "data-a", "p")


def test_sequences_of_any_kind_are_accepted():
    expected = mark_html("<div></div>", ["a"], "p")
    assert mark_html("<div></div>", ("a",), "p") == expected
    assert mark_html(html="<div></div>", placeholder_attr="p", root_attributes=["a"]) == expected


def test_non_type_errors_pass_unchanged():
    with pytest.raises(UnicodeEncodeError):
        mark_html("x", ["\ud800"], "p")


def test_str_list_items_outlive_a_later_conversion_that_empties_the_list():
    # The second list's conversion runs Python code that empties the first list, whose
    # items were already read; they must stay alive until the call is done with them.
    roots = ["root-attribute-%d-" % i + "x" * 40 for i in range(4)]
    expected = "<div" + "".join(f' {name}=""' for name in roots) + ' b=""></div>'

    class EmptiesRoots:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            return "b"

        def __iter__(self):
            roots.clear()
            return iter(["b"])

    assert transform_html("<div></div>", roots, EmptiesRoots()) == (expected, {})
