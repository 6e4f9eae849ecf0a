#pragma once

#include <QtGlobal>

namespace quindle {

// Numbers the runs of one operation so that the newest has the last word: a run that finds, after
// an await, that it has been overtaken (by a newer run, or by something that supersedes every run
// under way, such as a stop) ends without touching what the newer one now owns.
class LatestRun {
public:
    using Ticket = quint64;

    // Starts a run that overtakes every earlier one.
    Ticket begin() { return ++_latest; }
    // Overtakes every run under way without starting one.
    void overtake() { ++_latest; }
    // The ticket of the newest run.
    Ticket latest() const { return _latest; }
    bool isLatest(Ticket run) const { return run == _latest; }

private:
    Ticket _latest = 0;
};

} // namespace quindle
