"""What help() and type checkers read: a docstring for every public name, and stubs that name
the same calls with the same parameters as the module."""

import ast
import inspect
import os
import pydoc

import sorv


def stub():
    path = os.path.join(os.path.dirname(sorv.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as file:
        return ast.parse(file.read())


def test_stubs_name_what_the_module_gives():
    tree = stub()
    defined = {node.name: node for node in tree.body
               if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert sorted(defined) == sorted(sorv.__all__)
    for name in sorv.__all__:
        given = getattr(sorv, name)
        if inspect.isroutine(given):
            arguments = defined[name].args
            parameters = [a.arg for a in arguments.posonlyargs + arguments.args]
            parameters += [arguments.vararg.arg] if arguments.vararg else []
            parameters += [a.arg for a in arguments.kwonlyargs]
            assert parameters == list(inspect.signature(given).parameters), name
        elif name not in ("NoAttributeError",):
            shown = {node.name for node in defined[name].body
                     if isinstance(node, ast.FunctionDef)}
            public = {attribute for attribute in vars(given) if not attribute.startswith("_")}
            assert public <= shown, (name, public - shown)
            # Each method that tells its signature takes the parameters that the stubs name (one
            # of its overloads' where the stubs give several).
            stubbed = {}
            for method in defined[name].body:
                if isinstance(method, ast.FunctionDef) and not any(
                        getattr(d, "id", None) == "property" for d in method.decorator_list):
                    stubbed.setdefault(method.name, []).append([a.arg for a in method.args.args])
            for method, forms in stubbed.items():
                try:
                    taken = list(inspect.signature(getattr(given, method)).parameters)
                except ValueError:
                    continue
                assert taken in forms, (name, method)
    assert os.path.exists(os.path.join(os.path.dirname(sorv.__file__), "py.typed"))


def test_help_tells_each_name():
    text = pydoc.render_doc(sorv, renderer=pydoc.plaintext)
    for name in sorv.__all__:
        given = getattr(sorv, name)
        assert given.__module__ == "sorv" and given.__doc__, name
        assert name in text
    assert "sorv._sorv" not in text.replace("PACKAGE CONTENTS\n    _sorv", "")
