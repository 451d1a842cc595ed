/*
 * Draws a progress line on stderr by returning to the start of the line and writing over it. Start
 * sets the label, total and clock; Update and UpdateFiles turn counts into text and hand it to
 * Draw, which decides whether it is time to show it. Draw remembers the widest line so far, and
 * both overwriting and Finish rely on that width to leave no old characters behind. Finish has to
 * run before other output goes to the terminal, or that output lands on the progress line.
 */
#include "cli/ProgressLine.h"

#include "cli/ToolOutput.h"
#include "platform/PendingFile.h"
#include "platform/StdStream.h"

#include <algorithm>
#include <cstdio>

namespace {

// The work has to take this long before the line appears on its own.
constexpr double PROGRESS_DELAY_SECONDS = 1.0;
constexpr double PROGRESS_REDRAW_SECONDS = 0.1;
// A rate over less time than this says more about the clock than the work.
constexpr double PROGRESS_RATE_SECONDS = 0.5;

} // namespace

// The unit is chosen by powers of 1000, not 1024: 999 gives "999 B" and 12345 gives "12.3 kB".
std::string HumanBytes(uint64_t nBytes)
{
    char sz[32];
    const double d = (double)nBytes;
    if (nBytes < 1000)
        std::snprintf(sz, sizeof sz, "%u B", (unsigned)nBytes);
    else if (d < 1e6)
        std::snprintf(sz, sizeof sz, "%.1f kB", d / 1e3);
    else if (d < 1e9)
        std::snprintf(sz, sizeof sz, "%.1f MB", d / 1e6);
    else
        std::snprintf(sz, sizeof sz, "%.2f GB", d / 1e9);
    return sz;
}

namespace {

// "  12.3 MB/s" once the work has run long enough for a rate to mean
// something; nothing before.
std::string Rate(uint64_t nDone, double dElapsed)
{
    if (dElapsed < PROGRESS_RATE_SECONDS)
        return "";
    return "  " + HumanBytes((uint64_t)((double)nDone / dElapsed)) + "/s";
}

} // namespace

CProgressLine::CProgressLine(ProgressMode nMode)
    : m_nMode(nMode), m_bTerminal(TzIsTerminal(TZ_STDERR) != 0), m_start(std::chrono::steady_clock::now())
{
}

void CProgressLine::Start(const std::string& label, uint64_t nTotal)
{
    Finish();
    m_label = label;
    m_nTotal = nTotal;
    m_start = std::chrono::steady_clock::now();
}

double CProgressLine::Elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void CProgressLine::Update(uint64_t nDone)
{
    if (m_nMode == PROGRESS_NEVER || (m_nMode == PROGRESS_AUTO && !m_bTerminal))
        return;
    const double dElapsed = Elapsed();
    char sz[160];
    const std::string rate = Rate(nDone, dElapsed);
    // Without a total there is no percentage, and the division by m_nTotal must not happen. 500000
    // of 2000000 bytes shows as 25%.
    if (m_nTotal)
        std::snprintf(sz, sizeof sz, "%3.0f%%  %s of %s%s  %.1f s", 100.0 * (double)nDone / (double)m_nTotal,
                      HumanBytes(nDone).c_str(), HumanBytes(m_nTotal).c_str(), rate.c_str(), dElapsed);
    else
        std::snprintf(sz, sizeof sz, "%s%s  %.1f s", HumanBytes(nDone).c_str(), rate.c_str(), dElapsed);
    Draw(m_label + "  " + sz, false);
}

void CProgressLine::UpdateFiles(unsigned nFilesDone, unsigned nFiles, uint64_t nBytes)
{
    if (m_nMode == PROGRESS_NEVER || (m_nMode == PROGRESS_AUTO && !m_bTerminal))
        return;
    char sz[160];
    if (nFiles)
        std::snprintf(sz, sizeof sz, "%u of %u files  %s  %.1f s", nFilesDone, nFiles, HumanBytes(nBytes).c_str(),
                      Elapsed());
    else
        std::snprintf(sz, sizeof sz, "%u files  %s  %.1f s", nFilesDone, HumanBytes(nBytes).c_str(), Elapsed());
    Draw(m_label + "  " + sz, false);
}

void CProgressLine::Draw(const std::string& text, bool bForce)
{
    const auto now = std::chrono::steady_clock::now();
    if (!bForce) {
        // Only the automatic mode waits; a forced line appears at once but is held to the same
        // redraw interval. m_lastDraw means something only after a first draw, so m_bDrawn is
        // asked first.
        if (m_nMode == PROGRESS_AUTO && Elapsed() < PROGRESS_DELAY_SECONDS)
            return;
        if (m_bDrawn && std::chrono::duration<double>(now - m_lastDraw).count() < PROGRESS_REDRAW_SECONDS)
            return;
    }
    m_lastDraw = now;
    // Never wider than a usual terminal, so the line cannot wrap.
    std::string line = text.size() > 79 ? text.substr(0, 79) : text;
    std::fprintf(stderr, "\r%s", line.c_str());
    // A shorter line would leave the tail of the old one: after 40 characters, 35 new ones are
    // followed by 5 blanks, then written again so that the cursor ends behind the text.
    if (line.size() < m_nLastWidth)
        std::fprintf(stderr, "%*s\r%s", (int)(m_nLastWidth - line.size()), "", line.c_str());
    std::fflush(stderr);
    if (line.size() > m_nLastWidth) {
        // What erases the line should a signal end the tool now.
        const std::string erase = "\r" + std::string(line.size(), ' ') + "\r";
        TzSetEndingText(erase.c_str());
    }
    m_nLastWidth = std::max(m_nLastWidth, line.size());
    m_bDrawn = true;
}

void CProgressLine::Finish()
{
    if (!m_bDrawn)
        return;
    std::fprintf(stderr, "\r%*s\r", (int)m_nLastWidth, "");
    std::fflush(stderr);
    TzSetEndingText(nullptr);
    m_bDrawn = false;
    m_nLastWidth = 0;
}
