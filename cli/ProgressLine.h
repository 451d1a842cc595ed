// CProgressLine: one line on stderr that shows how far a long piece of work
// has come, redrawn in place at most 10 times a second and erased when the
// work is done. It appears only on a terminal, and only once the work has
// taken about a second, unless it is forced; never when quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

enum ProgressMode {
    PROGRESS_AUTO,   // on a terminal, for work longer than about a second
    PROGRESS_NEVER,  // -q
    PROGRESS_ALWAYS, // --progress: at once, terminal or not
};

// A size in decimal units: "512 B", "12.3 kB", "4.5 MB", "1.23 GB".
std::string HumanBytes(uint64_t nBytes);

class CProgressLine {
public:
    explicit CProgressLine(ProgressMode nMode);
    ~CProgressLine() { Finish(); }
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    // A new piece of work: what it is, and its total in bytes (0: unknown).
    void Start(const std::string& label, uint64_t nTotal);
    // nDone bytes of the work are done. Draws when it is time to.
    void Update(uint64_t nDone);
    // Files done of all files (0 when not known), with their bytes: for
    // the history jobs.
    void UpdateFiles(unsigned nFilesDone, unsigned nFiles, uint64_t nBytes);
    // Erases the line, if it was drawn.
    void Finish();

private:
    void Draw(const std::string& text, bool bForce);
    double Elapsed() const;

    ProgressMode m_nMode;
    bool m_bTerminal;
    bool m_bDrawn = false;
    std::string m_label;
    uint64_t m_nTotal = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    size_t m_nLastWidth = 0;
};
