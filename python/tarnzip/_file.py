"""TarnZipFile and open: a container read or written as a stream."""

import errno as _errno
import io as _io
import os as _os

from . import _tarnzip

_MODE_READ = 1
_MODE_WRITE = 2
_SKIP_PIECE = 1 << 20


class _RawReader(_io.RawIOBase):
    """The data of a container, read through the library's reader; seeking
    back starts the reader again at the beginning, as a stream of a
    compressed format must."""

    def __init__(self, start):
        self._start = start
        self._reader = start()
        self._pos = 0
        self._size = -1

    def readable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, buffer):
        done = self._reader.readinto(buffer)
        if done == 0 and memoryview(buffer).nbytes > 0:
            self._size = self._pos
        self._pos += done
        return done

    def readall(self):
        # In pieces of the library's block, not of io's small default.
        pieces = []
        while True:
            piece = bytearray(_SKIP_PIECE)
            done = self.readinto(piece)
            if not done:
                return b"".join(pieces)
            del piece[done:]
            pieces.append(piece)

    def tell(self):
        return self._pos

    def seek(self, offset, whence=_io.SEEK_SET):
        if whence == _io.SEEK_SET:
            target = offset
        elif whence == _io.SEEK_CUR:
            target = self._pos + offset
        elif whence == _io.SEEK_END:
            if self._size < 0:
                while self.readinto(bytearray(_SKIP_PIECE)):
                    pass
            target = self._size + offset
        else:
            raise ValueError(f"invalid whence ({whence}, should be 0, 1 or 2)")
        if target < self._pos:
            self._reader.close()
            self._reader = self._start()
            self._pos = 0
        scratch = None
        while self._pos < target:
            if scratch is None:
                scratch = bytearray(min(_SKIP_PIECE, target - self._pos))
            piece = memoryview(scratch)[: min(len(scratch), target - self._pos)]
            if not self.readinto(piece):
                break
        return self._pos

    def close(self):
        if not self.closed:
            self._reader.close()
        super().close()


def _is_path(value):
    return isinstance(value, (str, bytes)) or hasattr(value, "__fspath__")


class TarnZipFile(_io.BufferedIOBase):
    """A TarnZip container read or written as a stream of its data, in the
    manner of :class:`lzma.LZMAFile`.

    *filename* is a path (``str``, ``bytes`` or ``os.PathLike``) or a file
    object opened in binary mode. *mode* is ``"r"`` to read (the codec comes
    from the magic; plain data is refused unless ``allow_plain=True``),
    ``"w"`` to write a new container with *codec*, replacing the file, or
    ``"x"`` to write one that must not exist yet (``FileExistsError`` at
    open, and at close if the name was taken meanwhile); ``"b"`` may follow.

    Reading streams in bounded memory, whatever the data's size; seeking is
    supported when reading (backwards by reading again from the start).
    Writing to a path goes to a temporary file beside it, which becomes the
    file, whole and on the disk, at :meth:`close`; a write that fails, or an
    exception inside a ``with`` block, leaves nothing behind.
    """

    def __init__(self, filename, mode="r", *, codec="lzw", allow_plain=False):
        from . import _codec, _NUMBER

        # The mode is set last: an object whose opening failed is closed.
        self._mode = 0
        self._fp = None
        self._buffer = None
        self._writer = None
        self._pos = 0
        if mode in ("r", "rb"):
            opening = _MODE_READ
        elif mode in ("w", "wb", "x", "xb"):
            opening = _MODE_WRITE
        else:
            raise ValueError(f"invalid mode: {mode!r}")
        exclusive = mode.startswith("x")
        if _is_path(filename):
            self._name = _os.fspath(filename)
            target = _os.fsencode(self._name)
        elif hasattr(filename, "read" if opening == _MODE_READ else "write"):
            self._fp = filename
            self._name = getattr(filename, "name", None)
            target = filename
        else:
            raise TypeError("filename must be a str, bytes or os.PathLike object, or a file object")
        self._mode_text = {"r": "rb", "w": "wb", "x": "xb"}[mode[0]]

        if opening == _MODE_READ:
            # No reference back to self: the file is freed, and its source
            # closed, as soon as it is dropped.
            fp = self._fp
            if fp is not None:
                start_offset = fp.tell() if fp.seekable() else None
                started = []

                def start():
                    if started:
                        if start_offset is None:
                            raise _io.UnsupportedOperation("cannot seek back in a stream that does not seek")
                        fp.seek(start_offset)
                    started.append(True)
                    return _tarnzip.Reader(target, allow_plain)

            else:

                def start():
                    return _tarnzip.Reader(target, allow_plain)

            self._buffer = _io.BufferedReader(_RawReader(start))
        else:
            codec_number = _NUMBER[_codec(codec)]
            if exclusive and self._fp is None and _os.path.lexists(target):
                # Said at once, as open(name, "x") says it; the rename at
                # close decides again, should the name be taken meanwhile.
                from ._errors import ExistsError

                raise ExistsError(f"Couldn't create file! {_os.fsdecode(target)}: {_os.strerror(_errno.EEXIST)}",
                                  _errno.EEXIST, _os.fsdecode(target), "exists")
            self._writer = _tarnzip.Writer(target, codec_number, exclusive)
        self._mode = opening

    # The file's state.

    @property
    def name(self):
        """The path given, or the name of the file object given."""
        self._check_not_closed()
        return self._name

    @property
    def mode(self):
        """``"rb"``, ``"wb"`` or ``"xb"``."""
        return self._mode_text

    @property
    def closed(self):
        """True once the file is closed."""
        return self._mode == 0

    def fileno(self):
        """The descriptor of the file object given; a path opened here has
        none to give (its data comes through the library, or goes to a
        temporary file until close), and raises io.UnsupportedOperation."""
        self._check_not_closed()
        if self._fp is None:
            raise _io.UnsupportedOperation("fileno: the file was opened by the library, by its path")
        return self._fp.fileno()

    def readable(self):
        """True when open for reading."""
        self._check_not_closed()
        return self._mode == _MODE_READ

    def writable(self):
        """True when open for writing."""
        self._check_not_closed()
        return self._mode == _MODE_WRITE

    def seekable(self):
        """True when open for reading: seeking is in the data."""
        self._check_not_closed()
        return self._mode == _MODE_READ

    def close(self):
        """Ends reading, or completes the container: on a path, the file
        appears whole under its name (and is on the disk) when this
        returns."""
        if self._mode == 0:
            return
        try:
            if self._mode == _MODE_READ:
                self._buffer.close()
                self._buffer = None
            else:
                writer, self._writer = self._writer, None
                writer.close()
        finally:
            self._mode = 0
            self._fp = None

    def _abort(self):
        """Drops what was written: nothing is left of the destination."""
        if self._mode == _MODE_WRITE:
            writer, self._writer = self._writer, None
            self._mode = 0
            self._fp = None
            if writer is not None:
                writer.abort()

    def __exit__(self, kind, value, traceback):
        if kind is not None and self._mode == _MODE_WRITE:
            self._abort()
        else:
            self.close()
        return False

    def __del__(self):
        # A writer never closed is abandoned, not completed: a destination
        # only ever appears from an explicit close.
        if getattr(self, "_mode", 0) == _MODE_WRITE:
            self._abort()

    def _check_not_closed(self):
        if self._mode == 0:
            raise ValueError("I/O operation on closed file")

    def _check_reading(self):
        self._check_not_closed()
        if self._mode != _MODE_READ:
            raise _io.UnsupportedOperation("File not open for reading")

    def _check_writing(self):
        self._check_not_closed()
        if self._mode != _MODE_WRITE:
            raise _io.UnsupportedOperation("File not open for writing")

    # Reading.

    def read(self, size=-1):
        """Up to *size* bytes of data (all the rest when negative); b"" at
        the end."""
        self._check_reading()
        return self._buffer.read(size)

    def read1(self, size=-1):
        """Up to *size* bytes, with at most one read from the library."""
        self._check_reading()
        if size < 0:
            size = _io.DEFAULT_BUFFER_SIZE
        return self._buffer.read1(size)

    def readinto(self, buffer):
        """Reads into *buffer*; the number of bytes read."""
        self._check_reading()
        return self._buffer.readinto(buffer)

    def readinto1(self, buffer):
        """Reads into *buffer* with at most one read from the library."""
        self._check_reading()
        return self._buffer.readinto1(buffer)

    def readline(self, size=-1):
        """The data up to and including the next b"\\n"."""
        self._check_reading()
        return self._buffer.readline(size)

    def peek(self, size=0):
        """Data ahead, without moving; at least one byte unless at the end."""
        self._check_reading()
        return self._buffer.peek(size)

    def seek(self, offset, whence=_io.SEEK_SET):
        """Moves in the data (not in the container); returns the new
        position. Seeking back reads the data again from its start."""
        self._check_reading()
        return self._buffer.seek(offset, whence)

    def tell(self):
        """The position in the data."""
        self._check_not_closed()
        if self._mode == _MODE_READ:
            return self._buffer.tell()
        return self._pos

    # Writing.

    def write(self, data):
        """Compresses *data* (any C-contiguous buffer); returns its length
        in bytes."""
        self._check_writing()
        with memoryview(data) as view:
            size = view.nbytes
        try:
            self._writer.write(data)
        except BaseException:
            self._abort()
            raise
        self._pos += size
        return size

    def flush(self):
        """Nothing to do: the container's header holds the sizes, so the
        data becomes a file only at close."""
        self._check_not_closed()


def open(filename, mode="rb", codec="lzw", *, allow_plain=False, encoding=None, errors=None, newline=None):
    """Opens a TarnZip container, as :func:`lzma.open` opens an xz file.

    *mode* is ``"r"``, ``"rb"``, ``"w"``, ``"wb"``, ``"x"`` or ``"xb"`` for
    a :class:`TarnZipFile`, or the same with ``"t"`` for text through
    :class:`io.TextIOWrapper` with *encoding*, *errors* and *newline*.
    """
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"invalid mode: {mode!r}")
    else:
        if encoding is not None:
            raise ValueError("Argument 'encoding' not supported in binary mode")
        if errors is not None:
            raise ValueError("Argument 'errors' not supported in binary mode")
        if newline is not None:
            raise ValueError("Argument 'newline' not supported in binary mode")
    binary = TarnZipFile(filename, mode.replace("t", ""), codec=codec, allow_plain=allow_plain)
    if "t" in mode:
        encoding = _io.text_encoding(encoding)
        return _io.TextIOWrapper(binary, encoding, errors, newline)
    return binary

