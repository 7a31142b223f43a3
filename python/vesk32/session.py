"""Sessions on a port, with the state buffer the library works in, and search."""
from __future__ import annotations

import ctypes
from types import TracebackType
from typing import TYPE_CHECKING, Callable, Iterator, Optional, Type, Union

from . import _arguments
from ._header import (
    VESK_ROM_BUFFER_ELEMENTS,
    VESK_SEARCH_STATE_SIZE,
    VESK_STATE_BUFFER_SIZE_WITH_JOBS,
)
from ._library import library
from .errors import ResultGroup, check
from .rom import Rom

if TYPE_CHECKING:
    from .device import Device

_HIGHEST_PORT = 15
_SAVE, _RESTORE = 1, 0


class Session:
    """A session on one port: ``with Session(port, port_type) as session: ...``.

    Without arguments the session uses the default port of the settings
    (``DefaultPortNum``, ``DefaultPortType``; port 0 of port type 0 when there are
    none). The session keeps the library's state buffer (with room for program
    jobs) and ends on leaving the ``with`` block, or at :meth:`end`; a session
    that has ended refuses every call with ``ValueError``. One session is used
    from one thread at a time.
    """

    def __init__(self, port: Optional[int] = None, port_type: Optional[int] = None) -> None:
        self._handle: Optional[int] = None
        lib = library()
        if port is None or port_type is None:
            default_number, default_type = ctypes.c_short(0), ctypes.c_short(0)
            lib.LkReadDefaultPort(ctypes.byref(default_number), ctypes.byref(default_type))
            port = default_number.value if port is None else port
            port_type = default_type.value if port_type is None else port_type
        self.port = _arguments.number(port, "the port number", 0, _HIGHEST_PORT)
        self.port_type = _arguments.number(port_type, "the port type", 0, _HIGHEST_PORT)
        handle = lib.LkExtendedStartSession(self.port, self.port_type, None)
        check(handle, ResultGroup.BUS, f"starting a session on port {self.port} of port type {self.port_type}")
        self._handle = handle
        self._state = ctypes.create_string_buffer(VESK_STATE_BUFFER_SIZE_WITH_JOBS)

    # -- life -----------------------------------------------------------------
    @property
    def handle(self) -> int:
        """The session handle; ``ValueError`` once the session has ended."""
        if self._handle is None:
            raise ValueError("the session has ended")
        return self._handle

    @property
    def ended(self) -> bool:
        """True once the session has ended."""
        return self._handle is None

    def end(self) -> None:
        """Ends the session (a second call does nothing)."""
        if self._handle is not None:
            handle, self._handle = self._handle, None
            library().LkEndSession(handle)

    def __enter__(self) -> "Session":
        return self

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.end()

    def __del__(self) -> None:
        try:
            self.end()
        except Exception:  # the interpreter may be shutting down
            pass

    def __repr__(self) -> str:
        state = "ended" if self.ended else f"handle {self._handle}"
        return f"<vesk32.Session port {self.port} of port type {self.port_type}, {state}>"

    # -- what the other classes call ------------------------------------------
    def call(self, name: str, *arguments: object) -> int:
        """Calls the export `name` with the session handle and the state buffer first."""
        return int(getattr(library(), name)(self.handle, self._state, *arguments))

    def drop_state(self) -> None:
        """Starts over with a fresh state buffer: an open program job, the search
        position, the current device and directory and every file handle of the
        port are dropped, as on a new session."""
        self.handle  # refuses an ended session
        self._state = ctypes.create_string_buffer(VESK_STATE_BUFFER_SIZE_WITH_JOBS)

    def current_rom(self) -> Rom:
        """The ROM number of the port's current device."""
        buffer = (ctypes.c_short * VESK_ROM_BUFFER_ELEMENTS)()
        check(self.call("LkRom", buffer), ResultGroup.BUS, "reading the current ROM number")
        return Rom(bytes(element & 0xFF for element in buffer))

    def select(self, rom: Rom) -> None:
        """Makes the device of the ROM number the port's current device."""
        raw = bytes(rom)
        if raw[0] == 0:
            # Element 0 of 0 asks the library to read, not to set: no family has code 0.
            raise ValueError(f"{rom} has family code 00, which no device carries")
        if self.current_rom() == rom:
            return  # selecting it again would start the port's listing and directory over
        buffer = (ctypes.c_short * VESK_ROM_BUFFER_ELEMENTS)(*raw)
        check(self.call("LkRom", buffer), ResultGroup.BUS, f"making {rom} the current device")

    # -- search ----------------------------------------------------------------
    def devices(self, family: Optional[int] = None) -> Iterator[Rom]:
        """The devices on the port, in search order; of one family code when given.

        The search position is kept between steps, so the caller may work with
        the devices found while the iteration goes on.
        """
        self.handle  # refuses an ended session now
        if family is None:
            return self._search(lambda: self.call("LkFirst"), "LkNext", None)
        code = _arguments.number(family, "the family code", 0, 0xFF)

        def start() -> int:
            check(self.call("LkFamilySearchSetup", code), ResultGroup.BUS, f"setting up a search of family {code:02X}")
            return self.call("LkNext")

        return self._search(start, "LkNext", code)

    def alarms(self) -> Iterator[Rom]:
        """The devices on the port that are in an alarm condition."""
        return self._search(lambda: self.call("LkFirstAlarm"), "LkNextAlarm", None)

    def _search(self, start: Callable[[], int], step: str, family: Optional[int]) -> Iterator[Rom]:
        self.handle  # refuses an ended session now, not at the first step
        return self._steps(start, step, family)

    def _steps(self, start: Callable[[], int], step: str, family: Optional[int]) -> Iterator[Rom]:
        position = ctypes.create_string_buffer(VESK_SEARCH_STATE_SIZE)
        found = check(start(), ResultGroup.BUS, "searching the bus")
        while found > 0:
            rom = self.current_rom()
            if family is not None and rom.family != family:
                return
            self.call("LkSearchState", _SAVE, position)
            yield rom
            self.call("LkSearchState", _RESTORE, position)
            found = check(self.call(step), ResultGroup.BUS, "searching the bus")

    def device(self, rom: Union[Rom, str, bytes]) -> "Device":
        """The device of a ROM number on this port."""
        from .device import Device

        return Device(self, Rom(rom))
