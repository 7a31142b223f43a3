"""Paths on a device's file system as ``vesk`` writes them: ``/DIR/NAME.EXT``.

Names have one to four characters of A-Z, a-z, 0-9 and space !#$%&'-@^_`{}~
(stored upper case, padded with spaces); a file's extension is a decimal number 0
to 126 (100 is an add file); a directory is named without one. ``/`` is the root;
directories go at most 10 levels deep.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Optional, Tuple

_NAME_CHARACTERS = frozenset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 !#$%&'-@^_`{}~")
HIGHEST_EXTENSION = 126
DEEPEST = 10


@dataclass(frozen=True)
class DevicePath:
    """A parsed path: the directories from the root, and the last element's
    name and extension (none for a directory, or for the root itself)."""

    directories: Tuple[bytes, ...]
    name: Optional[bytes]
    extension: Optional[int]

    @property
    def text(self) -> str:
        """The path as the device stores it: ``/LOGS/TEMP.1``."""
        elements = [name_text(d) for d in self.directories]
        if self.name is not None:
            elements.append(name_text(self.name) + ("" if self.extension is None else f".{self.extension}"))
        return "/" + "/".join(elements)

    @property
    def parent(self) -> "DevicePath":
        """The directory that holds the last element."""
        if self.name is None:
            raise ValueError("the root has no parent")
        return DevicePath(self.directories, None, None)

    @property
    def all_directories(self) -> Tuple[bytes, ...]:
        """For a directory path, every element; the directories alone otherwise."""
        if self.name is not None and self.extension is None:
            return self.directories + (self.name,)
        return self.directories


def name_text(name: bytes) -> str:
    """A stored name without its padding."""
    return name.decode("latin-1").rstrip(" \0")


def _name(text: str, path: str) -> bytes:
    if not 1 <= len(text) <= 4:
        raise ValueError(f"{path!r}: a name has 1 to 4 characters, not {text!r}")
    for character in text:
        if character not in _NAME_CHARACTERS:
            raise ValueError(f"{path!r}: {character!r} is not allowed in a name (A-Z, 0-9, space and !#$%&'-@^_`{{}}~)")
    return text.upper().ljust(4).encode("ascii")


def _extension(text: str, path: str) -> int:
    if not text.isdigit() or not text.isascii() or len(text) > 3 or int(text) > HIGHEST_EXTENSION:
        raise ValueError(f"{path!r}: the extension is a number 0 to {HIGHEST_EXTENSION}, not {text!r}")
    return int(text)


def parse(path: Any) -> DevicePath:
    """Parses a path; ``ValueError`` says what is wrong with one that cannot exist."""
    if not isinstance(path, str):
        raise TypeError(f"a path on the device is a str such as '/LOGS/TEMP.1', not {type(path).__name__}")
    if not path.startswith("/"):
        raise ValueError(f"{path!r}: a path begins with / (as in /LOGS/TEMP.1)")
    parts = path[1:].split("/")
    if parts and parts[-1] == "":
        parts.pop()  # "/LOGS/" names the directory
    if any(part == "" for part in parts):
        raise ValueError(f"{path!r}: an empty element")
    directories = []
    for part in parts[:-1]:
        if "." in part:
            raise ValueError(f"{path!r}: {part!r} is a file, not a directory")
        directories.append(_name(part, path))
    if not parts:
        return DevicePath((), None, None)
    leaf, dot, extension = parts[-1].partition(".")
    parsed = DevicePath(tuple(directories), _name(leaf, path), _extension(extension, path) if dot else None)
    if len(parsed.all_directories) > DEEPEST:
        raise ValueError(f"{path!r}: directories go at most {DEEPEST} levels deep")
    return parsed


def parse_file(path: Any) -> DevicePath:
    """A path that names a file (with an extension)."""
    parsed = parse(path)
    if parsed.extension is None:
        raise ValueError(f"{path!r} names no file: a file has an extension (as in /NOTE.0)")
    return parsed


def parse_directory(path: Any) -> DevicePath:
    """A path that names a directory (no extension)."""
    parsed = parse(path)
    if parsed.extension is not None:
        raise ValueError(f"{path!r} names a file: a directory has no extension")
    return parsed
