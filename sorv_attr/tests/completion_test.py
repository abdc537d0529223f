#!/usr/bin/env python3
"""Completes sorv_attr's command lines in a real interactive bash or zsh on a terminal, typed key by
key, and checks what each completion offers, the words of the line it leaves, and that it made or
changed no file and printed no error.

Usage: completion_test.py bash|bash-completion|zsh COMPLETION_FILE DIRECTORY_OF_SORV_ATTR

bash-completion runs bash with Debian's bash-completion loaded first, as a user's shell has it.
"""
import fcntl
import os
import pty
import select
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time

SHELL, COMPLETION, SORV_ATTR_DIR = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(
    sys.argv[3])
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
# How long a shell may take to answer before the test fails; no result depends on it.
TIMEOUT = 60
# The prompt, which the shells show once their line editor has the terminal.
PROMPT = "ready> "

# A path and an attribute name that hold what a shell would run, split or expand if it read them
# as code: quotes, a command substitution, backticks, a command separator, a pattern, a tilde, a
# blank, a tab and a newline.
HOSTILE_PATH = "h'\"`touch made`$(touch made);*~\n x"
HOSTILE_NAME = "user.h\t'\"$(touch made)`touch made`;*~ x"


def single_quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


def double_quoted(text):
    for c in '\\"$`':
        text = text.replace(c, "\\" + c)
    return '"' + text + '"'


def dollar_quoted(text):
    for c, escaped in (("\\", "\\\\"), ("'", "\\'"), ("\n", "\\n"), ("\t", "\\t")):
        text = text.replace(c, escaped)
    return "$'" + text + "'"


DOC_NAMES = ["BEOS:TYPE", "Title", "user.origin"]
BASH = ("bash", "bash-completion")

# Each case: the line as typed, '^' at the cursor; what the completion offers (None: not
# checked), as bash's COMPREPLY holds it or as zsh's compadd adds it where zsh_offers says
# otherwise; and the words after sorv_attr of the line that it leaves (None: not checked, for a
# line that must never run). A case with shells runs only in those.
CASES = [
    # Commands, options, their values and type codes.
    dict(line="sorv_attr r^", offers=["rm", "rename", "restore"]),
    dict(line="sorv_attr get --wi^", offers=["--with-filename"]),
    dict(line="sorv_attr get -e ^", offers=["text", "hex", "base64", "raw"]),
    dict(line="sorv_attr dump --encoding ^", offers=["hex", "base64", "text"]),
    dict(line="sorv_attr get --encoding=h^ doc", offers=["hex"],
         words=["get", "--encoding=hex", "doc"], zsh_offers=None),
    dict(line="sorv_attr set N L^", offers=["LONG", "LLNG"]),
    dict(line="sorv_attr set N d^", offers=["double"]),
    dict(line="sorv_attr set N int^", offers=["int8", "int16", "int32", "int64"]),
    dict(line="sorv_attr get --on^", offers=["--only-values"]),
    dict(line="sorv_attr rm --de^", offers=["--dereference"]),
    dict(line="sorv_attr restore --a^", offers=["--absolute-names"]),
    dict(line="sorv_attr rm --files^", offers=["--files-from", "--files0-from"]),
    dict(line="sorv_attr in^", offers=["index"], words=["index"]),
    dict(line="sorv_attr index q^", offers=["query"], words=["index", "query"]),
    dict(line="sorv_attr index build --tri^", offers=["--trigrams"]),
    dict(line="sorv_attr index query --cou^ x", offers=["--count"]),
    dict(line="sorv_attr f^", offers=["find"]),
    dict(line="sorv_attr find --ex^", offers=["--explain"]),
    # find's query is typed, not completed: no names of a path for it.
    dict(line="sorv_attr find ^ doc", offers=[]),
    # The names of the first path on the line, typed as they are shown.
    dict(line="sorv_attr get ^ doc", offers=DOC_NAMES),
    dict(line="sorv_attr rm T^ doc", offers=["Title"], words=["rm", "Title", "doc"]),
    dict(line="sorv_attr get P^ 'two words'", offers=["Page\\ count"],
         zsh_offers=["Page count"], words=["get", "Page count", "two words"]),
    dict(line="sorv_attr get BEOS:^ doc", offers=["TYPE"], zsh_offers=["BEOS:TYPE"]),
    dict(line="sorv_attr get BEOS:T^ doc", offers=["TYPE"], zsh_offers=["BEOS:TYPE"],
         words=["get", "BEOS:TYPE", "doc"]),
    dict(line="sorv_attr rename ^ New doc", offers=DOC_NAMES),
    dict(line="sorv_attr get ^ doc 'two words'", offers=DOC_NAMES),
    dict(line="sorv_attr get ^ 'two words' doc", words=["get", "Page count", "two words", "doc"]),
    dict(line="sorv_attr rename ^ New doc 'two words'", offers=DOC_NAMES),
    dict(line="sorv_attr get -H ^ -e hex doc", offers=DOC_NAMES),
    dict(line="sorv_attr rm ^ -- doc", offers=DOC_NAMES),
    dict(line="sorv_attr set ^ LONG 5 doc", offers=DOC_NAMES),
    dict(line="sorv_attr set --value-file v ^ LONG doc", offers=DOC_NAMES),
    dict(line="sorv_attr set ^ LONG doc --value-file=v", offers=DOC_NAMES),
    # The file of a list is no operand.
    dict(line="sorv_attr get --files-from list ^ doc", offers=DOC_NAMES),
    dict(line="sorv_attr rename -0 --files0-from list ^ New doc", offers=DOC_NAMES),
    dict(line="sorv_attr set --files-f list ^ LONG 1 doc", offers=DOC_NAMES, shells=BASH),
    # No path on the line: no names, and no error.
    dict(line="sorv_attr get ^", offers=[]),
    dict(line="sorv_attr get ^ missing", offers=[]),
    dict(line="sorv_attr rename ^ doc", offers=[]),
    dict(line="sorv_attr set ^ LONG doc", offers=[]),
    # The word at the cursor in each quoting, and the path in each. A quote that is open at the
    # cursor ends there for readline, while zsh reads it on to the end of the line; and where a
    # quote ends after the cursor, zsh puts its space into the quote, whatever the completion.
    dict(line="sorv_attr get 'Pa^ 'two words'", words=["get", "Page count", "two words"],
         shells=BASH),
    dict(line='sorv_attr get "Pa^ "two words"', words=["get", "Page count", "two words"],
         shells=BASH),
    dict(line="sorv_attr get $'Pa^ $'two words'", words=["get", "Page count", "two words"],
         shells=BASH),
    dict(line="sorv_attr get 'Pa^' 'two words'", words=["get", "Page count", "two words"],
         shells=BASH),
    dict(line='sorv_attr get "Pa^" "two words"', words=["get", "Page count", "two words"],
         shells=BASH),
    dict(line="sorv_attr get Page\\ c^ two\\ words", words=["get", "Page count", "two words"]),
    dict(line='sorv_attr get ^ "two"\\ \'words\'', words=["get", "Page count", "two words"]),
    dict(line="sorv_attr get ^ x:y", offers=["user.colon"]),
    dict(line="sorv_attr get ^ ~/doc2", offers=["user.home"]),
    dict(line="sorv_attr get ^ \\~doc", offers=["user.tilde"]),
    dict(line="sorv_attr get ^ '*'", offers=["user.star"]),
    dict(line="sorv_attr get ^ $'a\\nb'", offers=["user.newline"]),
    dict(line="sorv_attr get ^ 'a\nb'", offers=["user.newline"]),
    dict(line="sorv_attr get ^ 'doc", offers=[]),
    # After the attribute come paths; a negative VALUE of set is no option.
    dict(line="sorv_attr get Title d^", words=["get", "Title", "doc"]),
    dict(line="sorv_attr set N LONG -^", offers=[], zsh_offers=None),
    dict(line="sorv_attr set N LONG -5 d^", words=["set", "N", "LONG", "-5", "doc"]),
    dict(line="sorv_attr set --value-file f N LONG d^",
         words=["set", "--value-file", "f", "N", "LONG", "doc"]),
    # A word that the shell would expand is not read; nothing on the line runs.
    dict(line="sorv_attr get ^ plain x:>:victim", offers=["user.plain"]),
    dict(line="sorv_attr get ^ x:>:victim plain", offers=[]),
    dict(line="sorv_attr get ^ $(touch made)", offers=[]),
    dict(line="sorv_attr get ^ `touch made`", offers=[]),
    dict(line='sorv_attr get ^ "$(touch made)"', offers=[]),
    dict(line="sorv_attr get ^ doc\\'$(touch made)", offers=[]),
    dict(line="sorv_attr get ^ '$(touch made)'", offers=[]),
    dict(line="sorv_attr get ^ <(touch made)", offers=[]),
    dict(line="sorv_attr get ^ ${x:=$(touch made)}", offers=[]),
    dict(line="sorv_attr get ^ $HOME/doc2", offers=[]),
    dict(line="sorv_attr get ^ *", offers=[]),
    dict(line="sorv_attr get ^ ~doc", offers=[]),
    dict(line="sorv_attr get ^ doc;touch made", offers=DOC_NAMES),
    dict(line="sorv_attr get ^ doc\ntouch made", offers=DOC_NAMES),
    dict(line="sorv_attr get ^ 'x\n$(touch made)'", offers=[]),
    dict(line="sorv_attr get $(touch made)^ doc", offers=[]),
    dict(line="sorv_attr get Title $(touch made)^"),
    dict(line="sorv_attr get Title `touch made`^"),
    dict(line="sorv_attr get Title x:>:vic^"),
    dict(line="sorv_attr get x:>:^ doc"),
    # Nor does a word at the cursor that a completion of files would expand to find its directory.
    dict(line="sorv_attr list $(touch made)/^"),
    dict(line="sorv_attr list ~$(touch made)/^"),
    dict(line="sorv_attr list $((1+$(touch made)))/^"),
    dict(line="sorv_attr list ${(e):-'$(touch made)'}/^"),
    dict(line="sorv_attr restore $[$(touch made)]/^"),
    dict(line="sorv_attr set --value-file=$(touch made)/^"),
    # A path and a name that hold all of it, in each quoting.
    dict(line="sorv_attr get ^ " + single_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH]),
    dict(line="sorv_attr get user.h^ " + dollar_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH]),
    dict(line="sorv_attr get 'user.h^ " + double_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH], shells=BASH),
    dict(line='sorv_attr get "user.h^ ' + single_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH], shells=BASH),
    dict(line="sorv_attr get $'user.h^ " + single_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH], shells=BASH),
    dict(line="sorv_attr get 'user.h^' " + single_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH], shells=BASH),
    dict(line="sorv_attr get $'user.h^' " + single_quoted(HOSTILE_PATH),
         words=["get", HOSTILE_NAME, HOSTILE_PATH], shells=BASH),
]


def make_fixture(work):
    """The files whose names the cases complete, and a file that a redirection would overwrite."""
    def sorv_attr(*args):
        subprocess.run([os.path.join(SORV_ATTR_DIR, "sorv_attr")] + list(args), cwd=work,
                       check=True)

    home = os.path.join(work, "home")
    os.mkdir(home)
    for name in ["doc", "two words", "plain", ":victim", "x:y", "~doc", "*", "a\nb",
                 HOSTILE_PATH, "home/doc2"]:
        with open(os.path.join(work, name), "w") as f:
            f.write("kept\n")
    sorv_attr("set", "BEOS:TYPE", "MIMS", "text/plain", "doc")
    sorv_attr("set", "Title", "CSTR", "hello", "doc")
    sorv_attr("set", "user.origin", "RAWT", "x", "doc")
    sorv_attr("set", "Page count", "LONG", "3", "two words")
    for name, path in [("user.plain", "plain"), ("user.colon", "x:y"), ("user.tilde", "~doc"),
                       ("user.star", "*"), ("user.newline", "a\nb"), ("user.home", "home/doc2"),
                       (HOSTILE_NAME, HOSTILE_PATH)]:
        sorv_attr("set", name, "RAWT", "x", path)
    return home


def snapshot(root):
    """Every file below root: its type, size, times of change, content and attributes."""
    state = {}
    for directory, subdirectories, files in os.walk(root):
        for name in [""] + subdirectories + files:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            entry = [info.st_mode, info.st_size, info.st_mtime_ns, info.st_ctime_ns]
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    entry.append(f.read())
            entry.append(sorted((n, os.getxattr(path, n, follow_symlinks=False))
                                for n in os.listxattr(path, follow_symlinks=False)))
            state[os.path.relpath(path, root)] = entry
    return state


class Terminal:
    """An interactive shell on a pseudo-terminal, fed keys as a user types them."""

    def __init__(self, argv, env, cwd):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)

    def type(self, keys):
        data = keys.encode()
        while data:
            written = os.write(self.fd, data)
            data = data[written:]

    def wait_for(self, text):
        """Reads the terminal until it shows text, which only the shell's output holds."""
        wanted = text.encode()
        end = time.monotonic() + TIMEOUT
        while wanted not in self.output:
            left = end - time.monotonic()
            if left <= 0:
                raise SystemExit("the shell did not print %r; its terminal showed:\n%s" %
                                 (text, self.output[-3000:].decode(errors="replace")))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    raise SystemExit("the shell ended; its terminal showed:\n%s" %
                                     self.output[-3000:].decode(errors="replace"))
                self.output += data
        self.output = self.output[self.output.index(wanted) + len(wanted):]

    def close(self):
        self.type("exit\r")
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def start_shell(work, home, logs):
    env = {"PATH": SORV_ATTR_DIR + ":" + os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "TERM": "xterm", "LANG": "C.UTF-8", "INPUTRC": "/dev/null", "HISTFILE": "/dev/null",
           "LOG": logs, "COMPLETION": COMPLETION}
    if SHELL in ("bash", "bash-completion"):
        rc = os.path.join(logs, "bashrc")
        with open(rc, "w") as f:
            if SHELL == "bash-completion":
                f.write('source %s\n' % BASH_COMPLETION)
            f.write(r"""PS1='ready> '
source "$COMPLETION"
_sorv_attr_logged() {
  _sorv_attr "$@" 2>>"$LOG/stderr"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\0' "${COMPREPLY[@]}" >>"$LOG/offers"
}
complete -F _sorv_attr_logged sorv_attr
_keep_line() {
  printf '%s' "$READLINE_LINE" >"$LOG/line"
  READLINE_LINE= READLINE_POINT=0
}
bind -x '"\C-xc": _keep_line'
bind 'set bell-style none'
echo READY
""")
        argv = [shutil.which("bash"), "--noprofile", "--rcfile", rc, "-i"]
    else:
        env["ZDOTDIR"] = logs
        with open(os.path.join(logs, ".zshrc"), "w") as f:
            f.write(r"""PS1='ready> '
fpath=(${COMPLETION:h} $fpath)
autoload -Uz compinit && compinit -u -D
_sorv_attr_logged() { _sorv_attr "$@" 2>>$LOG/stderr }
compdef _sorv_attr_logged sorv_attr
# What each completion adds, as it adds it.
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-[OAD]* ]]; then
    builtin compadd "$@"
    return
  fi
  local -a hits
  builtin compadd -O hits "$@"
  (( $#hits )) && print -rn -- "${(pj:\0:)hits}"$'\0' >>$LOG/offers
  builtin compadd "$@"
}
_keep_line() {
  print -rn -- "$BUFFER" >$LOG/line
  BUFFER=
}
zle -N _keep_line
bindkey '^Xc' _keep_line
# The completion itself, not the expansion that TAB first tries on the word at the cursor.
bindkey '^I' complete-word
echo READY
""")
        argv = [shutil.which("zsh"), "-i"]
    terminal = Terminal(argv, env, work)
    terminal.wait_for("READY\r\n")
    return terminal, env


def words_of(line, work, env):
    """The arguments after sorv_attr that the shell makes of the line."""
    shell = "zsh" if SHELL == "zsh" else "bash"
    script = 'sorv_attr() { printf "%s\\0" "$@"; }\n' + line
    result = subprocess.run([shutil.which(shell), "-f" if shell == "zsh" else "--norc", "-c",
                             script], cwd=work, env=env, capture_output=True)
    return result.stdout.decode(errors="surrogateescape").split("\0")[:-1]


def read_log(logs, name):
    path = os.path.join(logs, name)
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        text = f.read().decode(errors="surrogateescape")
    os.unlink(path)
    return text


def main():
    if SHELL == "bash-completion" and not os.path.exists(BASH_COMPLETION):
        print("bash-completion is not installed: skipped")
        return 77
    root = tempfile.mkdtemp()
    try:
        work = os.path.join(root, "work")
        logs = os.path.join(root, "logs")
        os.mkdir(work)
        os.mkdir(logs)
        home = make_fixture(work)
        before = snapshot(work)
        terminal, env = start_shell(work, home, logs)
        failures = 0
        for number, case in enumerate(CASES):
            if SHELL not in case.get("shells", (SHELL,)):
                continue
            line = case["line"]
            typed, after = line.split("^")
            keys = (typed + after).replace("\n", "\x16\n") + "\x02" * len(after)
            # Keys typed before the line editor takes the terminal would meet its line
            # discipline, which reads ^V itself.
            terminal.wait_for(PROMPT)
            terminal.type(keys + "\t\x18c")
            terminal.type("printf 'DONE%%s\\n' %d\r" % number)
            terminal.wait_for("DONE%d\r\n" % number)
            problems = []
            offers = case.get("offers")
            if SHELL == "zsh":
                offers = case.get("zsh_offers", offers)
            got = sorted(set(read_log(logs, "offers").split("\0")[:-1]))
            if offers is not None and got != sorted(offers):
                problems.append("offers %r, not %r" % (got, sorted(offers)))
            left = read_log(logs, "line")
            errors = read_log(logs, "stderr")
            if errors:
                problems.append("printed %r" % errors)
            if case.get("words") is not None:
                words = words_of(left, work, env)
                if words != case["words"]:
                    problems.append("leaves %r, whose words are %r, not %r (offered %r)" %
                                    (left, words, case["words"], got))
            now = snapshot(work)
            if now != before:
                changed = sorted(set(now) ^ set(before) |
                                 {p for p in now if p in before and now[p] != before[p]})
                problems.append("made or changed %r" % changed)
                before = now
            for problem in problems:
                print("FAIL: %r %s" % (line, problem))
            failures += bool(problems)
        terminal.close()
    finally:
        shutil.rmtree(root)
    if failures:
        print("%d of %d cases failed in %s" % (failures, len(CASES), SHELL))
        return 1
    print("%s completion: all %d cases as expected" % (SHELL, len(CASES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
