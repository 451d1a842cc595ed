// Keeps the label "threads" complete: a test that CTest runs without it
// (with TARNZIP_NO_THREADS set: not in THREAD_TESTS in its folder's
// CMakeLists.txt) and that starts a thread makes its program fail, so that
// it cannot slip past the tsan preset. A program run by hand checks
// nothing. Linked into every test program of the Linux build without
// sanitizers, whose own pthread_create this would displace.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<long> g_nThreadsStarted {0};

typedef int (*PTHREAD_CREATE)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

class CThreadLabelCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { m_nBefore = g_nThreadsStarted.load(); }

    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (g_nThreadsStarted.load() == m_nBefore || !std::getenv("TARNZIP_NO_THREADS"))
            return;
        std::fprintf(stderr,
                     "%s.%s starts a thread but does not carry the label threads: add its suite to THREAD_TESTS "
                     "in its folder's CMakeLists.txt\n",
                     info.test_suite_name(), info.name());
        m_bUnlabelled = true;
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (m_bUnlabelled)
            _exit(1);
    }

    long m_nBefore = 0;
    bool m_bUnlabelled = false;
};

const bool g_bInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CThreadLabelCheck);
    return true;
}();

} // namespace

extern "C" int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttr, void* (*pfnStart)(void*), void* pArg)
{
    static const PTHREAD_CREATE pfnNext = reinterpret_cast<PTHREAD_CREATE>(dlsym(RTLD_NEXT, "pthread_create"));
    ++g_nThreadsStarted;
    return pfnNext(pThread, pAttr, pfnStart, pArg);
}
