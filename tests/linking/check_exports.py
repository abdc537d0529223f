"""Checks that a shared library of sorv_listattr exports its interface and nothing else, as
nm -D shows it: the platform classes, the Storage seam, the statuses' functions, the machine's
storage and its installing call, Attribute, AttrFile, descriptions and getType, and the names of
namespace sorv itself. The library's own
workings live in namespaces of their own (sorv::codec, the Linux binding's linuxos, ...) or have
internal linkage, and the templates of the C++ library that it instantiates stay local.

It also checks that the library binds to itself: no dynamic relocation, as readelf -r shows them,
names a symbol that the library defines, so no definition of a program's or of another library's
can take the place of the library's own inside it.

Usage: check_exports.py LIBRARY
"""
import re
import subprocess
import sys

# The classes of the interface at global scope, and its other names there.
CLASSES = {"BEntry", "BNode", "BVolume", "BMessage", "BMimeType", "BList", "BString",
           "Attribute", "AttrFile"}
GLOBALS = {"descriptions", "getType"}
# The names of namespace platform that the interface declares.
PLATFORM = {"Storage", "storage", "setStorage", "setDefaultStorage", "copyValue", "strerror",
            "statusFromErrno", "errnoOf", "DirectoryEntries", "DirectoryHandle", "DirectoryBuffer"}
# The names of the Linux binding that the interface declares (linux/LinuxStorage.h); the rest of
# the binding is the library's own workings.
LINUXOS = {"linuxStorage", "installLinuxStorage"}
# The nested namespaces of sorv that hold the library's own workings.
SORV_WORKINGS = {"codec", "query", "process", "engine", "attrtool", "listattr"}
# What every shared library of the interface must export.
REQUIRED = {"AttrFile::AttrFile(char const*)", "AttrFile::PrintAttributes()",
            "AttrFile::GetAttr(char const*, Attribute**)", "Attribute::getString() const",
            "BNode::GetNextAttrName(char*)", "getType(long)", "descriptions",
            "platform::strerror(int)", "platform::setStorage(platform::Storage*)",
            "linuxos::installLinuxStorage()"}

SPECIAL = re.compile(r"^(typeinfo name for |typeinfo for |vtable for |VTT for |guard variable for )")


def qualified_name(symbol):
    """The name of a demangled symbol without its parameters, template arguments and the
    prefix of a special symbol, split into its scopes."""
    name = SPECIAL.sub("", symbol)
    depth = 0
    plain = []
    for c in name:
        if c in "<(":
            if c == "(" and depth == 0:
                break
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0:
            plain.append(c)
    return "".join(plain).replace("[abi:cxx11]", "").strip().split("::")


def allowed(scopes):
    top = scopes[0]
    if len(scopes) == 1:
        return top in GLOBALS
    if top in CLASSES:
        return True
    if top == "platform":
        return scopes[1] in PLATFORM
    if top == "linuxos":
        return len(scopes) == 2 and scopes[1] in LINUXOS
    if top == "sorv":
        # Names of sorv and of its classes are the interface's; its nested namespaces that hold
        # the library's own workings are not.
        return len(scopes) == 2 or scopes[1] not in SORV_WORKINGS
    return False


# AddressSanitizer adds an indicator of its own beside each exported variable.
SANITIZER = re.compile(r"^__odr_asan[._]")


def defined_symbols(library):
    """The mangled names of the symbols that the library defines, as the dynamic linker sees
    them."""
    listed = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                            capture_output=True, text=True).stdout
    return {line.split()[-1] for line in listed.splitlines() if line.strip()}


def relocated_symbols(library):
    """The names of the symbols that the dynamic relocations of the library are resolved
    against, without their versions."""
    listed = subprocess.run(["readelf", "-rW", library], check=True, capture_output=True,
                            text=True).stdout
    names = set()
    for line in listed.splitlines():
        fields = line.split()
        # Offset, info, type, the symbol's value and its name with the addend; a relocation
        # without a symbol (R_X86_64_RELATIVE) has no name.
        if len(fields) >= 5 and fields[2].startswith("R_"):
            names.add(fields[4].split("@")[0])
    return names


def main(library):
    listed = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True,
                            capture_output=True, text=True).stdout
    symbols = []
    for line in listed.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and not SANITIZER.match(fields[2]):
            symbols.append(fields[2])
    faults = [f"exported but not of the interface: {s}" for s in symbols
              if not allowed(qualified_name(s))]
    faults += [f"not exported: {name}" for name in sorted(REQUIRED - set(symbols))]
    faults += [f"bound at run time, not to the library's own definition: {name}"
               for name in sorted(relocated_symbols(library) & defined_symbols(library))]
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{library} exports the interface alone, {len(symbols)} names, and binds to itself")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
