"""Fixtures: the library on the simulated bus, with a bus file of each test's own.

The process gets a settings file naming the simulated bus as port type 0 and a home
of its own before the library is loaded. The library is the one VESK32_LIBRARY
names, or the installed one; the simulated bus is the driver VSIM32_DRIVER names,
else the one beside the library or in its private driver folder.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import json
import os
import pathlib
import tempfile
from typing import Any, Callable, Dict, Iterator, List

import pytest

_WORK = pathlib.Path(tempfile.mkdtemp(prefix="vesk32-pytest-"))


def _simulator_path() -> pathlib.Path:
    named = os.environ.get("VSIM32_DRIVER")
    if named:
        return pathlib.Path(named)
    library = os.environ.get("VESK32_LIBRARY")
    if library:
        folder = pathlib.Path(library).resolve().parent
        for candidate in (folder / "libvsim32.so", folder / "vesk32" / "libvsim32.so"):
            if candidate.is_file():
                return candidate
    raise pytest.UsageError("set VSIM32_DRIVER to the simulated bus driver (libvsim32.so) for the tests")


SIMULATOR = _simulator_path()

# Before the library is loaded: the settings and the simulator's files are the tests' own.
for variable in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "VSIM32_BUS", "VSIM32_BUS_DIR"):
    os.environ.pop(variable, None)
(_WORK / "home").mkdir()
os.environ["HOME"] = str(_WORK / "home")
os.environ["VSIM32_STATE_DIR"] = str(_WORK / "state")
_settings = _WORK / "settings.reg"
_settings.write_text(
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"
    f'"TYPE0"="{SIMULATOR}"\n"DefaultPortNum"="0"\n"DefaultPortType"="0"\n',
    encoding="utf-8",
)
os.environ["VESK32_REGISTRY"] = str(_settings)


class Simulator:
    """The simulated bus's control entries that the tests use."""

    def __init__(self) -> None:
        self._driver = ctypes.CDLL(str(SIMULATOR))
        self._driver.VsimLoadBus.argtypes = [ctypes.c_int, ctypes.c_char_p]
        self._driver.VsimLastError.argtypes = [ctypes.c_char_p, ctypes.c_int]
        self._driver.VsimReadMemory.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_char_p, ctypes.c_int]

    def load(self, path: pathlib.Path) -> None:
        if self._driver.VsimLoadBus(0, str(path).encode()) != 1:
            message = ctypes.create_string_buffer(512)
            self._driver.VsimLastError(message, len(message))
            raise RuntimeError(f"the simulated bus refused {path}: {message.value.decode()}")

    def memory(self, device: int, length: int) -> bytes:
        """The first bytes of a device's data memory, as the simulator holds them."""
        buffer = ctypes.create_string_buffer(length)
        count = self._driver.VsimReadMemory(0, device, 0, 0, buffer, length)  # area 0: data
        assert count == length
        return buffer.raw


_simulator = Simulator()

BusMaker = Callable[..., pathlib.Path]


@pytest.fixture
def bus(tmp_path: pathlib.Path) -> BusMaker:
    """bus(device, ...) loads a bus file of these devices into port 0; each device a
    dict of the bus file ({"family": "0C", "serial": 1, "alarm": True})."""

    def make(*devices: Dict[str, Any]) -> pathlib.Path:
        path = tmp_path / "bus.json"
        path.write_text(json.dumps({"version": 1, "devices": list(devices)}), encoding="utf-8")
        _simulator.load(path)
        return path

    return make


@pytest.fixture
def simulator() -> Simulator:
    return _simulator


@pytest.fixture
def session(bus: BusMaker) -> Iterator[Any]:
    """A session on port 0 of a bus of one 8 KB NVRAM device (family 0C)."""
    import vesk32

    bus({"family": "0C", "serial": 1})
    with vesk32.Session(0, 0) as opened:
        yield opened
