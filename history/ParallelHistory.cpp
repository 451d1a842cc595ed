#include "history/ParallelHistory.h"

#include "history/HistoryPlan.h"
#include "platform/CriticalSection.h"
#include "platform/LocalTime.h"
#include "platform/System.h"
#include "platform/WinThread.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

struct CPlannedFile {
    TzString strSource;
    TzString strTarget;
    TranscodeArchiveVerdict nVerdict = TRANSCODE_ARCHIVE_UNUSABLE;
    TranscodeResult result;
    BOOL bOk = FALSE;
    std::atomic<bool> bDone {false};

    void Run()
    {
        bOk = CompressHistoryFile(strSource.c_str(), strTarget.c_str(), &nVerdict, &result);
        bDone.store(true, std::memory_order_release);
    }
    void Wait() const
    {
        while (!bDone.load(std::memory_order_acquire))
            TzSleep(1);
    }
};

typedef std::vector<std::unique_ptr<CPlannedFile>> PlannedFiles;

// The files in order; each is taken by exactly one thread.
class CWorkQueue {
public:
    explicit CWorkQueue(PlannedFiles& files) : m_files(files) {}

    CPlannedFile* Take()
    {
        CSingleLock lock(m_lock);
        return m_nNext < m_files.size() ? m_files[m_nNext++].get() : nullptr;
    }
    // Takes file k if no thread has taken it yet.
    bool TakeIf(size_t k)
    {
        CSingleLock lock(m_lock);
        if (m_nNext != k)
            return false;
        ++m_nNext;
        return true;
    }
    // No file is taken from now on; the files before the number returned
    // were taken.
    size_t Close()
    {
        CSingleLock lock(m_lock);
        const size_t nTaken = m_nNext;
        m_nNext = m_files.size();
        return nTaken;
    }

private:
    PlannedFiles& m_files;
    CCriticalSection m_lock;
    size_t m_nNext = 0;
};

UINT WorkerProc(LPVOID pParam)
{
    CWorkQueue& queue = *static_cast<CWorkQueue*>(pParam);
    while (CPlannedFile* pFile = queue.Take())
        pFile->Run();
    return 0;
}

// The second pass: hands the job each file's result, waiting for it when a
// worker has it in hand, doing it here when no worker has taken it yet.
class CReplayer : public CHistoryTranscoder {
public:
    CReplayer(PlannedFiles& files, CWorkQueue& queue) : m_files(files), m_queue(queue) {}
    BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                  TranscodeResult* pResult) override
    {
        if (!m_bDiverged && m_nNext < m_files.size()) {
            CPlannedFile& file = *m_files[m_nNext];
            if (file.strSource == pszSource && file.strTarget == pszTarget) {
                if (m_queue.TakeIf(m_nNext))
                    file.Run();
                ++m_nNext;
                file.Wait();
                *pVerdict = file.nVerdict;
                *pResult = file.result;
                return file.bOk;
            }
        }
        // The folder is not what the first pass saw: nothing more ahead.
        // A worker may have in hand the very file asked for now: it must
        // be done with it before this thread writes the same names.
        if (!m_bDiverged) {
            m_bDiverged = true;
            const size_t nTaken = m_queue.Close();
            for (size_t k = m_nNext; k < nTaken; ++k)
                m_files[k]->Wait();
        }
        return CompressHistoryFile(pszSource, pszTarget, pVerdict, pResult);
    }

private:
    PlannedFiles& m_files;
    CWorkQueue& m_queue;
    size_t m_nNext = 0;
    bool m_bDiverged = false;
};

// The workers, ended and disposed of however the job ends.
class CWorkers {
public:
    explicit CWorkers(CWorkQueue& queue) : m_queue(queue) {}
    ~CWorkers()
    {
        m_queue.Close();
        for (CWinThread* pThread : m_threads) {
            while (!pThread->HasEnded())
                TzSleep(1);
            AfxReleaseThreadObject(pThread);
        }
    }
    // Fewer threads when the system gives fewer; the job's own thread
    // takes up the slack.
    void Start(UINT nCount)
    {
        for (UINT i = 0; i < nCount; ++i) {
            CWinThread* pThread = AfxBeginThread(WorkerProc, &m_queue, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
            if (!pThread)
                break;
            pThread->m_bAutoDelete = FALSE;
            m_threads.push_back(pThread);
            pThread->ResumeThread();
        }
    }

private:
    CWorkQueue& m_queue;
    std::vector<CWinThread*> m_threads;
};

} // namespace

HistoryJobResult CompressAgedHistoryParallel(HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs,
                                             int64_t nNow)
{
    // Both passes judge the files' ages by the same moment.
    if (nNow == HISTORY_NOW_CLOCK)
        nNow = TzCurrentTime();
    if (nJobs <= 1)
        return CompressAgedHistory(job, pObserver, nNow);

    // The first pass: the files the job would hand to its transcoder.
    PlannedFiles files;
    for (const HistoryPlannedFile& planned : PlanAgedHistory(job, nNow).files)
        if (planned.bTranscodes) {
            std::unique_ptr<CPlannedFile> file(new CPlannedFile);
            file->strSource = planned.strSource;
            file->strTarget = planned.strTarget;
            files.push_back(std::move(file));
        }
    if (files.size() <= 1)
        return CompressAgedHistory(job, pObserver, nNow);

    CWorkQueue queue(files);
    CWorkers workers(queue);
    // The job's own thread is one of the nJobs.
    workers.Start((UINT)std::min<size_t>(nJobs - 1, files.size() - 1));
    CReplayer replayer(files, queue);
    return CompressAgedHistory(job, pObserver, nNow, &replayer);
}
