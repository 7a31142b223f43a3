"""What callers pass wrongly is refused with a clear exception, never sent on."""
from __future__ import annotations

import os
import subprocess
import sys

import pytest

import vesk32
from conftest import SIMULATOR


@pytest.mark.parametrize(
    "path, error, words",
    [
        ("NOTE.0", ValueError, "begins with /"),
        ("/TOOLONG.0", ValueError, "1 to 4 characters"),
        ("/A*B.0", ValueError, "not allowed in a name"),
        ("/A.127", ValueError, "number 0 to 126"),
        ("/A.x", ValueError, "number 0 to 126"),
        ("/A.0/B.1", ValueError, "is a file, not a directory"),
        ("/A//B.1", ValueError, "an empty element"),
        ("/" + "/".join("D" for _ in range(11)) + "/F.0", ValueError, "10 levels"),
        ("/DIR", ValueError, "names no file"),
        (b"/A.0", TypeError, "a str"),
    ],
)
def test_paths_that_cannot_exist_on_the_device(session, path, error, words) -> None:
    fs = session.device("0C01000000000032").filesystem()
    with pytest.raises(error, match=words):
        fs.open(path, "wb")


def test_data_of_the_wrong_type_or_size(session) -> None:
    device = session.device("0C01000000000032")
    cases = [
        (lambda: device.write_packet(1, "text"), TypeError, "bytes, not str"),
        (lambda: device.write_packet(1, bytes(509)), ValueError, "at most 508"),
        (lambda: device.write_packet(1, [1, 2]), TypeError, "bytes, not list"),
        (lambda: device.read_page(70000), ValueError, "0 to 32767"),
        (lambda: device.read_page(-1), ValueError, "0 to 32767"),
        (lambda: device.read_packet("1"), TypeError, "an int"),
        (lambda: session.devices(family=256), ValueError, "0 to 255"),
        (lambda: vesk32.Session(16, 0), ValueError, "0 to 15"),
        (lambda: device.filesystem().open("/A.0", "w+"), ValueError, "mode"),
        (lambda: device.filesystem().open("/A.0", "ab"), ValueError, "extension 100"),
    ]
    for call, error, words in cases:
        with pytest.raises(error, match=words):
            call()


def test_a_text_written_to_a_binary_file(session) -> None:
    fs = session.device("0C01000000000032").filesystem()
    fs.format()
    with pytest.raises(TypeError, match="encode"):
        with fs.open("/T.0", "wb") as file:
            file.write("text")
    assert fs.listdir("/") == []


def test_a_session_used_after_its_end(bus) -> None:
    bus({"family": "0C", "serial": 1})
    with vesk32.Session(0, 0) as session:
        device = session.device("0C01000000000032")
    for call in (lambda: session.devices(), lambda: device.read_packet(0), lambda: device.filesystem().listdir()):
        with pytest.raises(ValueError, match="session has ended"):
            call()
    session.end()  # a second end does nothing


def test_a_missing_library_names_the_loader_and_the_variable() -> None:
    script = (
        "import vesk32, vesk32._library as l\n"
        "l.loader_name = lambda: 'libvesk32-missing.so.9'\n"
        "try:\n    vesk32.Session()\n"
        "except vesk32.LibraryNotFoundError as e:\n    print(e)\n"
    )
    env = {k: v for k, v in os.environ.items() if k != "VESK32_LIBRARY"}
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True).stdout
    assert "libvesk32-missing.so.9" in out and "VESK32_LIBRARY is not set" in out
    env["VESK32_LIBRARY"] = "/nonexistent/libvesk32.so.4"
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True).stdout
    assert "/nonexistent/libvesk32.so.4" in out and "VESK32_LIBRARY" in out


def test_the_library_variable_wins_over_the_loader() -> None:
    # The library beside the simulated bus's folder (build tree) or above it
    # (the installed layout, drivers in the library's private folder).
    folder = SIMULATOR.resolve().parent
    library = next(path for path in (folder / "libvesk32.so.4", folder.parent / "libvesk32.so.4") if path.exists())
    script = (
        "import vesk32, vesk32._library as l\n"
        "l.loader_name = lambda: 'libvesk32-missing.so.9'\n"
        "print(vesk32.library_version())\n"
    )
    env = dict(os.environ, VESK32_LIBRARY=str(library), LD_LIBRARY_PATH="")
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True).stdout
    assert "VESK32 V4.01Beta2" in out
