#!/usr/bin/env python3
"""Checks the lists of Debian packages in deps/ and the README's table that names them.

Each list deps/NAME.txt holds one package a line; a "#" begins a comment. `./run NAME` installs
the packages of its list (`./run test` those of demo.txt and test.txt), and `.ci/run` those of
ci.txt. Each list has a row in the README's table whose first cell begins with its command in
backticks (`./run NAME`, or `.ci/run` for ci.txt), and the second cell of that row names, each
in backticks, exactly the packages of that list. No package is in two lists.

Usage: check_packages.py README DEPS_FOLDER
"""

import os
import re
import sys

# Debian's rule for package names: lower-case letters, digits, "+", "-" and ".", at least two,
# beginning with a letter or digit.
PACKAGE_NAME = re.compile(r"[a-z0-9][a-z0-9+.-]+")


def command_of(name):
    return ".ci/run" if name == "ci" else "./run " + name


def read_list(path, problems):
    packages = []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            words = line.split("#", 1)[0].split()
            if len(words) > 1:
                problems.append(f"{path}:{number}: one package a line, not {' '.join(words)}")
            for word in words:
                if not PACKAGE_NAME.fullmatch(word):
                    problems.append(f"{path}:{number}: {word!r} is no Debian package name")
                packages.append(word)
    return packages


def table_rows(readme):
    """The README's table rows by the command in backticks that begins their first cell."""
    rows = {}
    with open(readme, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if not line.startswith("|") or len(cells) < 2:
                continue
            command = re.match(r"`([^`]+)`", cells[0])
            if command:
                rows[command.group(1)] = (number, re.findall(r"`([^`]+)`", cells[1]))
    return rows


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    readme, folder = sys.argv[1:]
    problems = []
    rows = table_rows(readme)
    owner = {}
    names = sorted(name[:-4] for name in os.listdir(folder) if name.endswith(".txt"))
    for name in names:
        path = os.path.join(folder, name + ".txt")
        packages = read_list(path, problems)
        for package in packages:
            if package in owner:
                problems.append(f"{path}: {package} is in {owner[package]} already")
            owner.setdefault(package, path)
        command = command_of(name)
        if command not in rows:
            problems.append(f"{readme}: the table has no row that begins with `{command}`, for "
                            f"the packages of {path}")
            continue
        number, shown = rows[command]
        for package in packages:
            if package not in shown:
                problems.append(f"{readme}:{number}: the row of `{command}` does not name "
                                f"`{package}`, which {path} holds")
        for package in shown:
            if package not in packages:
                problems.append(f"{readme}:{number}: the row of `{command}` names `{package}`, "
                                f"which {path} does not hold")
    for problem in problems:
        print(problem)
    print(f"{len(owner)} packages in {len(names)} lists: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
