"""compress and decompress: the tool's bytes, any buffer, refusals."""
import array
import gzip

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tarnzip
from conftest import CODECS, noise, text, tool_compress

SAMPLES = {
    "empty": b"",
    "one byte": b"q",
    "text 300 kB": text(300_000),
    "noise 70 kB": noise(70_000),
    "runs 1.2 MB": b"\0" * 600_000 + b"\xff" * 600_000,
}


@pytest.mark.parametrize("codec", CODECS, ids=str)
@pytest.mark.parametrize("name", SAMPLES)
def test_compress_gives_the_tools_bytes(folder, codec, name):
    data = SAMPLES[name]
    (folder / "plain").write_bytes(data)
    container = tarnzip.compress(data, codec=codec)
    assert container == tool_compress(folder / "plain", codec)
    assert tarnzip.decompress(container) == data


@settings(max_examples=60, deadline=None)
@given(data=st.binary(max_size=20_000), codec=st.sampled_from(CODECS))
def test_round_trip_of_any_data(data, codec):
    assert tarnzip.decompress(tarnzip.compress(data, codec)) == data


@settings(max_examples=30, deadline=None)
@given(data=st.lists(st.sampled_from([b"ab", b"abc", b"\0" * 40, b"xyz" * 7]), max_size=3000).map(b"".join),
       codec=st.sampled_from(CODECS))
def test_round_trip_of_repetitive_data(data, codec):
    # Long runs of few symbols: LZSS matches over the window's end, LZW
    # codes past the dictionary's fill, Huffman counts that halve.
    assert tarnzip.decompress(tarnzip.compress(data, codec)) == data


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, lambda b: array.array("B", b),
                                  lambda b: memoryview(b"xx" + b)[2:]],
                         ids=["bytes", "bytearray", "memoryview", "array", "slice"])
def test_any_contiguous_buffer_is_taken(wrap):
    data = text(5000)
    container = tarnzip.compress(wrap(data))
    assert container == tarnzip.compress(data)
    assert tarnzip.decompress(wrap(container)) == data


def test_a_wide_buffer_is_its_bytes():
    words = array.array("I", range(1000))
    assert tarnzip.decompress(tarnzip.compress(words)) == words.tobytes()


@pytest.mark.parametrize("bad", ["text", 12, None, memoryview(b"abcdef")[::2]],
                         ids=["str", "int", "None", "strided"])
def test_what_gzip_refuses_is_refused_alike(bad):
    with pytest.raises(Exception) as ours:
        tarnzip.compress(bad)
    with pytest.raises(Exception) as theirs:
        gzip.compress(bad)
    assert type(ours.value) is type(theirs.value)
    with pytest.raises(type(theirs.value)):
        tarnzip.decompress(bad)


def test_codecs_by_member_or_name():
    data = text(2000)
    assert tarnzip.compress(data, "lzss") == tarnzip.compress(data, tarnzip.Codec.LZSS)
    assert tarnzip.compress(data, "HUFFMAN") == tarnzip.compress(data, tarnzip.Codec.HUFFMAN)
    assert tarnzip.compress(data, "none") == data
    with pytest.raises(ValueError, match="unknown codec 'zip'"):
        tarnzip.compress(data, "zip")
    with pytest.raises(TypeError):
        tarnzip.compress(data, 2)


def test_compress_takes_a_container_as_data():
    inner = tarnzip.compress(text(3000))
    assert tarnzip.decompress(tarnzip.compress(inner)) == inner


def test_plain_data_is_refused_unless_allowed():
    for plain in (b"", b"no magic here", b"**++LZ", b"**++LZWx12345678"):
        with pytest.raises(tarnzip.BadContainerError, match="Not a TarnZip container"):
            tarnzip.decompress(plain)
        assert tarnzip.decompress(plain, allow_plain=True) == plain


def damaged_cases():
    whole = tarnzip.compress(text(100_000))
    claims_more = bytearray(whole)
    claims_more[8] += 1
    unpatched = bytearray(whole)
    unpatched[8:16] = bytes(8)
    return {
        "cut in the header": (whole[:12], "header is cut short"),
        "cut in the payload": (whole[: len(whole) // 2], "ends"),
        "header claims more": (bytes(claims_more), "ends"),
        "header never patched": (bytes(unpatched), "never completed"),
    }


@pytest.mark.parametrize("name", damaged_cases())
def test_damaged_data_names_the_reason(name):
    data, reason = damaged_cases()[name]
    with pytest.raises(tarnzip.BadContainerError, match=reason) as caught:
        tarnzip.decompress(data)
    assert isinstance(caught.value, OSError)
    assert caught.value.filename is None

