"""VESK32 from Python: sessions, devices, memory and the file system on devices.

    import vesk32
    with vesk32.Session() as session:          # the settings' default port
        for rom in session.devices():
            print(rom, session.device(rom).family.name)

The package calls the installed VESK32 library through ctypes (see
:mod:`vesk32._library` for how it is found). Every failure result of the library
raises an exception named after its macro in the header (``VeskFsFull`` for
``VESK_FS_FULL``), all subclasses of :class:`VeskError`.
"""
from __future__ import annotations

from . import errors
from ._header import __version__
from ._library import LIBRARY_VARIABLE, LibraryNotFoundError
from .device import Device, Family
from .errors import *  # noqa: F401,F403
from .errors import ResultGroup, VeskError
from .files import ReadableFile, WritableFile
from .filesystem import DiskUsage, Entry, FileSystem
from .rom import Rom
from .session import Session


def library_version() -> str:
    """The library's own version text (Get_Version)."""
    import ctypes

    from ._header import VESK_VERSION_BUFFER_SIZE
    from ._library import library

    buffer = ctypes.create_string_buffer(VESK_VERSION_BUFFER_SIZE + 1)
    library().Get_Version(buffer)
    return buffer.value.decode("latin-1")


__all__ = [
    "__version__",
    "LIBRARY_VARIABLE",
    "LibraryNotFoundError",
    "Device",
    "DiskUsage",
    "Entry",
    "Family",
    "FileSystem",
    "ReadableFile",
    "Rom",
    "Session",
    "WritableFile",
    "library_version",
]
__all__ += errors.__all__
