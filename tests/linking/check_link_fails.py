"""Runs a link that must fail for names that a program defines and the static library defines
too: it checks that the linker refused it, that it named a multiple definition of each of those
names, and that nothing else was wrong with it (no other name defined twice, nothing undefined).

Usage: check_link_fails.py NAME... -- LINK-COMMAND...
"""
import os
import re
import subprocess
import sys

MULTIPLE = re.compile(r"multiple definition of `([^']*)'")
# AddressSanitizer adds an indicator of its own beside each variable, defined twice with it.
SANITIZER = re.compile(r"^__odr_asan[._]")


def main(names, command):
    # The linker's messages as it writes them untranslated.
    linked = subprocess.run(command, capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C"))
    output = linked.stdout + linked.stderr
    found = {SANITIZER.sub("", name) for name in MULTIPLE.findall(output)}
    faults = []
    if linked.returncode == 0:
        faults.append("the link succeeded")
    faults += [f"no multiple definition of {name}" for name in sorted(set(names) - found)]
    faults += [f"a multiple definition of another name: {name}"
               for name in sorted(found - set(names))]
    if "undefined reference" in output:
        faults.append("the link had undefined references too")
    if faults:
        print(output)
        for fault in faults:
            print(fault)
        return 1
    print(f"the link failed with a multiple definition of {', '.join(sorted(found))} alone")
    return 0


if __name__ == "__main__":
    if "--" not in sys.argv:
        print("usage: check_link_fails.py NAME... -- LINK-COMMAND...", file=sys.stderr)
        sys.exit(2)
    split = sys.argv.index("--")
    sys.exit(main(sys.argv[1:split], sys.argv[split + 1:]))
