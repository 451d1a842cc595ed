#include "codec/LzwParallel.h"

#include "codec/BitCursor.h"
#include "codec/Compiler.h"
#include "codec/LzwDecoder.h"
#include "platform/CriticalSection.h"
#include "platform/WinThread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Bits of a run from a reset to the next as the encoder writes it: 32509
// strings (codes 259 to 32767 given out, one per string written), a widen
// code after each width's last code, and the reset at 15 bits. Guessing that
// every run but the last has this size lets the first pass scan all runs at
// once; each guess is then checked by the run before it.
constexpr uint64_t FullRunBits()
{
    uint64_t nBits = 0;
    UINT nWidth = LZW_MIN_BITS;
    UINT nWidenAt = 511;
    for (UINT nNext = LZW_FIRST_CODE; nNext <= LZW_MAX_CODE;) {
        nBits += nWidth;
        ++nNext;
        if (nNext > LZW_MAX_CODE) {
            nBits += nWidth;
        } else if (nNext > nWidenAt) {
            nBits += nWidth;
            ++nWidth;
            nWidenAt = nWidenAt * 2 + 1;
        }
    }
    return nBits;
}
constexpr uint64_t LZW_FULL_RUN_BITS = FullRunBits();

// The most bits a run's scan reads before it stops, valid or not: its first
// code, a string for each entry the table can take, the widen codes up to 15
// bits and one code more (the reset, or the one it stops at).
constexpr uint64_t LZW_RUN_MAX_BITS = (1 + (LZW_TABLE_SIZE - LZW_FIRST_CODE) + (LZW_MAX_BITS - LZW_MIN_BITS) + 1) *
                                      (uint64_t)LZW_MAX_BITS;
// A run's payload as read: from the byte of its first bit, all it can use.
constexpr UINT LZW_RUN_BYTES = (UINT)((7 + LZW_RUN_MAX_BITS + 7) / 8);
// The scan loads 4 bytes at a time.
constexpr UINT LZW_RUN_SLACK = 4;

// The serial loop's block, and a thread's output piece: runs of text fit in
// one piece, so the decoder copies their repeated strings from it.
constexpr UINT LZW_SERIAL_BLOCK = 1u << 20;
constexpr UINT LZW_PIECE_SIZE = 1u << 20;

struct CLzwRun {
    uint64_t nStartBit = 0; // in the payload
    uint64_t nEndBit = 0;   // after its reset code, where the next run starts
    uint64_t nOutPos = 0;   // its first byte's place in the output
    uint64_t nLength = 0;   // bytes its codes give before it stops
    bool bReset = false;    // it ends with a reset code: another run follows
};

// One run's codes from nStartBit, with the rules of CLzwDecoder::Read: it
// stops at the reset code (bReset), at the end code, and where the decoder
// would stop at a code that breaks the rules; nLength counts the bytes of
// the codes before. A code that reaches past nLimitBit (the end of the file,
// where the decoder would read made-up 1 bits) stops it too. pData holds the
// payload from bit nDataBit, with LZW_RUN_SLACK readable bytes past
// nLimitBit. pLength is a table of LZW_TABLE_SIZE string lengths whose first
// 256 entries are 1.
void ScanRun(const BYTE* pData, uint64_t nDataBit, uint64_t nLimitBit, uint64_t nStartBit, uint16_t* pLength,
             CLzwRun& run)
{
    run.nStartBit = nStartBit;
    run.nLength = 0;
    run.bReset = false;
    uint64_t nPos = nStartBit;
    auto get = [&](UINT nBits, UINT& nCode) {
        if (nPos + nBits > nLimitBit)
            return false;
        nCode = CBitCursor::BitsAt(pData, (UINT)(nPos - nDataBit), (int)nBits);
        nPos += nBits;
        return true;
    };
    UINT nCode;
    if (get(LZW_MIN_BITS, nCode) && nCode <= 255) {
        uint64_t nLength = 1;
        UINT nNext = LZW_FIRST_CODE;
        UINT nBits = LZW_MIN_BITS;
        UINT nOldLength = 1;
        while (get(nBits, nCode)) {
            if (COMPRESS_UNLIKELY(nCode - LZW_CODE_END < 3)) {
                if (nCode == LZW_CODE_RESET)
                    run.bReset = true;
                if (nCode != LZW_CODE_WIDEN || nBits >= LZW_MAX_BITS)
                    break;
                ++nBits;
                continue;
            }
            if (COMPRESS_UNLIKELY(nCode > nNext || nNext >= LZW_TABLE_SIZE))
                break;
            // The new entry is the previous string and one byte; a code equal
            // to it reads the length just stored.
            pLength[nNext++] = (uint16_t)(nOldLength + 1);
            nOldLength = pLength[nCode];
            nLength += nOldLength;
        }
        run.nLength = nLength;
    }
    run.nEndBit = nPos;
}

// A byte channel over one run's payload bytes in memory, for the decoder.
class CRunChannel : public CByteChannel {
public:
    bool Init() { return AllocBuffer(); }
    // The bits of nCount bytes at pData from bit nSkip (0 to 7) of the first.
    void Begin(const BYTE* pData, UINT nCount, UINT nSkip)
    {
        m_memory.Attach(pData, nCount);
        m_memory.Open(nullptr, CFile::modeRead, nullptr);
        m_pRaw = &m_memory;
        BeginTransfers(false, false, 0, nCount);
        if (nSkip > 0)
            InputBits((int)nSkip);
    }

private:
    CMemoryChannel m_memory;
};

class CBlockToFile : public CBlockCopy {
public:
    CBlockToFile(CFile& dest, BYTE* pBlock, CLzwParallel& owner, bool (*pfnStop)(CLzwParallel&))
        : m_dest(dest), m_pBlock(pBlock), m_owner(owner), m_pfnStop(pfnStop)
    {
    }

protected:
    bool IsStopRequested() override { return m_pfnStop(m_owner); }
    BYTE* NextBlock(UINT) override { return m_pBlock; }
    void TakeBlock(const BYTE* pData, UINT nCount) override { m_dest.Write(pData, nCount); }

private:
    CFile& m_dest;
    BYTE* m_pBlock;
    CLzwParallel& m_owner;
    bool (*m_pfnStop)(CLzwParallel&);
};

} // namespace

// What the threads of one expansion share: the next item to take, and the
// first failure, which stops them all.
struct CLzwParallelState {
    CLzwParallel& m_owner;
    CCompressedFile& m_reader;
    uint64_t m_nPayloadBits;
    std::atomic<size_t> m_nNext {0};
    std::atomic<bool> m_bAbort {false};
    std::atomic<uint64_t> m_nDone {0};
    CCriticalSection m_lock;
    int m_nStatus = COMPRESS_COPY_DONE;
    long m_lOsError = 0;
    bool m_bNoMemory = false;

    CLzwParallelState(CLzwParallel& owner, CCompressedFile& reader)
        : m_owner(owner), m_reader(reader), m_nPayloadBits((uint64_t)(reader.FileLength() - COMPRESS_HEADER_SIZE) * 8)
    {
    }

    static bool StopRequested(CLzwParallel& owner) { return owner.IsStopRequested(); }

    void Fail(int nWhy, long lError, bool bMemory = false)
    {
        CSingleLock hold(m_lock);
        if (m_nStatus == COMPRESS_COPY_DONE && !m_bNoMemory) {
            m_nStatus = nWhy;
            m_lOsError = lError;
            m_bNoMemory = bMemory;
        }
        m_bAbort = true;
    }

    // Takes the next item below nCount; false when there is none or the
    // work is to stop.
    bool Take(size_t nCount, size_t& k)
    {
        if (m_bAbort.load(std::memory_order_relaxed))
            return false;
        if (m_owner.IsStopRequested()) {
            Fail(COMPRESS_COPY_STOPPED, 0);
            return false;
        }
        k = m_nNext.fetch_add(1);
        return k < nCount;
    }

    // A run's payload from the byte of nStartBit: the bit of pData[0] and the
    // limit of what the scan may read. Bytes past the file read as 0.
    void ReadRun(uint64_t nStartBit, BYTE* pData, uint64_t& nDataBit, uint64_t& nLimitBit, UINT& nGot)
    {
        const uint64_t nByte = nStartBit >> 3;
        nGot = m_reader.ReadRawAt(COMPRESS_HEADER_SIZE + nByte, pData, LZW_RUN_BYTES);
        std::memset(pData + nGot, 0, LZW_RUN_BYTES + LZW_RUN_SLACK - nGot);
        nDataBit = nByte * 8;
        nLimitBit = std::min(m_nPayloadBits, nDataBit + (uint64_t)nGot * 8);
    }
};

namespace {

class CPhase {
public:
    explicit CPhase(CLzwParallelState& state) : m_state(state) {}
    virtual ~CPhase() = default;
    // Takes items until none is left. A read that fails, or memory that
    // runs out, stops all threads.
    void Work()
    {
        try {
            WorkItems();
        } catch (const CFileException& e) {
            m_state.Fail(COMPRESS_COPY_READ_ERROR, e.m_lOsError);
        } catch (...) {
            m_state.Fail(COMPRESS_COPY_READ_ERROR, 0, true);
        }
    }

protected:
    virtual void WorkItems() = 0;
    CLzwParallelState& m_state;
};

UINT PhaseProc(LPVOID pParam)
{
    static_cast<CPhase*>(pParam)->Work();
    return 0;
}

// The first pass: every run at its guessed place.
class CScanPhase : public CPhase {
public:
    CScanPhase(CLzwParallelState& state, std::vector<CLzwRun>& runs) : CPhase(state), m_runs(runs) {}

protected:
    void WorkItems() override
    {
        std::unique_ptr<BYTE[]> data(new BYTE[LZW_RUN_BYTES + LZW_RUN_SLACK]);
        std::unique_ptr<uint16_t[]> length(new uint16_t[LZW_TABLE_SIZE]);
        std::fill(length.get(), length.get() + 256, (uint16_t)1);
        size_t k;
        while (m_state.Take(m_runs.size(), k)) {
            uint64_t nDataBit, nLimitBit;
            UINT nGot;
            const uint64_t nStartBit = k * LZW_FULL_RUN_BITS;
            m_state.ReadRun(nStartBit, data.get(), nDataBit, nLimitBit, nGot);
            ScanRun(data.get(), nDataBit, nLimitBit, nStartBit, length.get(), m_runs[k]);
        }
    }

private:
    std::vector<CLzwRun>& m_runs;
};

// The second pass: the runs expanded into their places, in batches of
// consecutive runs whose output goes out in one write (where a single run
// does not give more): writes to one file take turns in the system, so
// fewer and larger ones keep the threads from queueing for it.
class CExpandPhase : public CPhase {
public:
    CExpandPhase(CLzwParallelState& state, const std::vector<CLzwRun>& runs, const std::vector<size_t>& batches,
                 UINT nSize, CFile& dest)
        : CPhase(state), m_runs(runs), m_batches(batches), m_nSize(nSize), m_dest(dest)
    {
    }

protected:
    void WorkItems() override
    {
        std::unique_ptr<BYTE[]> data(new BYTE[LZW_RUN_BYTES + LZW_RUN_SLACK]);
        std::unique_ptr<BYTE[]> piece(new BYTE[LZW_PIECE_SIZE]);
        CLzwDecoder decoder;
        CRunChannel channel;
        if (!decoder.Alloc() || !channel.Init())
            throw std::bad_alloc();
        size_t b;
        while (m_state.Take(m_batches.size() - 1, b)) {
            // The batch's output is contiguous: from its first run's place.
            uint64_t nWritten = m_runs[m_batches[b]].nOutPos;
            UINT nFill = 0;
            for (size_t k = m_batches[b]; k < m_batches[b + 1]; ++k) {
                const CLzwRun& run = m_runs[k];
                uint64_t nDataBit, nLimitBit;
                UINT nGot;
                m_state.ReadRun(run.nStartBit, data.get(), nDataBit, nLimitBit, nGot);
                channel.Begin(data.get(), nGot, (UINT)(run.nStartBit & 7));
                decoder.Restart();
                // The last run stops at the header's size.
                const uint64_t nWant = std::min<uint64_t>(run.nLength, m_nSize - run.nOutPos);
                for (uint64_t nPos = 0; nPos < nWant;) {
                    const UINT nAsk = (UINT)std::min<uint64_t>(LZW_PIECE_SIZE - nFill, nWant - nPos);
                    if (decoder.Read(channel, piece.get() + nFill, nAsk) != nAsk) {
                        // The first pass counted these bytes; the decoder
                        // cannot disagree unless the source changed meanwhile.
                        m_state.Fail(COMPRESS_COPY_SHORT, 0);
                        return;
                    }
                    nFill += nAsk;
                    nPos += nAsk;
                    if (nFill == LZW_PIECE_SIZE && !Flush(piece.get(), nWritten, nFill))
                        return;
                }
            }
            if (nFill > 0 && !Flush(piece.get(), nWritten, nFill))
                return;
        }
    }

private:
    bool Flush(const BYTE* pPiece, uint64_t& nWritten, UINT& nFill)
    {
        if (m_state.m_bAbort.load(std::memory_order_relaxed))
            return false;
        try {
            m_dest.WriteAt(nWritten, pPiece, nFill);
        } catch (const CFileException& e) {
            m_state.Fail(COMPRESS_COPY_WRITE_ERROR, e.m_lOsError);
            return false;
        }
        m_state.m_nDone += nFill;
        nWritten += nFill;
        nFill = 0;
        return true;
    }

    const std::vector<CLzwRun>& m_runs;
    const std::vector<size_t>& m_batches; // first run of each batch, then the end
    UINT m_nSize;
    CFile& m_dest;
};

} // namespace

int CLzwParallel::RunSerial(CCompressedFile& reader, UINT nSize, CFile& dest)
{
    std::unique_ptr<BYTE[]> block(new BYTE[LZW_SERIAL_BLOCK]);
    CBlockToFile copy(dest, block.get(), *this, &CLzwParallelState::StopRequested);
    const int nResult = copy.Run(reader, nSize, LZW_SERIAL_BLOCK);
    m_nDone = copy.m_nDone;
    m_lOsError = copy.m_lOsError;
    return nResult;
}

int CLzwParallel::Run(CCompressedFile& reader, UINT nSize, CFile& dest, UINT nThreads)
{
    m_nDone = 0;
    m_lOsError = 0;
    m_bParallel = false;
    nThreads = std::min(nThreads, LZW_PARALLEL_MAX_THREADS);
    if (nThreads <= 1 || nSize == 0 || reader.m_nCompressionType != COMPRESS_LZW ||
        reader.FileLength() <= COMPRESS_HEADER_SIZE)
        return RunSerial(reader, nSize, dest);

    CLzwParallelState state(*this, reader);
    std::vector<CLzwRun> runs;
    try {
        // All runs at once where the encoder put them, then their chain
        // checked from the first: each guess holds when the run before ends
        // with a reset exactly there. From the first that does not hold,
        // the runs are found one after the other.
        std::vector<CLzwRun> guessed((size_t)((state.m_nPayloadBits + LZW_FULL_RUN_BITS - 1) / LZW_FULL_RUN_BITS));
        CScanPhase scan(state, guessed);
        TzRunOnThreads(PhaseProc, &scan, (UINT)std::min<size_t>(nThreads, guessed.size()));
        if (state.m_bNoMemory)
            throw std::bad_alloc();
        if (state.m_nStatus != COMPRESS_COPY_DONE) {
            m_lOsError = state.m_lOsError;
            return state.m_nStatus;
        }

        std::unique_ptr<BYTE[]> data;
        std::unique_ptr<uint16_t[]> length;
        uint64_t nOut = 0;
        uint64_t nBit = 0;
        bool bGuessing = true;
        for (size_t k = 0;; ++k) {
            CLzwRun run;
            if (bGuessing && k < guessed.size() && guessed[k].nStartBit == nBit) {
                run = guessed[k];
            } else {
                bGuessing = false;
                if (IsStopRequested())
                    return COMPRESS_COPY_STOPPED;
                if (!data) {
                    data.reset(new BYTE[LZW_RUN_BYTES + LZW_RUN_SLACK]);
                    length.reset(new uint16_t[LZW_TABLE_SIZE]);
                    std::fill(length.get(), length.get() + 256, (uint16_t)1);
                }
                uint64_t nDataBit, nLimitBit;
                UINT nGot;
                state.ReadRun(nBit, data.get(), nDataBit, nLimitBit, nGot);
                ScanRun(data.get(), nDataBit, nLimitBit, nBit, length.get(), run);
            }
            run.nOutPos = nOut;
            nOut += run.nLength;
            runs.push_back(run);
            if (nOut >= nSize)
                break;
            // The stream ends, is cut or breaks the rules before the size:
            // the serial loop says how, as it always has.
            if (!run.bReset) {
                runs.clear();
                break;
            }
            nBit = run.nEndBit;
        }
    } catch (const CFileException& e) {
        m_lOsError = e.m_lOsError;
        return COMPRESS_COPY_READ_ERROR;
    }
    // The reads above moved the reader's channel, which it may need yet.
    try {
        reader.SeekRaw(COMPRESS_HEADER_SIZE);
    } catch (const CFileException& e) {
        m_lOsError = e.m_lOsError;
        return COMPRESS_COPY_READ_ERROR;
    }
    if (runs.size() < 2)
        return RunSerial(reader, nSize, dest);

    // Consecutive runs while their output fits one piece.
    std::vector<size_t> batches;
    uint64_t nBatch = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (k == 0 || nBatch + runs[k].nLength > LZW_PIECE_SIZE) {
            batches.push_back(k);
            nBatch = 0;
        }
        nBatch += runs[k].nLength;
    }
    batches.push_back(runs.size());

    m_bParallel = true;
    state.m_nNext = 0;
    CExpandPhase expand(state, runs, batches, nSize, dest);
    TzRunOnThreads(PhaseProc, &expand, (UINT)std::min<size_t>(nThreads, batches.size() - 1));
    m_nDone = state.m_nDone;
    if (state.m_bNoMemory)
        throw std::bad_alloc();
    m_lOsError = state.m_lOsError;
    return state.m_nStatus;
}
