"""Finding and loading the VESK32 library, and the prototypes of its calls.

The library is loaded on first use, not at import: ``VESK32_LIBRARY`` names its
path when set; otherwise the dynamic loader looks for it by its file name
(``libvesk32.so.<major>`` on Linux, ``VESK32.DLL`` on Windows) along its usual
search (the loader cache and system folders, ``LD_LIBRARY_PATH``; on Windows the
application's and the system folders and ``PATH``). The Windows DLL is a 32-bit
DLL with ``__stdcall`` exports: only a 32-bit Python can load it.
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Any, Optional

from ._header import VESK32_VERSION_MAJOR

LIBRARY_VARIABLE = "VESK32_LIBRARY"


class LibraryNotFoundError(OSError):
    """The library could not be loaded from ``VESK32_LIBRARY`` or by the loader."""


_short_p = ctypes.POINTER(ctypes.c_short)
_int, _short, _buffer = ctypes.c_int, ctypes.c_short, ctypes.c_void_p
_session_and_buffer = [_int, _buffer]

# Result type and argument types of every call the package makes (vesk32.h).
_PROTOTYPES: dict[str, tuple[Any, list[Any]]] = {
    "Get_Version": (_short, [_buffer]),
    "LkReadDefaultPort": (_short, [_short_p, _short_p]),
    "LkExtendedStartSession": (_int, [_short, _short, _buffer]),
    "LkEndSession": (_short, [_int]),
    "LkFirst": (_short, _session_and_buffer),
    "LkNext": (_short, _session_and_buffer),
    "LkFirstAlarm": (_short, _session_and_buffer),
    "LkNextAlarm": (_short, _session_and_buffer),
    "LkFamilySearchSetup": (_short, [_int, _buffer, _short]),
    "LkSearchState": (_short, [_int, _buffer, _short, _buffer]),
    "LkRom": (_short, [_int, _buffer, _short_p]),
    "LkGetFamilySpec": (_short, [_int, _buffer, _buffer]),
    "LkExtendedReadPage": (_short, [_int, _buffer, _short, _buffer, _short]),
    "LkReadPacket": (_short, [_int, _buffer, _short, _buffer, _short]),
    "LkWritePacket": (_short, [_int, _buffer, _short, _buffer, _short]),
    "LkProgramByte": (_short, [_int, _buffer, _short, _short, _short, _short_p, _short]),
    "LkProgramBlock": (_short, [_int, _buffer, _buffer, _short, _short, _short_p]),
    "LkChangeDirectory": (_short, [_int, _buffer, _short, _buffer]),
    "LkFirstFile": (_short, [_int, _buffer, _buffer]),
    "LkNextFile": (_short, [_int, _buffer, _buffer]),
    "LkOpenFile": (_short, [_int, _buffer, _buffer]),
    "LkCreateFile": (_short, [_int, _buffer, _short_p, _buffer]),
    "LkReadFile": (_short, [_int, _buffer, _short, _buffer, _short]),
    "LkCloseFile": (_short, [_int, _buffer, _short]),
    "LkWriteFile": (_short, [_int, _buffer, _short, _buffer, _short]),
    "LkDeleteFile": (_short, [_int, _buffer, _buffer]),
    "LkDirectoryMR": (_short, [_int, _buffer, _short, _buffer]),
    "LkFormat": (_short, _session_and_buffer),
    "LkReNameFile": (_short, [_int, _buffer, _short, _buffer]),
    "LkCreateProgramJob": (_short, _session_and_buffer),
    "LkDoProgramJob": (_short, _session_and_buffer),
    "LkWriteAddFile": (_short, [_int, _buffer, _short, _short, _short, _buffer, _short]),
    "LkTerminateAddFile": (_short, [_int, _buffer, _buffer]),
}

_lock = threading.Lock()
_loaded: Optional[Any] = None


def loader_name() -> str:
    """The file name the dynamic loader is asked for on this platform."""
    if sys.platform == "win32":
        return "VESK32.DLL"
    return f"libvesk32.so.{VESK32_VERSION_MAJOR}"


def _open(path: str) -> Any:
    if sys.platform == "win32":
        return ctypes.WinDLL(path)
    return ctypes.CDLL(path)


def _load() -> Any:
    chosen = os.environ.get(LIBRARY_VARIABLE)
    if chosen:
        try:
            return _open(chosen)
        except OSError as error:
            raise LibraryNotFoundError(
                f"the VESK32 library cannot be loaded from {chosen}, which {LIBRARY_VARIABLE} names: {error}"
            ) from None
    try:
        return _open(loader_name())
    except OSError as error:
        hint = " (the 32-bit DLL needs a 32-bit Python)" if sys.platform == "win32" else ""
        raise LibraryNotFoundError(
            f"the VESK32 library was not found: the dynamic loader found no {loader_name()}{hint} ({error}), "
            f"and {LIBRARY_VARIABLE} is not set (set it to the library's path)"
        ) from None


def library() -> Any:
    """The loaded library with the prototypes of its calls set; loads it once."""
    global _loaded
    with _lock:
        if _loaded is None:
            handle = _load()
            for name, (result, arguments) in _PROTOTYPES.items():
                try:
                    function = getattr(handle, name)
                except AttributeError:
                    raise LibraryNotFoundError(f"the library loaded lacks the export {name}") from None
                function.restype = result
                function.argtypes = arguments
            _loaded = handle
        return _loaded
