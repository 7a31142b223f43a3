"""The file system: a tree written and read back, and program jobs on EPROM."""
from __future__ import annotations

import pytest

import vesk32

EPROM = {"family": "0B", "serial": 1}


def test_file_tree_written_and_read_back(session) -> None:
    fs = session.device("0C01000000000032").filesystem()
    fs.format()
    tree = {"/LOGS/TEMP.1": b"21.5\n" * 40, "/LOGS/OLD/A.0": b"", "/NOTE.7": bytes(range(256)) * 3}
    fs.mkdir("/logs")
    fs.mkdir("/logs/old")
    for path, content in tree.items():
        with fs.open(path.lower(), "wb") as file:
            file.write(content)
    assert list(fs.walk()) == [("/", ["LOGS"], ["NOTE.7"]), ("/LOGS", ["OLD"], ["TEMP.1"]), ("/LOGS/OLD", [], ["A.0"])]
    for path, content in tree.items():
        with fs.open(path) as file:
            assert file.read() == content
        assert fs.stat(path).size == len(content)
    usage = fs.df()
    assert usage.pages == 256 and usage.used + usage.free == 256
    assert usage.used >= 3 + 8 + 28  # root, bitmap, two directories and the files' pages

    fs.rename("/NOTE.7", "/MEMO.8")
    fs.remove("/LOGS/OLD/A.0")
    fs.rmdir("/LOGS/OLD")
    assert fs.listdir("/") == ["LOGS", "MEMO.8"] and fs.listdir("/LOGS") == ["TEMP.1"]
    assert fs.df().used < usage.used
    assert not fs.exists("/NOTE.7") and fs.exists("/MEMO.8")


def test_df_needs_an_entry_in_the_root(session) -> None:
    fs = session.device("0C01000000000032").filesystem()
    fs.format()
    with pytest.raises(vesk32.VeskFsNotFound, match="the root is empty"):
        fs.df()
    fs.mkdir("/D")
    assert fs.df().used == 4  # the root, the bitmap file's two pages, the directory


def test_a_write_left_by_an_exception_writes_nothing(session) -> None:
    fs = session.device("0C01000000000032").filesystem()
    fs.format()
    with pytest.raises(RuntimeError):
        with fs.open("/HALF.0", "wb") as file:
            file.write(b"partial")
            raise RuntimeError("stopped")
    assert fs.listdir("/") == []


def test_named_exceptions_carry_result_and_sentence(session) -> None:
    fs = session.device("0C01000000000032").filesystem()
    fs.format()
    with fs.open("/A.0", "wb") as file:
        file.write(b"x")
    cases = [
        (lambda: fs.open("/MISS.0"), vesk32.VeskFsNotFound, -6),
        (lambda: fs.open("/A.0", "wb"), vesk32.VeskFsExists, -7),
        (lambda: fs.listdir("/NOD"), vesk32.VeskFsPathNotFound, -18),
        (lambda: fs.rmdir("/NOD"), vesk32.VeskFsNotFound, -6),
    ]
    for call, expected, result in cases:
        with pytest.raises(expected) as raised:
            call()
        assert raised.value.result == result
        assert raised.value.sentence and raised.value.sentence in str(raised.value)
        assert isinstance(raised.value, vesk32.VeskError)


def test_eprom_job_programs_on_exit(bus) -> None:
    bus(EPROM)
    with vesk32.Session(0, 0) as session:
        fs = session.device(next(session.devices())).filesystem()
        with fs.job():
            fs.format()
        with fs.job():
            fs.mkdir("/LOG")
            with fs.open("/LOG/RUN.1", "wb") as file:
                file.write(b"first run")
        with fs.job():
            with fs.open("/LOG/EV.100", "ab") as file:
                file.write(b"event 1;")
        with fs.job():
            with fs.open("/LOG/EV.100", "ab") as file:
                file.write(b"event 2;")
            fs.terminate("/LOG/EV.100")
    with vesk32.Session(0, 0) as session:  # what was programmed, read afresh
        fs = session.device(next(session.devices())).filesystem()
        assert fs.listdir("/LOG") == ["RUN.1", "EV.100"]
        assert fs.open("/LOG/RUN.1").read() == b"first run"
        # An add file keeps its bytes at fixed places of whole pages: the rest of
        # the last page reads as unprogrammed bytes.
        content = fs.open("/LOG/EV.100").read()
        assert content.startswith(b"event 1;event 2;") and set(content[16:]) <= {0xFF}


def test_eprom_job_dropped_by_an_exception_programs_nothing(bus, simulator) -> None:
    bus(EPROM)
    with vesk32.Session(0, 0) as session:
        fs = session.device(next(session.devices())).filesystem()
        with fs.job():
            fs.format()
        before = simulator.memory(0, 64 * 32)
        with pytest.raises(KeyError):
            with fs.job():
                with fs.open("/KEEP.1", "wb") as file:
                    file.write(b"never programmed")
                raise KeyError("stop")
        assert simulator.memory(0, 64 * 32) == before
        assert fs.listdir("/") == []
        with pytest.raises(vesk32.VeskFsNoJob):
            fs.open("/KEEP.1", "wb")


def test_job_refused_on_a_rewritable_device(session) -> None:
    fs = session.device("0C01000000000032").filesystem()
    with pytest.raises(vesk32.VeskFsNotAllowed):
        with fs.job():
            pass
