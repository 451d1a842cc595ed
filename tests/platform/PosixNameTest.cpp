// File names that are not UTF-8, which POSIX allows: every byte string maps
// to one of our texts and back, so a name that can be listed can be opened.
#include "TestSupport.h"

#include "codec/CompressionTypes.h"
#include "platform/FileSearch.h"
#include "transcode/Transcode.h"

namespace {

TEST(PosixNameTest, AnyBytesMapToATextAndBack)
{
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"caf\xe9", u"caf\xdce9"},                         // Latin-1
        {"caf\xc3\xa9", u"caf\u00e9"},                     // the same name in UTF-8
        {"\xe2\x82\xac\xff", u"\u20ac\xdcff"},             // a valid sequence, then a byte that is none
        {"\xf0\x9f\x98\x80", u"\xd83d\xde00"},             // beyond the first plane: a pair
        {"\x80x", u"\xdc80x"},                             // a stray continuation byte
        {"\xc0\xaf", u"\xdcc0\xdcaf"},                     // an overlong "/"
        {"\xe0\x80\xaf", u"\xdce0\xdc80\xdcaf"},           // another
        {"\xed\xa0\x80", u"\xdced\xdca0\xdc80"},           // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"}, // above U+10FFFF
        {"\xe2\x82.txt", u"\xdce2\xdc82.txt"},             // a cut sequence
        {"\xc3", u"\xdcc3"},                               // cut by the end
    };
    for (const auto& c : cases) {
        const TzString text = TzFromUtf8(c.bytes);
        EXPECT_EQ(std::u16string(text.begin(), text.end()), c.text) << HexOf(BytesOf(c.bytes));
        EXPECT_EQ(TzToUtf8(text), c.bytes) << HexOf(BytesOf(c.bytes));
    }
    // Every byte alone, and every pair of bytes.
    for (int a = 1; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::string bytes(1, (char)a);
            if (b)
                bytes += (char)b;
            ASSERT_EQ(TzToUtf8(TzFromUtf8(bytes)), bytes) << HexOf(BytesOf(bytes));
        }
}

TEST(PosixNameTest, ANameThatIsNotUtf8IsListedOpenedAndWritten)
{
    ScratchFolder folder;
    const Bytes data = RepetitiveText(5000);
    WriteWholeFile(folder / "caf\xe9.txt", data);
    CFileSearch search;
    ASSERT_TRUE(search.FindFirst(folder.Wide("*.txt").c_str()));
    const TzString name = search.GetFileName();
    EXPECT_EQ(TzToUtf8(name), "caf\xe9.txt");
    EXPECT_FALSE(search.FindNext());

    const TzString source = folder.Wide("") + name, packed = source + TZTEXT(".tz");
    TranscodeResult result;
    ASSERT_TRUE(TranscodeFileEx(source.c_str(), packed.c_str(), COMPRESS_LZW, &result));
    ASSERT_TRUE(FileExistsUtf8(folder / "caf\xe9.txt.tz"));
    ASSERT_TRUE(TranscodeFileEx(packed.c_str(), folder.Wide("back\xff").c_str(), COMPRESS_NONE, &result));
    EXPECT_EQ(ReadWholeFile(folder / "back\xff"), data);
}

} // namespace
