"""Typed extended attributes of files, as sorv_listattr and sorv_attr show them.

A typed attribute NAME of type TYPE is the extended attribute user.beos.NAME whose value is
the four characters of the type code followed by the value bytes; every other extended
attribute is shown under its own name with type RAWT. The calls take the names that the
commands show:

    >>> sorv.set("notes.txt", "Pages", 42, type="LONG")
    >>> sorv.get("notes.txt", "Pages").py
    42
    >>> f = sorv.File("notes.txt")
    >>> f["Title"] = "Minutes"
    >>> sorted(f)
    ['Pages', 'Title']

get(path, name)                 the sorv.Value of an attribute
set(path, name, value, type=None, create_only=False)
                                writes one, its type from the value's kind or given
list(path, values=False)        every attribute, as sorv.Attribute, in the kernel's order
remove(path, name)              removes one
rename(path, old, new)          renames one; the file ends renamed or as it was
File(path)                      the attributes of one file as a mutable mapping
Query(expression, now=None)     a query of sorv_attr find: .names, .matches(path)
find(query, *paths, threads=0, values=(), one_file_system=False, follow=False, errors=None)
                                the files below the paths that match, as sorv_attr find
                                walks them: a generator of sorv.Hit

Paths and names are str, bytes or os.PathLike, encoded as os.fsencode does, so names that
are not UTF-8 round-trip exactly; names read back are str, or bytes when the path was given
as bytes. A final symbolic link is never followed. Failures raise the OSError of their errno
with the path as filename, as the os module's calls do, and sorv.NoAttributeError (an
OSError with ENODATA and a KeyError) for a missing attribute; a value that does not parse or
fit its type raises ValueError with the reason, and a query that does not parse
sorv.QuerySyntaxError (a ValueError) with the position. Every call releases the GIL while it
works on the file system, so that threads call at once.
"""

from collections.abc import ItemsView, MutableMapping, ValuesView

from sorv._sorv import (Attribute, FindResults, Hit, NoAttributeError, Query, QuerySyntaxError,
                        Value, find, get, list, remove, rename, set)

__all__ = ["Attribute", "File", "FindResults", "Hit", "NoAttributeError", "Query",
           "QuerySyntaxError", "Value", "find", "get", "list", "remove", "rename", "set"]


class _Items(ItemsView):
    """The (name, Value) pairs of a File, read with one listing per pass."""

    def __iter__(self):
        return self._mapping._pairs()


class _Values(ValuesView):
    """The Values of a File, read with one listing per pass."""

    def __iter__(self):
        return (value for _, value in self._mapping._pairs())


class File(MutableMapping):
    """The attributes of one file as a mutable mapping from the names shown to sorv.Values.

        f = sorv.File("notes.txt")
        f["Pages"]              # the sorv.Value; sorv.NoAttributeError (a KeyError) if none
        f["Title"] = "Minutes"  # written as sorv.set writes it: str as CSTR
        f.set("Pages", 12, type="LONG")
        "Title" in f
        del f["Title"]
        f.rename("Pages", "Count")
        dict(f.items())

    Each operation is a call on the file at the path, which is not opened or looked at before:
    a missing file raises FileNotFoundError at the first one. Keys are str, or bytes when the
    path is bytes. Iterating lists the names in the kernel's order; items() and values() read
    every value with the one listing.
    """

    __slots__ = ("_path",)

    def __init__(self, path):
        self._path = path

    @property
    def path(self):
        """The path as given."""
        return self._path

    def __repr__(self):
        return f"sorv.File({self._path!r})"

    def __getitem__(self, name):
        return get(self._path, name)

    def __setitem__(self, name, value):
        set(self._path, name, value)

    def __delitem__(self, name):
        remove(self._path, name)

    def __contains__(self, name):
        try:
            get(self._path, name)
        except NoAttributeError:
            return False
        except (TypeError, ValueError):
            return False
        return True

    def __iter__(self):
        return iter([attribute.name for attribute in list(self._path)])

    def __len__(self):
        return len(list(self._path))

    def items(self):
        return _Items(self)

    def values(self):
        return _Values(self)

    def _pairs(self):
        for attribute in list(self._path, values=True):
            if attribute.error is not None:
                raise attribute.error
            if attribute.value is None:
                # Not read whole with the listing: read on its own.
                yield attribute.name, get(self._path, attribute.name)
            else:
                yield attribute.name, attribute.value

    def set(self, name, value, type=None, create_only=False):
        """Writes the attribute as sorv.set does, with a type or without."""
        set(self._path, name, value, type=type, create_only=create_only)

    def rename(self, old, new):
        """Renames the attribute as sorv.rename does."""
        rename(self._path, old, new)

    def list(self, values=False):
        """The attributes as sorv.list gives them."""
        return list(self._path, values=values)


# The names are the package's, as help() and the names of errors show them.
for _name in __all__:
    globals()[_name].__module__ = "sorv"
del _name
