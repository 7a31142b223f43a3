"""ROM numbers: the 64-bit number of every device on the bus."""
from __future__ import annotations

from typing import Union

_ROM_BYTES = 8


class Rom:
    """A device's ROM number: byte 0 the family code, bytes 1 to 6 the serial
    number, byte 7 the CRC-8 of the others.

    ``str(rom)`` gives the 16 hex digits as ``vesk devices`` prints them (byte 0
    first, upper case); ``Rom("0C...")`` and ``Rom(bytes)`` make one back.
    """

    __slots__ = ("_bytes",)

    def __init__(self, value: Union[str, bytes, bytearray, "Rom"]) -> None:
        if isinstance(value, Rom):
            self._bytes: bytes = value._bytes
            return
        if isinstance(value, str):
            text = value.strip()
            if len(text) != 2 * _ROM_BYTES or any(c not in "0123456789abcdefABCDEF" for c in text):
                raise ValueError(f"a ROM number is 16 hex digits, not {value!r}")
            self._bytes = bytes.fromhex(text)
            return
        if isinstance(value, (bytes, bytearray)):
            if len(value) != _ROM_BYTES:
                raise ValueError(f"a ROM number is 8 bytes, not {len(value)}")
            self._bytes = bytes(value)
            return
        raise TypeError(f"a ROM number is made from 16 hex digits or 8 bytes, not {type(value).__name__}")

    @property
    def family(self) -> int:
        """The family code (byte 0)."""
        return self._bytes[0]

    @property
    def serial(self) -> int:
        """The 48-bit serial number (byte 1 its least significant byte)."""
        return int.from_bytes(self._bytes[1:7], "little")

    def __bytes__(self) -> bytes:
        return self._bytes

    def __str__(self) -> str:
        return self._bytes.hex().upper()

    def __repr__(self) -> str:
        return f"Rom('{self}')"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Rom) and other._bytes == self._bytes

    def __hash__(self) -> int:
        return hash(self._bytes)
