#!/usr/bin/env python3
"""Checks that the bash and zsh completions and the manual page name every option of each
command's table, and no option that the command does not take: the letters and long names, which
letter goes with which name, and which options take a value. The tables come from the program
print_option_tables, which prints those that sorv_attr reads its command lines by.

Usage: check_option_tables.py PRINT_OPTION_TABLES BASH_COMPLETION ZSH_COMPLETION MANUAL_PAGE
"""
import json
import re
import subprocess
import sys

PRINTER, BASH, ZSH, MANUAL = sys.argv[1:5]


def shown(option):
    """An option as --help shows it: its letter, its name, and =VALUE where it takes one."""
    letter, name, takes = option
    text = ", ".join(x for x in ("-" + letter if letter else None,
                                 "--" + name if name else None) if x)
    return text + ("=VALUE" if takes else "")


def table_options(options):
    return {(o["letter"], o["name"], o["value"] is not None) for o in options}


def compare(where, command, wanted, got):
    """The faults of one command's options in one document: what it lacks and what it adds."""
    faults = []
    for option in sorted(wanted - got, key=shown):
        faults.append(f"{where}: {command or 'sorv_attr'} lacks {shown(option)}")
    for option in sorted(got - wanted, key=shown):
        faults.append(f"{where}: {command or 'sorv_attr'} has {shown(option)}, "
                      "which is not in its table")
    return faults


def bash_options(commands):
    """The options of each command, and those before a command under '', as the bash completion
    gives them in _sorv_attr_specs; and its commands."""
    script = ('source "$1"; shift; _sorv_attr_commands; printf "%s\\0" "${commands[@]}"; '
              'printf "\\n"; for c in "" "$@"; do _sorv_attr_specs "$c"; '
              'printf "%s\\0" "${specs[@]}"; printf "\\n"; done')
    out = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", BASH] + commands,
                         capture_output=True, text=True, check=True).stdout
    lines = out.split("\n")
    listed = lines[0].split("\0")[:-1]
    options = {}
    for command, line in zip([""] + commands, lines[1:]):
        found = set()
        for spec in line.split("\0")[:-1]:
            takes = spec.endswith("=")
            spec = spec.rstrip("=")
            letter = name = None
            for part in spec.split("|"):
                if part.startswith("--"):
                    name = part[2:]
                elif part.startswith("-"):
                    letter = part[1:]
            found.add((letter, name, takes))
        options[command] = found
    return listed, options


def zsh_options(commands):
    """The same from the zsh completion's _sorv_attr_specs, whose specs of _arguments give each
    option alone: a letter and a name go together where the letter's exclusion list names it."""
    script = ('source "$1" 2>/dev/null; shift; _sorv_attr_commands; print -rn -- "${(pj:\\0:)reply}";'
              'print; for c in "" "$@"; do _sorv_attr_specs "$c"; print -rn -- "${(pj:\\0:)reply}";'
              'print; done')
    out = subprocess.run(["zsh", "-f", "-c", script, "zsh", ZSH] + commands,
                         capture_output=True, text=True, check=True).stdout
    lines = out.split("\n")
    listed = [entry.split(":", 1)[0] for entry in lines[0].split("\0") if entry]
    spec_form = re.compile(r"^(?:\(([^)]*)\))?\*?(--?[^\[+=:]+)([+=]-?)?(\[[^\]]*\])?(:.*)?$")
    options = {}
    faults = []
    for command, line in zip([""] + commands, lines[1:]):
        takes = {}
        exclusions = {}
        for spec in filter(None, line.split("\0")):
            match = spec_form.match(spec)
            if not match:
                faults.append(f"zsh completion: {command}: cannot read the spec {spec!r}")
                continue
            excluded, option, joined, _, value = match.groups()
            takes[option] = bool(joined) or bool(value)
            exclusions[option] = excluded
        # {-e,--encoding} gives the letter and the name the same exclusion list, which names both.
        found = set()
        paired = set()
        for option in takes:
            if option.startswith("--"):
                continue
            names = [n for n in takes if n.startswith("--") and exclusions[option] is not None and
                     exclusions[n] == exclusions[option] and n in exclusions[option].split()]
            if len(names) == 1:
                if takes[option] != takes[names[0]]:
                    faults.append(f"zsh completion: {command}: {option} and {names[0]} differ in "
                                  "whether they take a value")
                found.add((option[1:], names[0][2:], takes[option]))
                paired.add(names[0])
            else:
                found.add((option[1:], None, takes[option]))
        for option in takes:
            if option.startswith("--") and option not in paired:
                found.add((None, option[2:], takes[option]))
        options[command] = found
    return listed, options, faults


def manual_options(commands):
    """The options that the manual page tells: each a tag (.TP or .TQ) of the command's block in
    COMMANDS, and those before a command in OPTIONS, where -h/--help is told for all."""
    with open(MANUAL, encoding="utf-8") as f:
        lines = f.read().split("\n")
    letter = re.compile(r"(?<!\\-)\\-([A-Za-z0-9])(?![A-Za-z0-9])")
    name = re.compile(r"\\-\\-([a-z0-9]+(?:\\-[a-z0-9]+)*)")

    def tags(section_lines, depth_wanted):
        """The tags at the given depth of .RS, each with the command whose block holds it."""
        found = []
        depth = 0
        current = None
        for i, line in enumerate(section_lines):
            if line.startswith(".RS"):
                depth += 1
            elif line.startswith(".RE"):
                depth -= 1
            elif line.startswith((".TP", ".TQ")) and i + 1 < len(section_lines):
                tag = section_lines[i + 1]
                if depth == 0 and tag.startswith(".B ") and tag[3:] in commands:
                    current = tag[3:]
                elif depth == depth_wanted:
                    found.append((current, tag))
        return found

    def section(title):
        start = lines.index(".SH " + title) + 1
        end = next(i for i in range(start, len(lines)) if lines[i].startswith(".SH "))
        return lines[start:end]

    def read(tag):
        """The options of one tag; a letter and a name on the same tag go together."""
        letters = [m.group(1) for m in letter.finditer(tag)]
        names = [m.group(1).replace("\\-", "-") for m in name.finditer(tag)]
        if len(letters) == 1 and len(names) == 1:
            return [(letters[0], names[0])]
        return [(l, None) for l in letters] + [(None, n) for n in names]

    options = {command: set() for command in commands}
    for command, tag in tags(section("COMMANDS"), 1):
        if command is not None:
            options[command].update(read(tag))
    options[""] = set()
    for _, tag in tags(section("OPTIONS"), 0):
        options[""].update(read(tag))
    return options


def pairs(options):
    """The letters and names alone, for a document that tells no values."""
    return {(letter, name) for letter, name, _ in options}


def main():
    tables = json.loads(subprocess.run([PRINTER], capture_output=True, text=True,
                                       check=True).stdout)
    commands = [c["name"] for c in tables["commands"]]
    wanted = {c["name"]: table_options(c["options"]) for c in tables["commands"]}
    wanted[""] = table_options(tables["tool"])
    faults = []

    # The subcommands of index ("index build") are no words of _sorv_attr_commands.
    top = [c for c in commands if " " not in c]
    listed, bash = bash_options(commands)
    if listed != top:
        faults.append(f"bash completion: _sorv_attr_commands gives {listed}, not {top}")
    for command in [""] + commands:
        faults += compare("bash completion", command, wanted[command], bash[command])

    listed, zsh, zsh_faults = zsh_options(commands)
    faults += zsh_faults
    if listed != top:
        faults.append(f"zsh completion: _sorv_attr_commands gives {listed}, not {top}")
    for command in [""] + commands:
        faults += compare("zsh completion", command, wanted[command], zsh[command])

    manual = manual_options(commands)
    for command in [""] + commands:
        # -h/--help is told once, before the commands, for all of them.
        table = pairs(wanted[command]) - ({("h", "help")} if command else set())
        got = {(letter, name, False) for letter, name in manual[command]}
        faults += compare("manual page", command, {(l, n, False) for l, n in table}, got)

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"the completions and the manual page name the options of all {len(commands)} "
          "commands")
    return 0


if __name__ == "__main__":
    sys.exit(main())
