"""Search: ROM numbers as vesk prints them, family and alarm searches, and a search
that goes on while the caller works with the devices it found."""
from __future__ import annotations

import itertools

import vesk32

# Family 0x0C serial 1, 0x04 serial 1, 0x10 serial 5: ROM numbers with their CRC-8.
NVRAM_8K = "0C01000000000032"
NVRAM_4K = "04010000000000C3"
SENSOR = {"family": "10", "serial": 5, "alarm": True}


def search_key(rom_text: str) -> str:
    """The ROM number's bits as the search meets them: byte 0's bit 0 first."""
    return format(int.from_bytes(bytes.fromhex(rom_text), "little"), "064b")[::-1]


def test_devices_in_search_order_as_vesk_prints_them(bus) -> None:
    bus({"family": "0C", "serial": 1}, {"family": "04", "serial": 1}, SENSOR)
    with vesk32.Session(0, 0) as session:
        found = [str(rom) for rom in session.devices()]
    # Search order follows the ROM numbers' bits from the least significant one.
    assert sorted(found) == [NVRAM_4K, NVRAM_8K, "1005000000000010"]
    assert found == sorted(found, key=search_key)


def test_family_and_alarm_searches_find_only_their_devices(bus) -> None:
    bus({"family": "0C", "serial": 1}, {"family": "0C", "serial": 2}, {"family": "04", "serial": 1}, SENSOR)
    with vesk32.Session(0, 0) as session:
        nvram = [rom for rom in session.devices(family=0x0C)]
        alarms = list(session.alarms())
        none_of_family = list(session.devices(family=0x0B))
    assert [rom.family for rom in nvram] == [0x0C, 0x0C] and {rom.serial for rom in nvram} == {1, 2}
    assert [(rom.family, rom.serial) for rom in alarms] == [(0x10, 5)]
    assert none_of_family == []


def test_search_goes_on_while_other_devices_are_used(bus) -> None:
    bus({"family": "0C", "serial": 1}, {"family": "04", "serial": 1}, {"family": "0B", "serial": 1},
        {"family": "0C", "serial": 2})
    with vesk32.Session(0, 0) as session:
        plain = list(session.devices())
        # The first device found, made current at each step (a search that went
        # on from the current device would find the second one again and again).
        nvram = session.device(NVRAM_4K)
        nvram.write_packet(0, b"in between")
        used = []
        for rom in itertools.islice(session.devices(), 10):
            assert nvram.read_packet(0) == b"in between"
            used.append(rom)
    assert used == plain and len(plain) == 4


def test_rom_text_round_trip_and_refusals() -> None:
    rom = vesk32.Rom(NVRAM_8K.lower())
    assert str(rom) == NVRAM_8K and rom == vesk32.Rom(bytes(rom)) and rom.family == 0x0C
    for bad in ("0C01", "0C0100000000003G", b"\x0c\x01"):
        try:
            vesk32.Rom(bad)
        except ValueError as error:
            assert "16 hex digits" in str(error) or "8 bytes" in str(error)
        else:
            raise AssertionError(f"Rom({bad!r}) was accepted")
