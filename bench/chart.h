// The chart make bench draws beside its table: output Mframes/s of tavrik and
// the two baselines for every ten-minute conversion row.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChartRow {
  std::string name;
  double tavrik, samplerate, speex;  // Mframes/s
};

// Writes the rows to `png` with ".dat" appended and has gnuplot draw them
// into `png`; false with a message on stderr when gnuplot is missing or fails.
bool draw_chart(const std::vector<ChartRow> &rows, const std::string &png);

}  // namespace bench
