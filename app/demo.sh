#!/bin/sh
# Makes a demo file with typed and plain attributes and a schema for its type in a folder of the
# build, then lists it.
set -eu
command=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder/share/sorv_listattr/mime/text"
printf 'Title\tCSTR\tTitle\nPages\tLONG\tPage count\n' >"$folder/share/sorv_listattr/mime/text/x-report"
file="$folder/report.txt"
echo "Quarterly report" >"$file"
python3 - "$file" <<'PY'
import os, struct, sys
path = sys.argv[1]
def typed(name, code, data):
    os.setxattr(path, "user.beos." + name, code + data)
typed("BEOS:TYPE", b"MIMS", b"text/x-report")
typed("Title", b"CSTR", b"Quarterly report\0")
typed("Pages", b"LONG", struct.pack("<i", 12))
typed("_trk/pinfo_le", b"RAWT", bytes(16))
os.setxattr(path, "user.xdg.origin.url", b"https://example.org/report.txt")
PY
cd "$folder"
XDG_DATA_HOME="$folder/share" "$command" report.txt
