/*
 * Formats the state of a running job as text and redraws it in place on stderr. Start sets label,
 * total and clock; Update and UpdateFiles build the text and pass it to Draw, which decides
 * whether it is time to show it; Finish blanks the row. m_bDrawn and m_nLastWidth carry what is on
 * the screen from one Draw to the next and on to Finish. Other output belongs after Finish, or it
 * lands on the same row.
 */
#include "cli/ProgressLine.h"

#include "cli/ToolOutput.h"
#include "platform/StdStream.h"

#include <cstdio>

namespace {

// The work has to take this long before the line appears on its own.
constexpr double PROGRESS_DELAY_SECONDS = 1.0;
constexpr double PROGRESS_REDRAW_SECONDS = 0.1;

std::string Megabytes(uint64_t nBytes)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.1f MB", (double)nBytes / 1e6);
    return sz;
}

} // namespace

CProgressLine::CProgressLine(ProgressMode nMode)
    : m_nMode(nMode), m_bTerminal(TzIsTerminal(TZ_STDERR) != 0), m_start(std::chrono::steady_clock::now())
{
}

void CProgressLine::Start(const std::string& label, uint64_t nTotal)
{
    // Clears what the previous work left, and resets m_bDrawn so that the first draw of the new
    // work is not held back by the redraw interval.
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
    // Right after Start the clock may not have moved yet, so the rate is 0 then instead of a
    // division by zero. 50,000,000 bytes in 2 s give 25.0 MB/s.
    const double dRate = dElapsed > 0 ? (double)nDone / dElapsed / 1e6 : 0.0;
    if (m_nTotal)
        std::snprintf(sz, sizeof sz, "%3.0f%%  %s of %s  %.1f MB/s  %.1f s", 100.0 * (double)nDone / (double)m_nTotal,
                      Megabytes(nDone).c_str(), Megabytes(m_nTotal).c_str(), dRate, dElapsed);
    else
        std::snprintf(sz, sizeof sz, "%s  %.1f MB/s  %.1f s", Megabytes(nDone).c_str(), dRate, dElapsed);
    Draw(m_label + "  " + sz, false);
}

void CProgressLine::UpdateFiles(unsigned nFilesDone, unsigned nFiles, uint64_t nBytes)
{
    if (m_nMode == PROGRESS_NEVER || (m_nMode == PROGRESS_AUTO && !m_bTerminal))
        return;
    char sz[160];
    if (nFiles)
        std::snprintf(sz, sizeof sz, "%u of %u files  %s  %.1f s", nFilesDone, nFiles, Megabytes(nBytes).c_str(),
                      Elapsed());
    else
        std::snprintf(sz, sizeof sz, "%u files  %s  %.1f s", nFilesDone, Megabytes(nBytes).c_str(), Elapsed());
    Draw(m_label + "  " + sz, false);
}

void CProgressLine::Draw(const std::string& text, bool bForce)
{
    const auto now = std::chrono::steady_clock::now();
    if (!bForce) {
        // The delay counts from Start and holds for PROGRESS_AUTO only; the redraw interval below
        // holds for PROGRESS_ALWAYS too.
        if (m_nMode == PROGRESS_AUTO && Elapsed() < PROGRESS_DELAY_SECONDS)
            return;
        // m_lastDraw means nothing until a line is on the screen, so m_bDrawn is asked first.
        if (m_bDrawn && std::chrono::duration<double>(now - m_lastDraw).count() < PROGRESS_REDRAW_SECONDS)
            return;
    }
    m_lastDraw = now;
    // Never wider than a usual terminal, so the line cannot wrap.
    std::string line = text.size() > 79 ? text.substr(0, 79) : text;
    std::fprintf(stderr, "\r%s", line.c_str());
    // A shorter text leaves the tail of the old one standing. From 40 characters down to 35, 5
    // blanks cover the rest, and the text is written again so that the cursor stops at its end.
    if (line.size() < m_nLastWidth)
        std::fprintf(stderr, "%*s\r%s", (int)(m_nLastWidth - line.size()), "", line.c_str());
    std::fflush(stderr);
    m_nLastWidth = line.size();
    m_bDrawn = true;
}

void CProgressLine::Finish()
{
    if (!m_bDrawn)
        return;
    std::fprintf(stderr, "\r%*s\r", (int)m_nLastWidth, "");
    std::fflush(stderr);
    m_bDrawn = false;
    m_nLastWidth = 0;
}
