"""Binary file objects of a device's files: read at open, written at close."""
from __future__ import annotations

import io
from types import TracebackType
from typing import Any, Callable, Optional, Type


class ReadableFile(io.RawIOBase):
    """A device file's whole content, read when it was opened."""

    def __init__(self, name: str, content: bytes) -> None:
        super().__init__()
        self.name = name
        self._content = content
        self._position = 0

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def readinto(self, buffer: Any) -> int:
        if self.closed:
            raise ValueError(f"{self.name} is closed")
        view = memoryview(buffer).cast("B")
        chunk = self._content[self._position : self._position + len(view)]
        view[: len(chunk)] = chunk
        self._position += len(chunk)
        return len(chunk)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        if self.closed:
            raise ValueError(f"{self.name} is closed")
        base = {io.SEEK_SET: 0, io.SEEK_CUR: self._position, io.SEEK_END: len(self._content)}.get(whence)
        if base is None:
            raise ValueError(f"whence must be 0, 1 or 2, not {whence}")
        if base + offset < 0:
            raise ValueError(f"cannot seek to {base + offset}: before the start of {self.name}")
        self._position = base + offset
        return self._position

    def tell(self) -> int:
        return self._position


class WritableFile(io.RawIOBase):
    """Bytes collected for a device file and written by `commit` when the file
    is closed. Leaving a ``with`` block by an exception writes nothing."""

    def __init__(self, name: str, longest: int, commit: Callable[[bytes], None]) -> None:
        super().__init__()
        self.name = name
        self._longest = longest
        self._commit: Optional[Callable[[bytes], None]] = commit
        self._content = bytearray()

    def writable(self) -> bool:
        return True

    def write(self, data: Any) -> int:
        if self.closed:
            raise ValueError(f"{self.name} is closed")
        if isinstance(data, str):
            raise TypeError(f"{self.name} takes bytes, not str (encode the text first, as in text.encode())")
        chunk = bytes(memoryview(data).cast("B"))
        if len(self._content) + len(chunk) > self._longest:
            raise ValueError(f"{self.name} would hold more than {self._longest} bytes, the most a file of it can")
        self._content += chunk
        return len(chunk)

    def discard(self) -> None:
        """Closes the file without writing anything to the device."""
        self._commit = None
        super().close()

    def close(self) -> None:
        if self.closed:
            return
        commit, self._commit = self._commit, None
        try:
            if commit is not None:
                commit(bytes(self._content))
        finally:
            super().close()

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        if kind is not None:
            self.discard()
        else:
            self.close()
