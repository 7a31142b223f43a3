"""The file system in a device's memory, with paths as ``vesk`` writes them.

Rewritable devices (memory kinds 1, 5, 6, 7, 8 and 10) are written at once; an
EPROM device (kinds 2, 3 and 4) only inside :meth:`FileSystem.job`, which
collects the changes and programs them in one pass at its end.
"""
from __future__ import annotations

import ctypes
from contextlib import contextmanager
from dataclasses import dataclass
from typing import TYPE_CHECKING, Iterator, List, Optional, Tuple, Union

from . import paths
from ._header import (
    VESK_BUS_NOT_ALLOWED,
    VESK_DIRECTORY_MAKE,
    VESK_DIRECTORY_REMOVE,
    VESK_DIRECTORY_SET,
    VESK_FILE_ENTRY_SIZE,
    VESK_FS_DAMAGED,
    VESK_FS_ENTRY_FOUND,
    VESK_FS_NOT_FOUND,
    VESK_FS_PATH_NOT_FOUND,
    VESK_PATH_BUFFER_SIZE,
)
from .errors import ResultGroup, VeskError, check, error_for
from .files import ReadableFile, WritableFile

if TYPE_CHECKING:
    from .device import Device

FS = ResultGroup.FILE_SYSTEM
DIRECTORY_EXTENSION = 127
ADD_FILE_EXTENSION = 100
# Data bytes of one page of a file (a page packet's length byte, link byte and
# CRC take the rest), and the largest file with a special file's 8 extra bytes.
PAGE_DATA_BYTES = 28
_LARGEST_FILE = 256 * PAGE_DATA_BYTES + 8
# More entries than any device can hold: a listing that goes on is damage.
_MOST_LISTED = 4 * 256 + 2
# Bytes given to one call of LkWriteAddFile.
_ADD_FILE_CHUNK = 1024
_APPEND = 1
_READ_ONLY = 1
# FileEntry (vesk32.h): name 0..3, extension 4, start page 5, page count 6,
# attribute 7, the page bitmap from 8 (a listing).
_NAME_END, _EXTENSION, _START_PAGE, _PAGE_COUNT, _ATTRIBUTE, _BITMAP = 4, 4, 5, 6, 7, 8


@dataclass(frozen=True)
class Entry:
    """A directory entry. ``size`` is known for files that :meth:`FileSystem.stat` opened."""

    path: str
    name: str
    extension: Optional[int]
    start_page: int
    page_count: int
    attribute: int
    size: Optional[int] = None

    @property
    def is_dir(self) -> bool:
        return self.extension is None

    @property
    def read_only(self) -> bool:
        return not self.is_dir and self.attribute == _READ_ONLY


@dataclass(frozen=True)
class DiskUsage:
    """Pages of the device: all of them, in use, free; and the file bytes the free ones hold."""

    pages: int
    used: int
    free: int

    @property
    def free_bytes(self) -> int:
        return self.free * PAGE_DATA_BYTES


def _entry_buffer(name: bytes, extension: int) -> "ctypes.Array[ctypes.c_char]":
    return ctypes.create_string_buffer(name + bytes([extension]), VESK_FILE_ENTRY_SIZE)


def _join(parent: str, name: str) -> str:
    return parent.rstrip("/") + "/" + name


class FileSystem:
    """The file system on a device; each call works from the root, by path."""

    def __init__(self, device: "Device") -> None:
        self.device = device

    def __repr__(self) -> str:
        return f"<vesk32.FileSystem on {self.device.rom}>"

    # -- helpers -----------------------------------------------------------------
    def _enter(self, directories: Tuple[bytes, ...]) -> None:
        # Element count, '\\' (from the root), four characters per element.
        path = bytes([len(directories)]) + b"\\" + b"".join(directories)
        buffer = ctypes.create_string_buffer(path, VESK_PATH_BUFFER_SIZE)
        text = "/" + "/".join(paths.name_text(d) for d in directories)
        check(self.device.call("LkChangeDirectory", VESK_DIRECTORY_SET, buffer), FS, f"entering {text}")

    def _raw_entries(self, directories: Tuple[bytes, ...]) -> List[bytes]:
        """The entries of a directory as the library gives them ('.' and '..' left out)."""
        self._enter(directories)
        entries = []
        buffer = ctypes.create_string_buffer(VESK_FILE_ENTRY_SIZE)
        result = check(self.device.call("LkFirstFile", buffer), FS, "listing a directory")
        while result > 0:
            raw = buffer.raw
            if not (raw[_EXTENSION] == DIRECTORY_EXTENSION and raw[0:1] == b"." and raw[1:2] in (b" ", b".")):
                entries.append(raw)
            if len(entries) > _MOST_LISTED:
                raise error_for(VESK_FS_DAMAGED, FS, "listing a directory that does not end")
            result = check(self.device.call("LkNextFile", buffer), FS, "listing a directory")
            if result == VESK_FS_ENTRY_FOUND:
                break  # the listing started over
        return entries

    def _entry(self, parent: str, raw: bytes) -> Entry:
        name = paths.name_text(raw[:_NAME_END])
        extension: Optional[int] = None if raw[_EXTENSION] == DIRECTORY_EXTENSION else raw[_EXTENSION]
        label = name if extension is None else f"{name}.{extension}"
        return Entry(_join(parent, label), label, extension, raw[_START_PAGE], raw[_PAGE_COUNT], raw[_ATTRIBUTE])

    def _open_handle(self, path: paths.DevicePath) -> int:
        assert path.name is not None and path.extension is not None
        self._enter(path.directories)
        return check(self.device.call("LkOpenFile", _entry_buffer(path.name, path.extension)), FS,
                     f"opening {path.text}")

    def _close_handle(self, handle: int) -> None:
        self.device.call("LkCloseFile", handle)

    def _read(self, path: paths.DevicePath, size_only: bool = False) -> Union[bytes, int]:
        handle = self._open_handle(path)
        try:
            if size_only:
                return check(self.device.call("LkReadFile", handle, None, -1), FS, f"reading {path.text}")
            buffer = ctypes.create_string_buffer(_LARGEST_FILE)
            length = check(self.device.call("LkReadFile", handle, buffer, _LARGEST_FILE), FS, f"reading {path.text}")
            return buffer.raw[:length]
        finally:
            self._close_handle(handle)

    # -- listing -------------------------------------------------------------------
    def scandir(self, path: str = "/") -> List[Entry]:
        """The entries of a directory."""
        directory = paths.parse_directory(path)
        return [self._entry(directory.text, raw) for raw in self._raw_entries(directory.all_directories)]

    def listdir(self, path: str = "/") -> List[str]:
        """The names in a directory: ``NAME.EXT`` for files, ``NAME`` for directories."""
        return [entry.name for entry in self.scandir(path)]

    def walk(self, top: str = "/") -> Iterator[Tuple[str, List[str], List[str]]]:
        """``(directory, directory names, file names)`` for the tree below `top`,
        top down; the caller may prune the directory names as with ``os.walk``."""
        entries = self.scandir(top)
        here = paths.parse_directory(top).text
        directories = [entry.name for entry in entries if entry.is_dir]
        files = [entry.name for entry in entries if not entry.is_dir]
        yield here, directories, files
        for name in directories:
            yield from self.walk(_join(here, name))

    def stat(self, path: str) -> Entry:
        """The entry of a file or directory; a file's with its size."""
        parsed = paths.parse(path)
        if parsed.name is None:
            return Entry("/", "/", None, 0, 0, 0)
        wanted = DIRECTORY_EXTENSION if parsed.extension is None else parsed.extension
        for raw in self._raw_entries(parsed.directories):
            if raw[:_NAME_END] == parsed.name and raw[_EXTENSION] == wanted:
                entry = self._entry(parsed.parent.text, raw)
                if entry.is_dir:
                    return entry
                size = self._read(parsed, size_only=True)
                assert isinstance(size, int)
                return Entry(entry.path, entry.name, entry.extension, entry.start_page, entry.page_count,
                             entry.attribute, size)
        raise error_for(VESK_FS_NOT_FOUND, FS, f"finding {parsed.text}")

    def exists(self, path: str) -> bool:
        """True when the file or directory exists."""
        try:
            self.stat(path)
        except VeskError as error:
            if error.result in (VESK_FS_NOT_FOUND, VESK_FS_PATH_NOT_FOUND):
                return False
            raise
        return True

    def df(self) -> DiskUsage:
        """Pages used and free, from the device's page bitmap, which the library
        gives with the root's first entry: on a file system with an empty root it
        raises ``VeskFsNotFound``."""
        pages = self.device.family.pages
        self._enter(())
        buffer = ctypes.create_string_buffer(VESK_FILE_ENTRY_SIZE)
        result = check(self.device.call("LkFirstFile", buffer), FS, "reading the page bitmap")
        if result != VESK_FS_ENTRY_FOUND:
            # The library hands out the bitmap with a listed entry only; an empty
            # root lists none.
            raise error_for(VESK_FS_NOT_FOUND, FS,
                            "reading the page bitmap (it comes with a root entry; the root is empty)")
        bitmap = buffer.raw[_BITMAP:VESK_FILE_ENTRY_SIZE]
        used = sum(1 for page in range(pages) if bitmap[page // 8] >> (page % 8) & 1)
        return DiskUsage(pages, used, pages - used)

    # -- files -----------------------------------------------------------------------
    def open(self, path: str, mode: str = "rb") -> Union[ReadableFile, WritableFile]:
        """A binary file object. ``"r"``/``"rb"`` reads the whole file at once;
        ``"w"``/``"wb"`` makes a new file (an existing name raises
        ``VeskFsExists``), written when the file is closed; ``"a"``/``"ab"``
        appends to an add file (extension 100), made when missing, in the open
        program job. Leaving a ``with`` block by an exception writes nothing."""
        if mode in ("r", "rb"):
            parsed = paths.parse_file(path)
            content = self._read(parsed)
            assert isinstance(content, bytes)
            return ReadableFile(parsed.text, content)
        if mode in ("w", "wb"):
            parsed = paths.parse_file(path)
            # Refuses a bad name, an existing file or a missing job now, not at close.
            handle, _ = self._create(parsed)
            self._close_handle(handle)
            return WritableFile(parsed.text, _LARGEST_FILE, lambda content: self._write_new(parsed, content))
        if mode in ("a", "ab"):
            parsed = paths.parse_file(path)
            if parsed.extension != ADD_FILE_EXTENSION:
                raise ValueError(f"{parsed.text}: appending is for add files, extension {ADD_FILE_EXTENSION}")
            return WritableFile(parsed.text, _LARGEST_FILE, lambda content: self._append(parsed, content))
        raise ValueError(f"mode must be 'rb', 'wb' or 'ab' (files are binary), not {mode!r}")

    def _create(self, path: paths.DevicePath) -> Tuple[int, int]:
        """Reserves a handle for a new file: (handle, bytes that may be written)."""
        assert path.name is not None and path.extension is not None
        self._enter(path.directories)
        allowance = ctypes.c_short(0)
        handle = check(self.device.call("LkCreateFile", ctypes.byref(allowance),
                                        _entry_buffer(path.name, path.extension)), FS, f"making {path.text}")
        return handle, allowance.value

    def _write_new(self, path: paths.DevicePath, content: bytes) -> None:
        handle, _ = self._create(path)
        buffer = ctypes.create_string_buffer(content, max(len(content), 1))
        try:
            check(self.device.call("LkWriteFile", handle, buffer, len(content)), FS, f"writing {path.text}")
        except VeskError:
            self._close_handle(handle)
            raise

    def _append(self, path: paths.DevicePath, content: bytes) -> None:
        assert path.name is not None and path.extension is not None
        self._enter(path.directories)
        entry = _entry_buffer(path.name, path.extension)
        handle = self.device.call("LkOpenFile", entry)
        if handle == VESK_FS_NOT_FOUND:
            handle = self.device.call("LkCreateFile", ctypes.byref(ctypes.c_short(0)), entry)
        check(handle, FS, f"opening {path.text}")
        try:
            chunks = [content[i : i + _ADD_FILE_CHUNK] for i in range(0, len(content), _ADD_FILE_CHUNK)] or [b""]
            for chunk in chunks:
                buffer = ctypes.create_string_buffer(chunk, max(len(chunk), 1))
                check(self.device.call("LkWriteAddFile", handle, _APPEND, 0, buffer, len(chunk)), FS,
                      f"appending to {path.text}")
        finally:
            self._close_handle(handle)

    # -- changes ---------------------------------------------------------------------
    def remove(self, path: str) -> None:
        """Deletes a file."""
        parsed = paths.parse_file(path)
        assert parsed.name is not None and parsed.extension is not None
        self._enter(parsed.directories)
        check(self.device.call("LkDeleteFile", _entry_buffer(parsed.name, parsed.extension)), FS,
              f"deleting {parsed.text}")

    def _directory_call(self, path: str, operation: int, action: str) -> None:
        parsed = paths.parse_directory(path)
        if parsed.name is None:
            raise ValueError(f"cannot {action} the root")
        self._enter(parsed.directories)
        name = ctypes.create_string_buffer(parsed.name, 5)
        check(self.device.call("LkDirectoryMR", operation, name), FS, f"{action} {parsed.text}")

    def mkdir(self, path: str) -> None:
        """Makes a directory in an existing one."""
        self._directory_call(path, VESK_DIRECTORY_MAKE, "making the directory")

    def rmdir(self, path: str) -> None:
        """Removes an empty directory."""
        self._directory_call(path, VESK_DIRECTORY_REMOVE, "removing the directory")

    def rename(self, old: str, new: str) -> None:
        """Renames a file within its directory."""
        source, target = paths.parse_file(old), paths.parse_file(new)
        assert target.name is not None and target.extension is not None
        if source.directories != target.directories:
            raise ValueError(f"{source.text} -> {target.text}: a file is renamed within its directory, not moved")
        handle = self._open_handle(source)
        result = self.device.call("LkReNameFile", handle, _entry_buffer(target.name, target.extension))
        if result < 0:
            self._close_handle(handle)  # freed by most failures already; a second release does no harm
        check(result, FS, f"renaming {source.text} to {target.text}")

    def terminate(self, path: str) -> None:
        """Terminates an add file: it takes no more bytes and reads like any file."""
        parsed = paths.parse_file(path)
        assert parsed.name is not None and parsed.extension is not None
        self._enter(parsed.directories)
        check(self.device.call("LkTerminateAddFile", _entry_buffer(parsed.name, parsed.extension)), FS,
              f"terminating {parsed.text}")

    def format(self) -> None:
        """Makes an empty file system on the device (everything on it is lost)."""
        check(self.device.call("LkFormat"), FS, f"formatting {self.device.rom}")

    @contextmanager
    def job(self) -> Iterator["FileSystem"]:
        """A program job on an EPROM device: the writes inside the ``with`` block
        are collected and programmed in one pass on leaving it. An exception in the
        block drops the job (nothing is programmed), and so does a failure of the
        programming pass; the exception goes on. Every device on the bus must be
        an EPROM device. Dropping the job starts the session's state over (see
        :meth:`Session.drop_state`)."""
        result = self.device.call("LkCreateProgramJob")
        group = ResultGroup.BUS if result == VESK_BUS_NOT_ALLOWED else FS
        check(result, group, f"opening a program job for {self.device.rom}")
        try:
            yield self
        except BaseException:
            self.device.session.drop_state()
            raise
        try:
            check(self.device.call("LkDoProgramJob"), FS, f"programming the job into {self.device.rom}")
        except VeskError:
            self.device.session.drop_state()
            raise
