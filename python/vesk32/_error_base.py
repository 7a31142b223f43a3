"""The base of every exception the library's results raise."""
from __future__ import annotations

from typing import ClassVar


class VeskError(Exception):
    """A call of the library gave a failure result.

    Each failure result of the header has a subclass named after its macro
    (``VESK_FS_FULL`` raises :class:`VeskFsFull`); a result the header does not
    define raises :class:`VeskError` itself.

    Attributes:
        result: the number the call returned.
        call: what was being done, as the message names it.
        name: the result's macro in the header ("" when it has none).
        sentence: what the result means.
    """

    __module__ = "vesk32"  # where users name it (vesk32.VeskError)
    name: ClassVar[str] = ""
    code: ClassVar[int] = 0
    sentence: ClassVar[str] = "a result the library does not define"

    def __init__(self, result: int, call: str) -> None:
        self.result = result
        self.call = call
        named = f"{self.name}, " if self.name else ""
        super().__init__(f"{call} failed ({named}result {result}): {self.sentence}")
