#!/usr/bin/env python3
"""Runs the examples of Markdown documents and manual pages and compares what they print with
what the documents show, byte for byte.

An example is a code block right after a marker line:
  Markdown:  <!-- example -->          then a fenced block (```)
  roff:      .\\" example               then .EX ... .EE
In an example, a line that begins with "$ " is a command, and the lines after it, up to the
next command or the end of the block, are what it prints on standard output and standard error
together. The examples of one document run in order in one shell, as a reader would type them:
in an empty folder, with HOME another empty folder, the built commands first in PATH, no data
folders of the machine, LC_ALL=C and TZ=UTC.

A block after "example: demo" shows what the demo prints: the demo program runs in an empty
folder of its own and is given the folder and the path of sorv_listattr.

A Markdown block after "<!-- example: c++ -->" that opens with ```c++ or ```cpp is a whole
program: it is compiled and linked with the compiler, flags and libraries given by --cxx,
--cxx-flag and --cxx-lib, with nothing on the compiler's output allowed, and run in an empty
directory of its own with its own empty HOME, the environment above otherwise. The next fenced
block after it, past any text between, is what it prints on standard output and standard error
together; it must end with exit status 0.

A Markdown block after "<!-- example: python -->" that opens with ```python is a session of
Python's interactive interpreter (">>> " and "... " lines, each followed by what it prints), as
doctest reads it. The Python examples of one document run in order in one session, with the
Python given by --python and the folders of --python-path first on its path (and the settings
of --python-env in its environment), in an empty
directory of their own with the environment above; without --python they are not run, and the
check ends as skipped (77) when all else matches.

A command line ("$ ") outside a marked block is an error, so every example shown is checked;
so is a document without any example. A manual page must also have the sections that readers
look for.

Exit status: 0 when everything matches, 1 when something does not, 77 (skipped) when the only
differences are the order of table rows on a file system other than ext4, whose order the
documents show.

Usage: check_examples.py --command NAME=PATH... [--demo PROGRAM]
                         [--cxx COMPILER [--cxx-flag FLAG]... [--cxx-lib LIBRARY]...]
                         [--python PYTHON [--python-path FOLDER]... [--python-env NAME=VALUE]...]
                         --work FOLDER DOCUMENT...

The examples run in a new directory below FOLDER, removed when they all match.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                "FILES", "EXAMPLES", "SEE ALSO"]

# The roff escapes that an example may use, and the text each stands for.
ROFF_ESCAPES = [("\\-", "-"), ("\\e", "\\"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\(ga", "`"),
                ("\\(ti", "~"), ("\\(ha", "^"), ("\\&", ""), ("\\ ", " ")]

STEP_MARK = "--- end of an example command ---"


class DocumentError(Exception):
    pass


class Example:
    def __init__(self, document, line, kind, lines, output=None):
        self.document = document
        self.line = line  # of the first line of the block
        self.kind = kind  # "transcript", "demo", "c++" or "python"
        self.lines = lines
        self.output = output  # of a C++ program, the lines it prints

    def steps(self):
        """The commands of a transcript with their line numbers and the output shown."""
        steps = []
        for offset, text in enumerate(self.lines):
            if text.startswith("$ "):
                steps.append([self.line + offset, text[2:], ""])
            elif not steps:
                raise DocumentError(f"{self.document}:{self.line + offset}: output before the "
                                    "first command of an example")
            else:
                steps[-1][2] += text + "\n"
        return steps


def marker_kind(text, opening):
    """The kind of example that a marker line announces, or None."""
    if not text.startswith(opening):
        return None
    rest = text[len(opening):].strip()
    if opening == "<!--":
        if not rest.endswith("-->"):
            return None
        rest = rest[:-3].strip()
    return {"example": "transcript", "example: demo": "demo", "example: c++": "c++",
            "example: python": "python"}.get(rest)


def fenced_block(path, lines, start, openings):
    """The end of the fenced block whose opening line is at start."""
    if start >= len(lines) or lines[start] not in openings:
        raise DocumentError(f"{path}:{start}: an example marker not followed by "
                            f"{' or '.join(openings)}")
    end = start + 1
    while end < len(lines) and lines[end] != "```":
        end += 1
    if end == len(lines):
        raise DocumentError(f"{path}:{start + 1}: an example block without its closing ```")
    return end


def markdown_examples(path, lines):
    examples = []
    i = 0
    while i < len(lines):
        kind = marker_kind(lines[i].strip(), "<!--")
        if kind is None:
            if lines[i].lstrip().startswith("$ "):
                raise DocumentError(f"{path}:{i + 1}: a command line outside a checked example")
            i += 1
            continue
        openings = {"c++": ["```c++", "```cpp"], "python": ["```python"]}.get(kind, ["```"])
        end = fenced_block(path, lines, i + 1, openings)
        example = Example(path, i + 3, kind, lines[i + 2:end])
        i = end + 1
        if kind == "c++":
            # The text between the program and what it prints is prose.
            while i < len(lines) and not lines[i].startswith("```"):
                if lines[i].lstrip().startswith("$ ") or marker_kind(lines[i].strip(), "<!--"):
                    break
                i += 1
            if i == len(lines) or not lines[i].startswith("```"):
                raise DocumentError(f"{path}:{example.line - 2}: a C++ example without the "
                                    "block of what it prints after it")
            end = fenced_block(path, lines, i, ["```"])
            example.output = lines[i + 1:end]
            i = end + 1
        examples.append(example)
    return examples


def unroff(path, number, text):
    if text.startswith(".") or text.startswith("'"):
        raise DocumentError(f"{path}:{number}: a request inside an example; write \\& before it "
                            "if it is text")
    result = []
    i = 0
    while i < len(text):
        if text[i] != "\\":
            result.append(text[i])
            i += 1
            continue
        for escape, meaning in ROFF_ESCAPES:
            if text.startswith(escape, i):
                result.append(meaning)
                i += len(escape)
                break
        else:
            raise DocumentError(f"{path}:{number}: the escape {text[i:i + 3]!r} in an example is "
                                "not one that this check knows")
    return "".join(result)


def roff_examples(path, lines):
    examples = []
    sections = []
    i = 0
    while i < len(lines):
        text = lines[i]
        if text.startswith(".SH "):
            sections.append(text[4:].strip().strip('"'))
        kind = marker_kind(text, '.\\"')
        if kind is None:
            if text == ".EX":
                # A display that is not an example must not look like one.
                end = i + 1
                while end < len(lines) and lines[end] != ".EE":
                    if lines[end].startswith("$ "):
                        raise DocumentError(f"{path}:{end + 1}: a command line outside a "
                                            "checked example")
                    end += 1
                i = end
            i += 1
            continue
        if kind in ("c++", "python"):
            raise DocumentError(f"{path}:{i + 1}: a {kind} example belongs in a Markdown "
                                "document")
        if i + 1 >= len(lines) or lines[i + 1] != ".EX":
            raise DocumentError(f"{path}:{i + 1}: an example marker not followed by .EX")
        end = i + 2
        while end < len(lines) and lines[end] != ".EE":
            end += 1
        if end == len(lines):
            raise DocumentError(f"{path}:{i + 2}: an example without its .EE")
        block = [unroff(path, n + 1, lines[n]) for n in range(i + 2, end)]
        examples.append(Example(path, i + 3, kind, block))
        i = end + 1
    missing = [name for name in MAN_SECTIONS if name not in sections]
    if missing:
        raise DocumentError(f"{path}: sections missing: {', '.join(missing)}")
    return examples


def read_examples(path):
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    read = markdown_examples if path.endswith(".md") else roff_examples
    examples = read(path, lines)
    if not examples:
        raise DocumentError(f"{path}: no checked example")
    return examples


def file_system_type(folder):
    result = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True, text=True)
    return result.stdout.strip()


class Runner:
    def __init__(self, commands, demo, cxx, python, work):
        self.commands = commands
        self.demo = demo
        self.cxx = cxx  # the compiler, its flags and the libraries, or None
        self.python = python  # the interpreter and the folders of its path, or None
        self.work = work
        self.failures = 0
        self.order_only = 0
        self.checked = 0
        self.not_run = 0

    def environment(self, folder):
        bin_folder = os.path.join(folder, "bin")
        home = os.path.join(folder, "home")
        data = os.path.join(folder, "data")
        for made in (bin_folder, home, data):
            os.makedirs(made)
        for name, path in self.commands.items():
            os.symlink(path, os.path.join(bin_folder, name))
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("XDG_") and not key.startswith("LC_")
               and key not in ("LANG", "LANGUAGE")}
        env.update(HOME=home, XDG_DATA_DIRS=data, LC_ALL="C", TZ="UTC",
                   PATH=bin_folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        return env

    def compare(self, where, command, shown, printed, folder):
        self.checked += 1
        if shown == printed:
            return
        if sorted(shown.splitlines()) == sorted(printed.splitlines()) and \
                file_system_type(folder) != "ext2/ext3":
            self.order_only += 1
            print(f"{where}: {command}\n  the rows come in another order on this file system "
                  f"({file_system_type(folder)})")
            return
        self.failures += 1
        print(f"{where}: {command}\n  prints what the document does not show "
              "(- shown, + printed):")
        diff = difflib.unified_diff([repr(line) for line in shown.splitlines(keepends=True)],
                                    [repr(line) for line in printed.splitlines(keepends=True)],
                                    lineterm="", n=2)
        for line in list(diff)[2:]:
            print("    " + line)

    def run_document(self, path, examples):
        folder = os.path.join(self.work, os.path.basename(path))
        env = self.environment(folder)
        files = os.path.join(folder, "files")
        os.makedirs(files)

        steps = [step for example in examples if example.kind == "transcript"
                 for step in example.steps()]
        if steps:
            script = ["exec 2>&1"]
            for _, command, _ in steps:
                script.append(command)
                script.append(f"sorv_status=$?; printf '\\n%s\\n' '{STEP_MARK}'; "
                              "(exit $sorv_status)")
            result = subprocess.run(["sh", "-c", "\n".join(script) + "\n"], cwd=files, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120)
            outputs = result.stdout.decode("utf-8", "backslashreplace").split(
                f"\n{STEP_MARK}\n")
            for index, (line, command, shown) in enumerate(steps):
                printed = outputs[index] if index < len(outputs) - 1 else "(the shell ended)\n"
                self.compare(f"{path}:{line}", "$ " + command, shown, printed, files)

        for number, example in enumerate(e for e in examples if e.kind == "demo"):
            if self.demo is None or "sorv_listattr" not in self.commands:
                raise DocumentError(f"{path}:{example.line}: a demo example, and no demo to run")
            demo_folder = os.path.join(folder, f"demo{number}")
            result = subprocess.run([self.demo, demo_folder, self.commands["sorv_listattr"]],
                                    env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=120)
            shown = "".join(line + "\n" for line in example.lines)
            self.compare(f"{path}:{example.line}", "the demo", shown,
                         result.stdout.decode("utf-8", "backslashreplace"), demo_folder)

        for number, example in enumerate(e for e in examples if e.kind == "c++"):
            self.run_program(path, example, os.path.join(folder, f"c++{number}"))

        sessions = [e for e in examples if e.kind == "python"]
        if sessions:
            self.run_python(path, sessions, os.path.join(folder, "python"))

    def run_python(self, path, sessions, folder):
        """Runs the Python examples of a document as one doctest session."""
        if self.python is None:
            self.not_run += len(sessions)
            print(f"{path}: {len(sessions)} Python examples not run: no --python given")
            return
        interpreter, folders, settings = self.python
        env = self.environment(folder)
        env.update(settings)
        env["PYTHONPATH"] = os.pathsep.join(folders)
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        # Each example at the line of the document where it stands, so that doctest's report
        # names the document's lines; the lines between are empty.
        lines = []
        for example in sessions:
            lines.extend([""] * (example.line - 1 - len(lines)))
            lines.extend(example.lines)
        session = os.path.join(folder, "session.txt")
        with open(session, "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        files = os.path.join(folder, "files")
        os.makedirs(files)
        result = subprocess.run([interpreter, "-m", "doctest", session], cwd=files, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120)
        self.checked += sum(text.lstrip().startswith(">>> ") for e in sessions for text in e.lines)
        if result.returncode != 0:
            self.failures += 1
            print(f"{path}: the Python examples print what the document does not show:")
            print(result.stdout.decode("utf-8", "backslashreplace").replace(session, path))

    def run_program(self, path, example, folder):
        """Compiles and runs a C++ example in a directory of its own."""
        if self.cxx is None:
            raise DocumentError(f"{path}:{example.line}: a C++ example, and no compiler to "
                                "build it with")
        where = f"{path}:{example.line}"
        env = self.environment(folder)
        source = os.path.join(folder, "example.cpp")
        program = os.path.join(folder, "example")
        with open(source, "w", encoding="utf-8") as file:
            file.write("".join(line + "\n" for line in example.lines))
        compiler, flags, libraries = self.cxx
        result = subprocess.run([compiler, *flags, source, "-o", program, *libraries],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=300)
        if result.returncode != 0 or result.stdout:
            self.failures += 1
            print(f"{where}: the C++ example does not compile cleanly:")
            print(result.stdout.decode("utf-8", "backslashreplace"))
            return
        files = os.path.join(folder, "files")
        os.makedirs(files)
        result = subprocess.run([program], cwd=files, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        printed = result.stdout.decode("utf-8", "backslashreplace")
        if result.returncode != 0:
            printed += f"(exit status {result.returncode})\n"
        shown = "".join(line + "\n" for line in example.output)
        self.compare(where, "the C++ example", shown, printed, files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--command", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--demo", metavar="PROGRAM")
    parser.add_argument("--cxx", metavar="COMPILER")
    parser.add_argument("--cxx-flag", action="append", default=[], metavar="FLAG")
    parser.add_argument("--cxx-lib", action="append", default=[], metavar="LIBRARY")
    parser.add_argument("--python", metavar="PYTHON")
    parser.add_argument("--python-path", action="append", default=[], metavar="FOLDER")
    parser.add_argument("--python-env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--work", required=True, metavar="FOLDER")
    parser.add_argument("documents", nargs="+")
    arguments = parser.parse_args()
    commands = {name: os.path.abspath(path)
                for name, path in (item.split("=", 1) for item in arguments.command)}
    demo = os.path.abspath(arguments.demo) if arguments.demo else None

    if shutil.which("setfattr") is None:
        print("setfattr is not installed (Debian package attr); the examples use it")
        return 1
    # A directory of this run's own, so that runs side by side never meet; kept when an example
    # failed, to be looked at.
    os.makedirs(arguments.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="run.", dir=os.path.abspath(arguments.work))
    cxx = (arguments.cxx, arguments.cxx_flag, arguments.cxx_lib) if arguments.cxx else None
    python = (arguments.python, [os.path.abspath(f) for f in arguments.python_path],
              dict(setting.split("=", 1) for setting in arguments.python_env)) \
        if arguments.python else None
    runner = Runner(commands, demo, cxx, python, work)
    try:
        documents = [(path, read_examples(path)) for path in arguments.documents]
        for path, examples in documents:
            runner.run_document(path, examples)
    except DocumentError as error:
        print(error)
        print(f"The examples ran in {work}")
        return 1
    if runner.failures:
        print(f"The examples ran in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{runner.checked} example commands in {len(documents)} documents: "
          f"{runner.failures} differ, {runner.order_only} differ in row order only")
    if runner.failures:
        return 1
    if runner.order_only:
        print("The documents show the rows in the order of ext4; skipped here.")
        return 77
    if runner.not_run:
        print("The Python examples need the module sorv, which this build has not; skipped.")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
