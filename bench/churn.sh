#!/usr/bin/env bash
# Runs bench/churn.py on the local disk, on a tmpfs and on an xfs loop image, all under one
# temporary directory that is unmounted and removed however the run ends. Needs root (it
# mounts). Usage: bench/churn.sh --set LABEL=LISTATTR,ATTR[:get=ORDER][:rename=ORDER]...
#   [--runs N] [--trials N] [--rate N] [--counter-rate N] [--listings N] [--scenarios abcd]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" = 0 ] || { echo "churn.sh: run it as root, it mounts file systems" >&2; exit 2; }
missing=()
command -v python3 >/dev/null || missing+=(python3)
command -v getfattr >/dev/null || missing+=(attr)
command -v mkfs.xfs >/dev/null || missing+=(xfsprogs)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
# /var/tmp rather than /tmp, which may itself be a tmpfs.
top=$(mktemp -d "${TMPDIR:-/var/tmp}/churn.XXXXXX")
child=
cleanup() {
  # churn.py stops its writers on SIGTERM; they keep the file systems busy until then.
  if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; wait "$child" || true; fi
  for m in "$top/xfs" "$top/tmpfs"; do
    if mountpoint -q "$m"; then umount "$m" || umount -l "$m"; fi
  done
  # Never into a file system that is still mounted under it.
  rm -rf --one-file-system "$top"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$top/disk" "$top/tmpfs" "$top/xfs"
mount -t tmpfs -o size=1g churn "$top/tmpfs"
truncate -s 512M "$top/xfs.img"
mkfs.xfs -q "$top/xfs.img"
# A loop device set up by mount is detached again by umount.
mount -o loop "$top/xfs.img" "$top/xfs"
echo "disk: $(findmnt -no FSTYPE -T "$top/disk"), kernel $(uname -r)"
# In the background, as bash runs no trap while it waits for a command in the foreground.
python3 "$here/churn.py" --dir "disk=$top/disk" --dir "tmpfs=$top/tmpfs" --dir "xfs=$top/xfs" \
  "$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
