"""Prints the directory below the prefix where this Python looks for packages installed there.

Usage: install_dir.py PREFIX
"""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
# Debian's Python reads /usr/lib/python3/dist-packages, which its packages install into, and
# /usr/local/lib/python3.X/dist-packages; it does not read site-packages below either.
if prefix == "/usr" and "deb_system" in schemes:
    scheme, base = "deb_system", prefix
elif prefix == "/usr/local" and "posix_local" in schemes:
    scheme, base = "posix_local", "/usr"
else:
    scheme, base = "posix_prefix", prefix
path = sysconfig.get_path("platlib", scheme, {"platbase": base, "base": base})
print(os.path.relpath(path, prefix))
