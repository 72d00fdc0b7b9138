/*
 * Writes the rows to a tab-separated data file, then pipes a script to gnuplot that reads that
 * file back as a clustered histogram. The data file is left in place afterwards.
 */
#include "chart.h"

#include <stdio.h>

namespace bench {

bool draw_chart(const std::vector<ChartRow> &rows, const std::string &png) {
  const std::string data = png + ".dat";
  FILE *f = fopen(data.c_str(), "w");
  if (f == nullptr) {
    perror(data.c_str());
    return false;
  }
  // Tabs separate the columns because the case names and these headings contain spaces; the
  // headings become the legend through columnheader().
  fprintf(f, "case\ttavrik\tlibsamplerate linear\tspeexdsp quality 0\n");
  for (const ChartRow &r : rows) {
    fprintf(f, "%s\t%.1f\t%.1f\t%.1f\n", r.name.c_str(), r.tavrik, r.samplerate, r.speex);
  }
  // Closing flushes the rows to disk before gnuplot opens the file.
  fclose(f);

  FILE *plot = popen("gnuplot", "w");
  if (plot == nullptr) {
    perror("gnuplot");
    return false;
  }
  fprintf(plot,
          "set terminal pngcairo size 1100,520 font 'sans,10'\n"
          "set output '%s'\n"
          "set title 'Conversion to 44100 Hz stereo 16-bit, 10 minutes of audio (higher is "
          "faster)'\n"
          "set ylabel 'output Mframes/s (log scale)'\n"
          "set logscale y\n"
          "set yrange [1:*]\n"
          "set grid ytics\n"
          "set datafile separator '\\t'\n"
          "set style data histogram\n"
          "set style histogram clustered gap 1\n"
          "set style fill solid 0.85 border -1\n"
          "set boxwidth 0.9\n"
          "set key outside top center horizontal\n"
          "set bmargin 6\n"
          "set rmargin 8\n"
          "set xtics rotate by -20 scale 0\n"
          "plot '%s' using 2:xtic(1) title columnheader(2) lc rgb '#c0392b', "
          "'' using 3 title columnheader(3) lc rgb '#2980b9', "
          "'' using 4 title columnheader(4) lc rgb '#7f8c8d'\n",
          png.c_str(), data.c_str());
  // Waits for gnuplot to finish drawing. popen starts a shell, so a missing gnuplot shows up here
  // as a non-zero status, not as a null stream above.
  if (pclose(plot) != 0) {
    fprintf(stderr, "bench: gnuplot could not draw %s (is gnuplot-nox installed?)\n", png.c_str());
    return false;
  }
  return true;
}

}  // namespace bench
