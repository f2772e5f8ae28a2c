// The one line per compared figure that bench/run-all.sh gathers into its table: which row, the peer and how it
// was configured, our figure and the peer's in one unit. Lower is better for both figures (times, memory).
#pragma once

#include <cstdio>

namespace brs::bench {

// Prints "summary|<Row>|<Peer>|<ours>|<peer's>|<Unit>" on its own line.
inline void PrintSummary(const char* Row, const char* Peer, double Ours, double PeerFigure, const char* Unit)
{
    std::printf("summary|%s|%s|%.6g|%.6g|%s\n", Row, Peer, Ours, PeerFigure, Unit);
    std::fflush(stdout);
}

}  // namespace brs::bench
