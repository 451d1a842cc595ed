#include "history/ParallelHistory.h"

#include "history/HistoryPlan.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/LocalTime.h"
#include "platform/WinThread.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Which of the two jobs a run of the threads serves.
enum HistoryJobKind { HISTORY_JOB_COMPRESS, HISTORY_JOB_EXPAND };

typedef HistoryJobResult (*HISTORY_JOB_PROC)(HistoryJobRecord&, CHistoryObserver*, int64_t, CHistoryTranscoder*);
typedef HistoryJobPlan (*HISTORY_PLAN_PROC)(const HistoryJobRecord&, int64_t);

// One file the first pass found, and what its transcoding gave.
struct CPlannedFile {
    TzString strSource;
    TzString strTarget;
    TranscodeArchiveVerdict nVerdict = TRANSCODE_ARCHIVE_NONE;
    TranscodeResult result;
    BOOL bCompressed = FALSE;
    HistoryOutcome nExpanded = HISTORY_FAILED;
    bool bDone = false;                    // under the work's lock
    bool bHanded = false;                  // the job's thread only
    CTranscodeControl* pControl = nullptr; // the job's

    void Run(HistoryJobKind nKind)
    {
        if (nKind == HISTORY_JOB_COMPRESS)
            bCompressed = CompressHistoryFile(strSource.c_str(), strTarget.c_str(), &nVerdict, &result, pControl);
        else
            nExpanded = ExpandHistoryFile(strSource.c_str(), strTarget.c_str(), &result, pControl);
    }
    bool Is(const WCHAR* pszSource, const WCHAR* pszTarget) const
    {
        return strSource == pszSource && strTarget == pszTarget;
    }
};

typedef std::vector<std::unique_ptr<CPlannedFile>> PlannedFiles;

// The files in order, each taken by exactly one thread, and the threads
// that take them. Whoever waits for a file or for the threads' end waits on
// the event, which every file done and every thread's end sets.
class CHistoryWork {
public:
    CHistoryWork(PlannedFiles& files, HistoryJobKind nKind) : m_files(files), m_nKind(nKind) {}
    CHistoryWork(const CHistoryWork&) = delete;
    CHistoryWork& operator=(const CHistoryWork&) = delete;
    // However the job ends: no file is taken any more, those in hand are
    // finished, and the threads are gone.
    ~CHistoryWork()
    {
        Close();
        for (;;) {
            {
                CSingleLock lock(m_lock);
                if (m_nRunning == 0)
                    break;
            }
            m_changed.Lock();
        }
        for (CWinThread* pThread : m_threads)
            AfxReleaseThreadObject(pThread);
    }

    // Fewer threads when the system gives fewer; the job's own thread then
    // transcodes the files none has taken when it reaches them.
    void Start(UINT nCount)
    {
        m_threads.reserve(nCount);
        for (UINT i = 0; i < nCount; ++i) {
            {
                CSingleLock lock(m_lock);
                ++m_nRunning;
            }
            CWinThread* pThread = TzBeginOwnedThread(WorkerProc, this);
            if (!pThread) {
                CSingleLock lock(m_lock);
                --m_nRunning;
                break;
            }
            m_threads.push_back(pThread);
        }
    }

    // File k done: by a thread that had taken it, or here when none had.
    CPlannedFile& Finish(size_t k)
    {
        CPlannedFile& file = *m_files[k];
        bool bTaken;
        {
            CSingleLock lock(m_lock);
            bTaken = m_nNext != k;
            if (!bTaken)
                ++m_nNext;
        }
        if (bTaken) {
            WaitFor(file);
            return file;
        }
        file.Run(m_nKind);
        CSingleLock lock(m_lock);
        file.bDone = true;
        return file;
    }

    // No file is taken from now on; the files in hand are finished. The
    // files before the number returned were taken.
    size_t Close()
    {
        size_t nTaken;
        {
            CSingleLock lock(m_lock);
            nTaken = m_nNext;
            m_bClosed = true;
        }
        for (size_t k = 0; k < nTaken; ++k)
            WaitFor(*m_files[k]);
        return nTaken;
    }

private:
    static UINT WorkerProc(LPVOID pParam)
    {
        static_cast<CHistoryWork*>(pParam)->Work();
        return 0;
    }

    void Work()
    {
        for (;;) {
            CPlannedFile* pFile;
            {
                CSingleLock lock(m_lock);
                if (m_bClosed || m_nNext == m_files.size()) {
                    // The owner sees the count only once this lock is
                    // released, the last touch of this object.
                    --m_nRunning;
                    m_changed.SetEvent();
                    return;
                }
                pFile = m_files[m_nNext++].get();
            }
            pFile->Run(m_nKind);
            {
                CSingleLock lock(m_lock);
                pFile->bDone = true;
            }
            m_changed.SetEvent();
        }
    }

    void WaitFor(const CPlannedFile& file)
    {
        for (;;) {
            {
                CSingleLock lock(m_lock);
                if (file.bDone)
                    return;
            }
            m_changed.Lock();
        }
    }

    PlannedFiles& m_files;
    const HistoryJobKind m_nKind;
    CCriticalSection m_lock;
    CEvent m_changed;
    size_t m_nNext = 0; // the files before it were taken
    bool m_bClosed = false;
    UINT m_nRunning = 0;
    std::vector<CWinThread*> m_threads;
};

// The second pass: hands the job each file's result as the threads worked
// it out, in the first pass's order.
class CReplayer : public CHistoryTranscoder {
public:
    CReplayer(PlannedFiles& files, CHistoryWork& work) : m_files(files), m_work(work) {}
    BOOL Compress(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeArchiveVerdict* pVerdict,
                  TranscodeResult* pResult) override
    {
        CPlannedFile* pFile = Find(pszSource, pszTarget);
        if (!pFile)
            return CompressHistoryFile(pszSource, pszTarget, pVerdict, pResult, m_pControl);
        *pVerdict = pFile->nVerdict;
        *pResult = pFile->result;
        return pFile->bCompressed;
    }
    HistoryOutcome Expand(const WCHAR* pszSource, const WCHAR* pszTarget, TranscodeResult* pResult) override
    {
        CPlannedFile* pFile = Find(pszSource, pszTarget);
        if (!pFile)
            return ExpandHistoryFile(pszSource, pszTarget, pResult, m_pControl);
        *pResult = pFile->result;
        return pFile->nExpanded;
    }

private:
    // The file's result, or null when the job is to transcode it itself.
    CPlannedFile* Find(const WCHAR* pszSource, const WCHAR* pszTarget)
    {
        if (!m_bDiverged && m_nNext < m_files.size() && m_files[m_nNext]->Is(pszSource, pszTarget)) {
            CPlannedFile& file = m_work.Finish(m_nNext++);
            file.bHanded = true;
            return &file;
        }
        // The folder is not what the first pass saw: nothing more ahead. A
        // thread may have in hand the very file asked for now: it must be
        // done with it before this thread writes the same names. A file
        // done ahead that the job still reaches is reported as it was done.
        if (!m_bDiverged) {
            m_bDiverged = true;
            m_nTaken = m_work.Close();
        }
        for (size_t k = 0; k < m_nTaken; ++k) {
            CPlannedFile& file = *m_files[k];
            if (!file.bHanded && file.Is(pszSource, pszTarget)) {
                file.bHanded = true;
                return &file;
            }
        }
        return nullptr;
    }

    PlannedFiles& m_files;
    CHistoryWork& m_work;
    size_t m_nNext = 0;
    size_t m_nTaken = 0;
    bool m_bDiverged = false;
};

// Either job with up to nJobs files transcoded at once.
HistoryJobResult RunHistoryJobParallel(HISTORY_JOB_PROC pfnJob, HISTORY_PLAN_PROC pfnPlan, HistoryJobKind nKind,
                                       HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs, int64_t nNow)
{
    // Both passes judge the files' days by the same moment.
    if (nNow == HISTORY_NOW_CLOCK)
        nNow = TzCurrentTime();
    if (nJobs <= 1)
        return pfnJob(job, pObserver, nNow, nullptr);

    // The first pass: the files the job would hand to its transcoder.
    PlannedFiles files;
    for (const HistoryPlannedFile& planned : pfnPlan(job, nNow).files)
        if (planned.bTranscodes) {
            std::unique_ptr<CPlannedFile> file(new CPlannedFile);
            file->strSource = planned.strSource;
            file->strTarget = planned.strTarget;
            file->pControl = job.pControl;
            files.push_back(std::move(file));
        }
    if (files.size() <= 1)
        return pfnJob(job, pObserver, nNow, nullptr);

    CHistoryWork work(files, nKind);
    // The job's own thread only waits for the results and reports them.
    work.Start((UINT)std::min<size_t>(nJobs, files.size()));
    CReplayer replayer(files, work);
    return pfnJob(job, pObserver, nNow, &replayer);
}

} // namespace

HistoryJobResult CompressAgedHistoryParallel(HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs,
                                             int64_t nNow)
{
    return RunHistoryJobParallel(CompressAgedHistory, PlanAgedHistory, HISTORY_JOB_COMPRESS, job, pObserver, nJobs,
                                 nNow);
}

HistoryJobResult DecompressHistoryRangeParallel(HistoryJobRecord& job, CHistoryObserver* pObserver, UINT nJobs,
                                                int64_t nNow)
{
    return RunHistoryJobParallel(DecompressHistoryRange, PlanHistoryRange, HISTORY_JOB_EXPAND, job, pObserver, nJobs,
                                 nNow);
}
