"""A device on the bus: its family record, memory pages, packets and EPROM programming."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Optional

from . import _arguments
from ._header import (
    VESK_BUS_NOT_ALLOWED,
    VESK_DESCRIPTION_MEMORY_KIND,
    VESK_DESCRIPTION_OVERDRIVE_CAPABLE,
    VESK_DESCRIPTION_PAGE_COUNT,
    VESK_DESCRIPTION_PAGE_LENGTH,
    VESK_DESCRIPTION_STATUS_PAGE_COUNT,
    VESK_DESCRIPTION_STATUS_PAGE_LENGTH,
    VESK_DESCRIPTION_TEXT,
    VESK_FAMILY_DESCRIPTION_SIZE,
    VESK_MAX_PACKET,
    VESK_MAX_PROGRAM_BLOCK,
)
from .errors import ResultGroup, check, error_for
from .rom import Rom

if TYPE_CHECKING:
    from .filesystem import FileSystem
    from .session import Session

# Memory kinds of EPROM devices, written by programming (and, for files, in jobs).
EPROM_KINDS = frozenset({2, 3, 4})
# The page buffer of LkExtendedReadPage: the largest page read and its extra byte.
_PAGE_BUFFER = 41
_HIGHEST_PAGE = 0x7FFF
# Pulses tried at a time when programming; the library lowers it for slow devices.
_FIRST_GROUP_SIZE = 8


@dataclass(frozen=True)
class Family:
    """A family's record in the library's family table."""

    code: int
    name: str
    memory_kind: int
    pages: int
    page_length: int
    status_pages: int
    status_page_length: int
    overdrive_capable: bool

    @property
    def is_eprom(self) -> bool:
        """True for the EPROM memory kinds 2, 3 and 4."""
        return self.memory_kind in EPROM_KINDS


def _u16(raw: bytes, offset: int) -> int:
    return int.from_bytes(raw[offset : offset + 2], "little")


class Device:
    """A device of a session's port, by its ROM number. Each call makes it the
    port's current device first."""

    def __init__(self, session: "Session", rom: Rom) -> None:
        self.session = session
        self.rom = rom
        self._family: Optional[Family] = None

    def __repr__(self) -> str:
        return f"<vesk32.Device {self.rom}>"

    def call(self, name: str, *arguments: Any) -> int:
        """Makes the device current, then calls the export with handle and state buffer."""
        self.session.select(self.rom)
        return self.session.call(name, *arguments)

    @property
    def family(self) -> Family:
        """The family record (``VeskBusUnknownFamily`` for a family not in the table)."""
        if self._family is None:
            raw = ctypes.create_string_buffer(VESK_FAMILY_DESCRIPTION_SIZE)
            result = self.call("LkGetFamilySpec", raw)
            if result == 0:
                raise error_for(VESK_BUS_NOT_ALLOWED, ResultGroup.BUS, f"reading the ROM number of {self.rom}")
            check(result, ResultGroup.BUS, f"looking up the family of {self.rom}")
            data = raw.raw
            text = data[VESK_DESCRIPTION_TEXT:].split(b"\0", 1)[0].decode("latin-1")
            self._family = Family(
                code=self.rom.family,
                name=text,
                memory_kind=_u16(data, VESK_DESCRIPTION_MEMORY_KIND),
                pages=_u16(data, VESK_DESCRIPTION_PAGE_COUNT),
                page_length=_u16(data, VESK_DESCRIPTION_PAGE_LENGTH),
                status_pages=_u16(data, VESK_DESCRIPTION_STATUS_PAGE_COUNT),
                status_page_length=_u16(data, VESK_DESCRIPTION_STATUS_PAGE_LENGTH),
                overdrive_capable=_u16(data, VESK_DESCRIPTION_OVERDRIVE_CAPABLE) == 1,
            )
        return self._family

    def read_page(self, page: int, status: bool = False) -> bytes:
        """One page as it lies on the device: a data page, or with ``status`` a
        status page (8 bytes). Pages of kinds 6 and 10 come with their 8 extra bytes."""
        number = _arguments.number(page, "the page number", 0, _HIGHEST_PAGE)
        buffer = ctypes.create_string_buffer(_PAGE_BUFFER)
        count = check(self.call("LkExtendedReadPage", number, buffer, 1 if status else 0), ResultGroup.BUS,
                      f"reading {'status ' if status else ''}page {number} of {self.rom}")
        return buffer.raw[:count]

    def read_packet(self, page: int) -> bytes:
        """The data of the packet that starts at the page."""
        number = _arguments.number(page, "the page number", 0, _HIGHEST_PAGE)
        buffer = ctypes.create_string_buffer(VESK_MAX_PACKET)
        length = check(self.call("LkReadPacket", number, buffer, VESK_MAX_PACKET), ResultGroup.BUS,
                       f"reading the packet at page {number} of {self.rom}")
        return buffer.raw[:length]

    def write_packet(self, page: int, data: bytes) -> None:
        """Writes the data (at most 508 bytes) as a packet from the page of a
        rewritable device."""
        number = _arguments.number(page, "the page number", 0, _HIGHEST_PAGE)
        payload = _arguments.data(data, "the packet", VESK_MAX_PACKET)
        buffer = ctypes.create_string_buffer(payload, max(len(payload), 1))
        check(self.call("LkWritePacket", number, buffer, len(payload)), ResultGroup.BUS,
              f"writing a packet at page {number} of {self.rom}")

    def program(self, address: int, data: bytes, status: bool = False, keep_zeros: bool = False) -> None:
        """Programs bytes of an EPROM device from the address: data memory, or with
        ``status`` status memory. EPROM bits go from 1 to 0 only; ``keep_zeros``
        allows bits that the data has at 1 to be 0 already."""
        start = _arguments.number(address, "the address", 0, _HIGHEST_PAGE)
        payload = _arguments.data(data, "the data to program", _HIGHEST_PAGE + 1 - start)
        group = ctypes.c_short(_FIRST_GROUP_SIZE)
        if status or keep_zeros:
            for offset, value in enumerate(payload):
                check(self.call("LkProgramByte", value, start + offset, 1 if status else 0, ctypes.byref(group),
                                1 if keep_zeros else 0), ResultGroup.BUS,
                      f"programming the byte at {start + offset:#x} of {self.rom}")
            return
        for offset in range(0, len(payload), VESK_MAX_PROGRAM_BLOCK):
            run = payload[offset : offset + VESK_MAX_PROGRAM_BLOCK]
            buffer = ctypes.create_string_buffer(run, len(run))
            check(self.call("LkProgramBlock", buffer, len(run), start + offset, ctypes.byref(group)), ResultGroup.BUS,
                  f"programming {len(run)} bytes at {start + offset:#x} of {self.rom}")

    def filesystem(self) -> "FileSystem":
        """The file system in the device's memory."""
        from .filesystem import FileSystem

        return FileSystem(self)
