"""Device memory: the family record, packets, pages and EPROM programming."""
from __future__ import annotations

import pytest

import vesk32


def test_family_record_from_the_family_table(session) -> None:
    family = session.device("0C01000000000032").family
    assert (family.code, family.memory_kind, family.pages, family.page_length) == (0x0C, 1, 256, 32)
    assert "NVRAM" in family.name and not family.is_eprom


@pytest.mark.parametrize("length", [0, 1, 28, 29, 100, 508])
def test_packet_round_trip(session, simulator, length: int) -> None:
    device = session.device("0C01000000000032")
    data = bytes((7 * i + length) % 256 for i in range(length))
    device.write_packet(3, data)
    assert device.read_packet(3) == data
    # On the device: page 3 starts with the length byte (255 and a second one above 254).
    image = simulator.memory(0, 8 * 32)[3 * 32 :]
    header = bytes([length]) if length < 255 else bytes([255, length - 255])
    shown = min(length, 20)
    assert image[: len(header) + shown] == header + data[:shown]


def test_program_clears_eprom_bits_and_refuses_a_bit_back_to_one(bus) -> None:
    bus({"family": "0B", "serial": 1})
    with vesk32.Session(0, 0) as session:
        device = session.device(next(session.devices()))
        device.program(0x20, b"hi")
        page = device.read_page(1)
        assert len(page) == 32 and page[:4] == b"hi\xff\xff" and page[4:] == b"\xff" * 28
        with pytest.raises(vesk32.VeskBusAlreadyZero) as raised:
            device.program(0x20, b"\xff")
        assert raised.value.result == -11


def test_program_status_memory_and_keep_zeros(bus) -> None:
    bus({"family": "0B", "serial": 1})
    with vesk32.Session(0, 0) as session:
        device = session.device(next(session.devices()))
        device.program(8, b"\xf0\xf0", status=True)
        assert device.read_page(1, status=True)[:3] == b"\xf0\xf0\xff"
        # 0x3F has bits at 1 (0 to 3) that are 0 on the device already: refused,
        # unless zeros may stay; then the device holds 0x30.
        with pytest.raises(vesk32.VeskBusAlreadyZero):
            device.program(9, b"\x3f", status=True)
        device.program(8, b"\x3f", status=True, keep_zeros=True)
        assert device.read_page(1, status=True)[0] == 0x30
