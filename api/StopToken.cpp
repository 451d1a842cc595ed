/*
 * A shared_ptr to one atomic flag carries a stop request to running reads and writes, which poll
 * it and call ThrowStopped.
 */
#include "api/ApiSupport.h"

namespace tarnzip {

StopToken::StopToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

void StopToken::request_stop() noexcept
{
    m_flag->store(true);
}

bool StopToken::stop_requested() const noexcept
{
    return m_flag->load(std::memory_order_relaxed);
}

namespace detail {

void ThrowStopped()
{
    throw Error(ErrorKind::stopped, "Stopped: nothing was left behind");
}

} // namespace detail
} // namespace tarnzip
