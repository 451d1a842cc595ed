// Every file operation of a transcoding failing in turn: the destination
// appears whole or not at all, an old destination survives, the source is
// never touched, and every failure is reported.
#include "TestSupport.h"

#include "codec/CompressionTypes.h"
#include "codec/ContainerCheck.h"
#include "platform/FaultInjection.h"
#include "transcode/Transcode.h"

#include <cerrno>

namespace {

TEST(TranscodeFaultTest, EveryFailingOperationLeavesOldOrCompleteDestination)
{
    ScratchFolder folder;
    Bytes data = RepetitiveText(1100000); // more than one transfer block
    WriteWholeFile(folder / "src", data);
    Bytes old = BytesOf("previous destination");
    struct Direction {
        const char* name;
        std::string src;
        int nType;
    } directions[] = {{"compress", "src", COMPRESS_LZW}, {"expand", "src.lzw", COMPRESS_NONE}};
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("src.lzw").c_str(), COMPRESS_LZW, nullptr));
    const Bytes packed = ReadWholeFile(folder / "src.lzw");

    for (const Direction& d : directions) {
        const Bytes expected = d.nType == COMPRESS_LZW ? packed : data;
        const Bytes source = ReadWholeFile(folder / d.src);
        // Count the operations of a clean run, then fail each in turn.
        WriteWholeFile(folder / "dst", old);
        TzArmFault(TZ_FAULT_ALL, 0, EIO);
        ASSERT_TRUE(TranscodeFileEx(folder.Wide(d.src).c_str(), folder.Wide("dst").c_str(), d.nType, nullptr));
        long nOps = TzFaultCount();
        TzDisarmFault();
        ASSERT_GT(nOps, 5) << d.name;
        for (long n = 1; n <= nOps; ++n) {
            {
                long lError = n % 2 ? EIO : ENOSPC;
                WriteWholeFile(folder / "dst", old);
                TranscodeResult result;
                TzArmFault(TZ_FAULT_ALL, n, lError);
                BOOL bOk = TranscodeFileEx(folder.Wide(d.src).c_str(), folder.Wide("dst").c_str(), d.nType, &result);
                EXPECT_EQ(TzFaultsFired(), 1) << d.name << " op " << n << " did not fail";
                TzDisarmFault();
                Bytes dst = ReadWholeFile(folder / "dst");
                if (bOk) {
                    // Only a failure past the point of no return, such as
                    // removing a partial file, may leave success standing.
                    EXPECT_EQ(dst, expected) << d.name << " op " << n;
                } else {
                    EXPECT_NE(result.nFailure, TRANSCODE_OK) << d.name << " op " << n;
                    EXPECT_TRUE(dst == old || dst == expected) << d.name << " op " << n << ": " << HexOf(dst);
                }
                EXPECT_EQ(ReadWholeFile(folder / d.src), source) << d.name << " op " << n;
            }
        }
    }
}

TEST(TranscodeFaultTest, EveryFailingWriteIsAWriteFailureWithItsReason)
{
    // The header written when the destination is created, the payload,
    // the header's counters and the flush: a full disk at any of them.
    ScratchFolder folder;
    WriteWholeFile(folder / "src", RepetitiveText(100000));
    for (int nType : {COMPRESS_LZW, COMPRESS_LZSS, COMPRESS_HUFFMAN, COMPRESS_NONE}) {
        TzArmFault(TZ_FAULT_WRITE | TZ_FAULT_FLUSH, 0, ENOSPC);
        ASSERT_TRUE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("dst").c_str(), nType, nullptr));
        const long nOps = TzFaultCount();
        TzDisarmFault();
        ASSERT_GE(nOps, 2) << nType;
        for (long n = 1; n <= nOps; ++n) {
            TranscodeResult result;
            TzArmFault(TZ_FAULT_WRITE | TZ_FAULT_FLUSH, n, ENOSPC);
            EXPECT_FALSE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("out").c_str(), nType, &result));
            EXPECT_EQ(TzFaultsFired(), 1) << nType << " op " << n << " did not fail";
            TzDisarmFault();
            EXPECT_EQ(TzToUtf8(TranscodeMessage(result.nFailure)), "Couldn't write file!") << nType << " op " << n;
            EXPECT_EQ(result.lOsError, ENOSPC) << nType << " op " << n;
            EXPECT_FALSE(FileExistsUtf8(folder / "out")) << nType << " op " << n;
        }
    }
}

TEST(TranscodeFaultTest, AnUnreadableMagicNeverTurnsAContainerIntoGarbage)
{
    ScratchFolder folder;
    Bytes data = RepetitiveText(5000);
    WriteWholeFile(folder / "src", data);
    for (int nCodec : {COMPRESS_LZW, COMPRESS_LZSS, COMPRESS_HUFFMAN}) {
        ASSERT_TRUE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("packed").c_str(), nCodec, nullptr));
        // Reads 1 and 2 take the magic for the class and for the object's type.
        for (long n : {1L, 2L}) {
            TzArmFault(TZ_FAULT_READ, n, EIO);
            TranscodeResult result;
            BOOL bOk = TranscodeFileEx(folder.Wide("packed").c_str(), folder.Wide("out").c_str(), COMPRESS_NONE,
                                       &result);
            EXPECT_EQ(TzFaultsFired(), 1) << "codec " << nCodec << ", read " << n << " did not fail";
            TzDisarmFault();
            EXPECT_FALSE(bOk) << "codec " << nCodec << ", read " << n;
            EXPECT_EQ(result.nFailure, TRANSCODE_READ) << "codec " << nCodec << ", read " << n;
            EXPECT_FALSE(FileExistsUtf8(folder / "out")) << "codec " << nCodec << ", read " << n;
        }
    }
}

// The kind, the length, the magic and the data of a source come through one
// handle, and a check reads through it to the end code: each call opens
// the source once (and a transcoding its temporary file once).
TEST(TranscodeOpenTest, ASourceIsOpenedOnce)
{
    ScratchFolder folder;
    WriteWholeFile(folder / "src", RepetitiveText(300000));
    ASSERT_TRUE(TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("src.lzw").c_str(), COMPRESS_LZW, nullptr));
    struct Case {
        const char* name;
        std::function<bool()> call;
        long nOpens;
    } cases[] = {
        {"compress",
         [&] { return TranscodeFileEx(folder.Wide("src").c_str(), folder.Wide("a").c_str(), COMPRESS_LZW, nullptr); },
         2},
        {"expand",
         [&] {
             return TranscodeFileEx(folder.Wide("src.lzw").c_str(), folder.Wide("b").c_str(), COMPRESS_NONE, nullptr);
         },
         2},
        {"expand on threads",
         [&] {
             return TranscodeFileEx(folder.Wide("src.lzw").c_str(), folder.Wide("c").c_str(), COMPRESS_NONE, nullptr,
                                    4);
         },
         2},
        {"check",
         [&] {
             CContainerCheck check;
             return check.Run(folder.Wide("src.lzw").c_str()) == CONTAINER_WHOLE;
         },
         1},
    };
    for (const Case& c : cases) {
        TzArmFault(TZ_FAULT_OPEN, 0, 0);
        const bool bOk = c.call();
        const long nOpens = TzFaultCount();
        TzDisarmFault();
        EXPECT_TRUE(bOk) << c.name;
        EXPECT_EQ(nOpens, c.nOpens) << c.name;
    }
}

} // namespace
