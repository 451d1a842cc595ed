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


def compress_file(source, target, codec=Codec.LZW):
    """Compresses the file *source* into *target* with *codec* and returns
    the :class:`FileStats`.

    A compressed source is expanded first, so *target* holds its content.
    *target* appears whole or not at all, and an existing one is replaced.
    """
    return _stats(_tarnzip.compress_file(_path(source), _path(target), _NUMBER[_codec(codec)]))


def expand_file(source, target, *, threads=1):
    """Expands *source*, whatever codec its magic names, into *target* as
    plain data (a plain source is copied), and returns the
    :class:`FileStats`. An LZW source is expanded on up to *threads*
    threads (0: one per processor)."""
    if not isinstance(threads, int) or isinstance(threads, bool):
        raise TypeError(f"threads must be an int, not {type(threads).__name__}")
    if threads < 0:
        raise ValueError(f"threads must be 0 or more, not {threads}")
    return _stats(_tarnzip.expand_file(_path(source), _path(target), threads))
