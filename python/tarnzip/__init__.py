"""Read and write TarnZip containers, as the standard compression modules do.

``compress`` and ``decompress`` work on bytes in memory; ``open`` and
``TarnZipFile`` read and write a container as a stream; ``read_header``,
``check``, ``compress_file`` and ``expand_file`` work on files; the
:mod:`tarnzip.history` module runs the jobs of a folder of history files.

Every failure of the library raises a :class:`tarnzip.Error` (an
:class:`OSError`), or one of its subclasses.
"""

import dataclasses as _dataclasses
import enum as _enum
import os as _os
import typing as _typing

from . import _tarnzip
from ._errors import (
    BadContainerError,
    Error,
    ExistsError,
    IsDirectoryError,
    NoSpaceError,
    NotDirectoryError,
    NotFoundError,
    PermissionDeniedError,
)

__all__ = [
    "Codec",
    "CheckResult",
    "TarnZipFile",
    "open",
    "check",
    "Header",
    "FileStats",
    "compress",
    "decompress",
    "read_header",
    "compress_file",
    "expand_file",
    "Error",
    "NotFoundError",
    "PermissionDeniedError",
    "ExistsError",
    "IsDirectoryError",
    "NotDirectoryError",
    "NoSpaceError",
    "BadContainerError",
]


class Codec(str, _enum.Enum):
    """The codecs of the container; ``NONE`` is plain data without a header.

    A codec may be given by its member or by its name (``"lzw"``); the
    names are those of the tool's ``--codec``.
    """

    NONE = "none"
    HUFFMAN = "huffman"
    LZSS = "lzss"
    LZW = "lzw"

    @property
    def display_name(self):
        """The name the host shows, e.g. ``"LZW Compression"``."""
        return _DISPLAY[self]

    def __str__(self):
        return self.value


_DISPLAY = {
    Codec.NONE: "No Compression",
    Codec.HUFFMAN: "Huffman Compression",
    Codec.LZSS: "LZSS Compression",
    Codec.LZW: "LZW Compression",
}
_NUMBER = {Codec.NONE: -1, Codec.HUFFMAN: 0, Codec.LZSS: 1, Codec.LZW: 2}
_BY_NUMBER = {number: codec for codec, number in _NUMBER.items()}


def _codec(value):
    """The Codec of a Codec or its name."""
    if isinstance(value, Codec):
        return value
    if not isinstance(value, str):
        raise TypeError(f"codec must be a tarnzip.Codec or its name, not {type(value).__name__}")
    try:
        return Codec(value.lower())
    except ValueError:
        names = ", ".join(repr(c.value) for c in Codec)
        raise ValueError(f"unknown codec {value!r}: one of {names}") from None


def _path(value):
    """A path argument (str, bytes or os.PathLike) as the file system's bytes."""
    return _os.fsencode(_os.fspath(value))


@_dataclasses.dataclass(frozen=True)
class Header:
    """What a container's first 16 bytes say."""

    #: The codec its magic names; ``Codec.NONE`` for plain data.
    codec: Codec
    #: Bytes the file expands to (plain data: its length).
    data_size: int
    #: Payload bytes the header names (plain data: its length).
    payload_size: int
    #: The length of the file, or of the bytes given.
    file_size: int

    def to_dict(self):
        """The header as a dict of plain values."""
        return {
            "codec": self.codec.value,
            "data_size": self.data_size,
            "payload_size": self.payload_size,
            "file_size": self.file_size,
        }


@_dataclasses.dataclass(frozen=True)
class FileStats:
    """What ``compress_file`` or ``expand_file`` moved."""

    #: The codec the source's magic names.
    source_codec: Codec
    #: The length of the source file.
    source_size: int
    #: Uncompressed bytes moved.
    data_size: int
    #: The length of the destination written.
    target_size: int

    def to_dict(self):
        """The statistics as a dict of plain values."""
        return {
            "source_codec": self.source_codec.value,
            "source_size": self.source_size,
            "data_size": self.data_size,
            "target_size": self.target_size,
        }


@_dataclasses.dataclass(frozen=True)
class CheckResult:
    """How a container holds together, as ``tarnzip test`` judges it.

    The format has no checksum: a whole container is one whose structure
    is sound (the payload ends where the header says, the end code follows
    the declared data there), not one whose content is proven.
    """

    #: ``"whole"``, ``"not_container"``, ``"unreadable"``, ``"header_cut"``,
    #: ``"header_empty"``, ``"payload_short"``, ``"payload_long"``,
    #: ``"data_short"``, ``"data_past_payload"``, ``"data_long"``,
    #: ``"end_misplaced"`` or ``"no_memory"``.
    verdict: str
    codec: Codec
    #: The file's length, and the sizes its header names.
    file_size: int
    data_size: int
    payload_size: int
    #: Data bytes the stream gave.
    data_read: int
    #: The verdict's number (bytes early, late, or the end code's place).
    detail: int
    #: The system's error number of an unreadable file, else ``None``.
    errno: _typing.Optional[int]
    #: Why it is not whole, as the tool says it (``"ends 12 bytes
    #: early"``); ``""`` when whole.
    reason: str

    @property
    def whole(self):
        """True for a whole container."""
        return self.verdict == "whole"

    def __bool__(self):
        return self.whole

    def to_dict(self, name=None):
        """The entry of ``tarnzip test --json`` for this file, named
        *name*."""
        status = {"whole": "ok", "not_container": "not a container", "unreadable": "unreadable",
                  "no_memory": "unreadable"}.get(self.verdict, "damaged")
        entry = {"name": name, "status": status}
        if not self.whole:
            entry["reason"] = self.reason
        if self.codec is not Codec.NONE:
            entry.update(codec=self.codec.value, file_bytes=self.file_size, declared_bytes=self.data_size,
                         declared_payload_bytes=self.payload_size)
        return entry


def _check_result(values):
    return CheckResult(values["verdict"], _BY_NUMBER[values["codec"]], values["file_size"], values["data_size"],
                       values["payload_size"], values["data_read"], values["detail"], values["os_error"] or None,
                       values["reason"])


def _header(values):
    codec, data_size, payload_size, file_size = values
    return Header(_BY_NUMBER[codec], data_size, payload_size, file_size)


def _stats(values):
    codec, source_size, data_size, target_size = values
    return FileStats(_BY_NUMBER[codec], source_size, data_size, target_size)


def compress(data, codec=Codec.LZW):
    """The container of *data* (any C-contiguous buffer), compressed with
    *codec*: the very bytes the tool writes for a file of that data.

    The bytes are taken as they are, even when they hold a container.
    ``Codec.NONE`` gives the data itself.
    """
    return _tarnzip.compress(data, _NUMBER[_codec(codec)])


def decompress(data, *, allow_plain=False):
    """The content of the container *data* (any C-contiguous buffer).

    Data without a container header raises :class:`BadContainerError`, as
    ``gzip.decompress`` refuses data that is not gzip; with
    ``allow_plain=True`` it is returned as it is, as the tool's expansion
    copies a plain file. A damaged container raises
    :class:`BadContainerError` naming the reason.
    """
    if not allow_plain and _header(_tarnzip.buffer_header(data)).codec is Codec.NONE:
        raise BadContainerError("Not a TarnZip container: the data begins with no known magic")
    return _tarnzip.decompress(data)


def read_header(path):
    """The :class:`Header` of the file at *path* (``str``, ``bytes`` or
    ``os.PathLike``). A file that ends inside its header has 0 in each size
    it does not hold in full."""
    return _header(_tarnzip.read_header(_path(path)))


def _options(progress=None, threads=1, replace=False, remove_source=False):
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable")
    if not isinstance(threads, int) or isinstance(threads, bool):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 0:
        raise ValueError(f"threads must be 0 or more, not {threads}")
    return {"progress": progress, "threads": threads, "replace": bool(replace),
            "remove_source": bool(remove_source)}


def check(path, *, progress=None):
    """Reads the container at *path* through to its end, writing nothing,
    and returns a :class:`CheckResult`; as ``tarnzip test``. A damaged or
    unreadable file is told in the result, not raised. *progress(done,
    total)* hears the data read, on this thread."""
    return _check_result(_tarnzip.check(_path(path), _options(progress)))


def compress_file(source, target, codec=Codec.LZW, *, replace=False, remove_source=False, progress=None):
    """Compresses the file *source* into *target* with *codec* and returns
    the :class:`FileStats`, as ``tarnzip compress -o target source``.

    A compressed source is expanded first, so *target* holds its content.
    *target* appears whole or not at all (written beside it under a
    temporary name, on the disk, then renamed). An existing *target* is
    kept (:class:`ExistsError`, decided by the rename itself) unless
    *replace*. *remove_source* removes *source* once *target* is in place,
    if it is still the file that was read. *progress(done, total)* hears
    the bytes of data, on this thread; Ctrl-C stops the call and leaves
    nothing behind.
    """
    return _stats(_tarnzip.compress_file(_path(source), _path(target), _NUMBER[_codec(codec)],
                                         _options(progress, 1, replace, remove_source)))


def expand_file(source, target, *, threads=1, replace=False, remove_source=False, progress=None):
    """Expands *source*, whatever codec its magic names, into *target* as
    plain data (a plain source is copied), and returns the
    :class:`FileStats`. An LZW source is expanded on up to *threads*
    threads (0: one per processor). Otherwise as :func:`compress_file`."""
    return _stats(_tarnzip.expand_file(_path(source), _path(target),
                                       _options(progress, threads, replace, remove_source)))


from ._file import TarnZipFile, open  # noqa: E402
from . import history  # noqa: E402
