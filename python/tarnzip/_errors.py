"""The exceptions of tarnzip, and their making from the library's errors."""

import errno as _errno
import os as _os

__all__ = [
    "Error",
    "NotFoundError",
    "PermissionDeniedError",
    "ExistsError",
    "IsDirectoryError",
    "NotDirectoryError",
    "NoSpaceError",
    "BadContainerError",
]


class Error(OSError):
    """A failure of the library: an :class:`OSError` with ``errno``,
    ``strerror`` and ``filename``.

    ``str()`` gives the library's sentence for a user, for instance
    ``"Couldn't open file! /data/a.hsz: No such file or directory"``;
    ``kind`` names what failed: ``"open_source"``, ``"open_target"``,
    ``"read"``, ``"write"``, ``"exists"`` (the destination is there),
    ``"stopped"``, ``"changed"`` (the source changed while it was read, and
    was kept), ``"remove"`` (done, but the source could not be removed) or
    ``"not_container"``.
    """

    def __init__(self, message, errno=None, filename=None, kind="read"):
        strerror = _os.strerror(errno) if errno else message
        super().__init__(errno, strerror, filename)
        self.message = message
        self.kind = kind

    def __str__(self):
        return self.message

    def __reduce__(self):
        return (_rebuild, (type(self), self.message, self.errno, self.filename, self.kind))


def _rebuild(cls, message, errno, filename, kind):
    return cls(message, errno, filename, kind)


class NotFoundError(Error, FileNotFoundError):
    """The file or folder named is not there."""


class PermissionDeniedError(Error, PermissionError):
    """The system refused access to the file or folder."""


class ExistsError(Error, FileExistsError):
    """The destination exists and is not to be replaced."""


class IsDirectoryError(Error, IsADirectoryError):
    """A folder was named where a file was wanted."""


class NotDirectoryError(Error, NotADirectoryError):
    """A part of the path named is a file, not a folder."""


class NoSpaceError(Error):
    """The disk (or the quota) is full."""


class BadContainerError(Error):
    """The data is no container, or a damaged one; the message says why."""


_BY_ERRNO = {
    _errno.ENOENT: NotFoundError,
    _errno.ENOTDIR: NotDirectoryError,
    _errno.EACCES: PermissionDeniedError,
    _errno.EPERM: PermissionDeniedError,
    _errno.EROFS: PermissionDeniedError,
    _errno.EEXIST: ExistsError,
    _errno.EISDIR: IsDirectoryError,
    _errno.ENOSPC: NoSpaceError,
    _errno.EDQUOT: NoSpaceError,
}


def _text(raw):
    return raw.decode("utf-8", "backslashreplace") if isinstance(raw, bytes) else raw


def from_library(kind, message, path, os_error):
    """The exception for a library error: its kind, its message and path
    (UTF-8 bytes) and the system's error number (0: no system cause)."""
    message = _text(message)
    filename = _os.fsdecode(path) if path else None
    if kind == "invalid_argument":
        return ValueError(message)
    if kind == "no_memory" and not os_error:
        if "out of memory" in message.lower():
            return MemoryError(message)
        # Data beyond the format's 32-bit sizes.
        return ValueError(message)
    if kind == "exists":
        return ExistsError(message, os_error or _errno.EEXIST, filename, kind)
    if os_error:
        cls = _BY_ERRNO.get(os_error, Error)
        return cls(message, os_error, filename, kind)
    if kind in ("read", "not_container"):
        return BadContainerError(message, None, filename, kind)
    return Error(message, None, filename, kind)
