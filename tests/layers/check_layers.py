"""Checks what each directory of the sources may include, link and name, so that a layer that
reaches upward or sideways fails the tests: each include of a source, each layer that its
CMakeLists.txt links, and each name of the Linux binding's namespace, linuxos, in the code of a
layer that may include nothing of linux/ (no forward declaration gets around the rule).

Usage: check_layers.py SOURCE_ROOT
"""
import os
import re
import sys

# The directories from the bottom up. For each: the project directories (or single headers) it
# may include besides its own, and whether it may include headers of the system beyond the C and
# C++ standard libraries. Only the Linux binding calls the kernel: process/, the commands' own
# setup of the process, reaches it through the storage and linux/ProcessLimits.h and includes no
# system header; the ordered queue of both commands, engine/, starts its threads through
# process/Threads.h and calls the system itself nowhere.
LAYERS = {
    "platform": {"uses": [], "system": {"pthread.h"}},
    "codec": {"uses": ["platform/SupportDefs.h"], "system": set()},
    "query": {"uses": ["codec", "platform/SupportDefs.h", "platform/Errors.h"],
              "system": {"regex.h"}},
    "linux": {"uses": ["platform", "codec"], "system": "any"},
    # The index reaches the file system through the binding alone, and SQLite through its C API.
    "index": {"uses": ["query", "codec", "platform", "linux/EntryStatus.h", "linux/Location.h",
                       "linux/KernelAttrs.h", "linux/PrivateFiles.h"],
              "system": {"sqlite3.h"}},
    "attribute": {"uses": ["platform", "codec"], "system": set()},
    # The library's own layers install no storage: the programs and the callers of the library do.
    "attrfile": {"uses": ["attribute", "platform", "codec"], "system": set()},
    "sorv": {"uses": ["attrfile", "attribute", "platform", "codec", "walk", "query",
                      "process/Threads.h"],
             "system": set()},
    "process": {"uses": ["platform", "linux/ProcessLimits.h"], "system": set()},
    "engine": {"uses": ["platform", "process/Threads.h"], "system": set()},
    # The walk of trees on the queue, and the evaluation of a query in it.
    "walk": {"uses": ["engine", "query", "platform", "codec",
                      "process/ThreadDirectory.h", "process/Threads.h"], "system": set()},
    "sorv_listattr": {"uses": ["sorv", "attrfile", "attribute", "platform", "process", "engine",
                               "linux/LinuxStorage.h"], "system": set()},
    "sorv_attr": {"uses": ["sorv", "attrfile", "attribute", "platform", "codec", "process",
                           "engine", "walk", "query", "index", "linux/LinuxStorage.h",
                           "linux/EntryAt.h"],
                  "system": {"getopt.h", "locale.h", "regex.h"}},
    "python": {"uses": ["sorv", "attribute/TypeNames.h", "platform", "query",
                          "codec/AttrNames.h", "linux/LinuxStorage.h"],
               "system": {"Python.h", "pybind11/pybind11.h", "pybind11/stl.h"}},
    "demo": {"uses": [], "system": "any"},
}

# The C and C++ standard libraries.
STANDARD = {
    "algorithm", "array", "atomic", "cassert", "cctype", "cerrno", "charconv", "chrono", "cinttypes",
    "climits", "clocale", "cmath", "condition_variable", "cstdarg", "cstddef", "cstdint",
    "cstdio", "cstdlib", "cstring", "ctime", "deque", "exception", "filesystem", "fstream", "functional",
    "initializer_list", "iomanip", "ios", "iosfwd", "iostream", "iterator", "limits", "list",
    "map", "memory", "mutex", "new", "numeric", "optional", "ostream", "queue", "random",
    "set", "shared_mutex", "sstream", "stdexcept", "string", "string_view", "system_error",
    "thread", "tuple", "type_traits", "unordered_map", "unordered_set", "utility", "variant",
    "vector",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINK = re.compile(r"target_link_libraries\(\s*(\S+)([^)]*)\)")
# The namespace of a layer's own, which only the layers that may include its headers name.
NAMESPACES = {"linux": re.compile(r"\blinuxos\b")}
# Comments and the texts of string and character literals, which may name anything.
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def allowed(layer, rule, included):
    top = included.split("/", 1)[0]
    if top == layer:
        return True
    return any(included == use or top == use for use in rule["uses"])


def may_use(layer, rule, other):
    """Whether the layer may link the other layer, or name its namespace: where it may include
    the other one's headers, or one of them."""
    return other == layer or any(use == other or use.startswith(other + "/")
                                 for use in rule["uses"])


def link_faults(layer, rule, path, shown):
    """The layers that a CMakeLists.txt of the layer links against its rule."""
    with open(path, encoding="utf-8") as listing:
        text = re.sub(r"#[^\n]*", "", listing.read())
    faults = []
    for match in LINK.finditer(text):
        for linked in match.group(2).split():
            if linked in LAYERS and not may_use(layer, rule, linked):
                faults.append(f"{shown}: {match.group(1)} of {layer}/ may not link {linked}")
    return faults


def namespace_faults(layer, rule, text, shown):
    """The names of another layer's namespace in the code of a source that may not use it."""
    faults = []
    code = NOT_CODE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for other, pattern in NAMESPACES.items():
        if may_use(layer, rule, other):
            continue
        for number, line in enumerate(code.split("\n"), 1):
            if pattern.search(line):
                faults.append(f"{shown}:{number}: {layer}/ may not name the namespace of "
                              f"{other}/")
    return faults


def main(root):
    faults = []
    for layer, rule in LAYERS.items():
        base = os.path.join(root, layer)
        for directory, subdirectories, files in os.walk(base):
            # A command's tests are tests, which may include anything.
            subdirectories[:] = [d for d in subdirectories if d != "tests"]
            for name in sorted(files):
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, root)
                if name == "CMakeLists.txt":
                    faults += link_faults(layer, rule, path, shown)
                    continue
                if not name.endswith((".h", ".cpp")):
                    continue
                with open(path, encoding="utf-8") as source:
                    text = source.read()
                faults += namespace_faults(layer, rule, text, shown)
                for number, line in enumerate(text.split("\n"), 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, included = match.groups()
                    if kind == '"':
                        if not allowed(layer, rule, included):
                            faults.append(f"{shown}:{number}: {layer}/ may not include "
                                          f'"{included}"')
                    elif included not in STANDARD and rule["system"] != "any" and \
                            included not in rule["system"]:
                        faults.append(f"{shown}:{number}: {layer}/ may not include the "
                                      f"system header <{included}>")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("every include, link and name keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
