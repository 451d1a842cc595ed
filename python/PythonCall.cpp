// CPythonCall: progress, callbacks and Ctrl-C for a library call made from
// Python.
#include "ModuleSupport.h"

namespace {

// How often the calling thread looks for signals while it waits, on the
// main thread; elsewhere it only waits for reports.
constexpr auto SIGNAL_CHECK_INTERVAL = std::chrono::milliseconds(20);
// Running out of this wait has no effect off the main thread: with nothing posted and no progress,
// the loop waits again without taking the interpreter.
constexpr auto IDLE_WAIT = std::chrono::milliseconds(500);

} // namespace

CPythonCall::CPythonCall(const py::dict& options)
{
    const py::object threading = py::module_::import("threading");
    // Python runs signal handlers on its main thread only, so a call made from another thread has
    // no use for the short polling.
    m_bMainThread = threading.attr("current_thread")().is(threading.attr("main_thread")());
    if (options.contains("progress") && !options["progress"].is_none())
        m_progress = options["progress"];
    if (options.contains("threads"))
        m_options.threads = options["threads"].cast<unsigned>();
    if (options.contains("replace"))
        m_options.replace = options["replace"].cast<bool>();
    if (options.contains("remove_source"))
        m_options.remove_source = options["remove_source"].cast<bool>();
    if (options.contains("dry_run"))
        m_options.dry_run = options["dry_run"].cast<bool>();
    // The callback holds this, so the object must outlive every library call that uses these
    // options.
    m_options.progress = [this](std::uint64_t nDone, std::uint64_t nTotal) { OnProgress(nDone, nTotal); };
}

CPythonCall::~CPythonCall() = default;

void CPythonCall::Run(const std::function<void()>& work)
{
    std::exception_ptr pFailure;
    {
        py::gil_scoped_release unlocked;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                // An exception leaving a thread's function would end the process, so it is carried
                // over and rethrown on the calling thread.
                pFailure = std::current_exception();
            }
            // Set after work has returned and under the lock, so the pass that sees it also takes
            // everything work posted.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bFinished = true;
            m_wake.notify_all();
        });
        for (;;) {
            std::deque<std::function<void()>> posted;
            bool bProgress, bFinished;
            std::uint64_t nDone, nTotal;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait_for(lock, m_bMainThread ? SIGNAL_CHECK_INTERVAL : IDLE_WAIT,
                                [&] { return m_bFinished || m_bProgress || !m_posted.empty(); });
                // Taken out under the lock but delivered without it: a Python callback may be
                // slow, and Fail locks the same mutex.
                posted.swap(m_posted);
                bProgress = m_bProgress;
                m_bProgress = false;
                nDone = m_nDone;
                nTotal = m_nTotal;
                bFinished = m_bFinished;
            }
            // On the main thread an expired wait goes in too, just to check signals: a call silent
            // for one second gets about 50 checks.
            if (!posted.empty() || bProgress || (m_bMainThread && !bFinished)) {
                py::gil_scoped_acquire locked;
                Deliver(posted, bProgress, nDone, nTotal);
            }
            // Tested after the delivery, so that the last reports still reach Python.
            if (bFinished)
                break;
        }
        worker.join();
    }
    if (m_error) {
        py::error_already_set error = std::move(*m_error);
        m_error.reset();
        throw error;
    }
    if (pFailure)
        std::rethrow_exception(pFailure);
}

void CPythonCall::Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Fail sets the flag under this lock, so nothing is queued after a failure; what was queued
    // before it is dropped by Deliver uncalled.
    if (m_bFailed)
        return;
    m_posted.push_back(std::move(fn));
    m_wake.notify_all();
}

void CPythonCall::OnProgress(std::uint64_t nDone, std::uint64_t nTotal)
{
    if (!m_progress || m_bFailed)
        return;
    // Only the latest figures matter: reports that come faster than Python
    // takes them are merged.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reports of 10, 20 and 30 out of 100 between two passes become one call with (30, 100).
    m_bProgress = true;
    m_nDone = nDone;
    m_nTotal = nTotal;
    m_wake.notify_all();
}

void CPythonCall::Deliver(std::deque<std::function<void()>>& posted, bool bProgress, std::uint64_t nDone,
                          std::uint64_t nTotal)
{
    try {
        if (m_bMainThread && PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        for (std::function<void()>& fn : posted) {
            if (m_bFailed)
                break;
            fn();
        }
        if (bProgress && !m_bFailed)
            m_progress(nDone, nTotal);
    } catch (py::error_already_set& error) {
        Fail(error);
    }
    // What was posted goes with the interpreter held.
    posted.clear();
}

void CPythonCall::Fail(py::error_already_set& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first error wins: a second Ctrl-C while the library is stopping ends here.
    if (m_bFailed)
        return;
    m_error = std::move(error);
    m_bFailed = true;
    // This is only a request; Run keeps waiting until work has returned.
    m_options.stop.request_stop();
}
