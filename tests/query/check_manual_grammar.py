"""Checks that the grammar in sorv_attr's manual page is query/grammar.ebnf, line for line, once
the roff escapes are read back.
Usage: check_manual_grammar.py GRAMMAR MANUAL_PAGE"""
import sys

MARK = '.\\" grammar: query/grammar.ebnf'


def unescape(line):
    if line.startswith("\\&"):
        line = line[2:]
    return line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"').replace(
        "\\e", "\\")


def main():
    grammar = open(sys.argv[1], encoding="utf-8").read().rstrip("\n").split("\n")
    page = open(sys.argv[2], encoding="utf-8").read().split("\n")
    if MARK not in page:
        sys.exit(f"{sys.argv[2]}: no line {MARK}")
    start = page.index(MARK) + 2
    end = page.index(".EE", start)
    shown = [unescape(line) for line in page[start:end]]
    if shown == grammar:
        return 0
    for number, (want, got) in enumerate(zip(grammar, shown), 1):
        if want != got:
            sys.exit(f"line {number} of the grammar differs in the manual page:\n  {want}\n  {got}")
    sys.exit(f"the manual page holds {len(shown)} lines of the grammar's {len(grammar)}")


if __name__ == "__main__":
    sys.exit(main())
