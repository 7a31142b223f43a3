"""Checks of what callers pass, before anything reaches the library.

ctypes would wrap an out-of-range number silently into a 16-bit argument, and a
``str`` is not the bytes a device stores: both are refused here with a message
that says what was expected.
"""
from __future__ import annotations

from typing import Any


def number(value: Any, what: str, lowest: int, highest: int) -> int:
    """An int within lowest..highest (bool is refused: it is no count)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not lowest <= value <= highest:
        raise ValueError(f"{what} must be {lowest} to {highest}, not {value}")
    return value


def data(value: Any, what: str, longest: int) -> bytes:
    """Bytes of at most `longest` bytes from bytes, bytearray or memoryview."""
    if isinstance(value, str):
        raise TypeError(f"{what} must be bytes, not str (encode the text first, as in text.encode())")
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"{what} must be bytes, not {type(value).__name__}")
    result = bytes(value)
    if len(result) > longest:
        raise ValueError(f"{what} holds {len(result)} bytes; at most {longest} fit")
    return result
