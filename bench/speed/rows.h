// The rows of the speed table: each measures Trevask and a reference doing
// the same job side by side and says how the ratio stands to its goal.
#pragma once

#include <string>
#include <vector>

namespace trevask::bench {

// How big each measure is: the full sizes, or the quick ones.
struct Sizes {
  int copy_mib = 1024;
  int copy_runs = 5;
  std::vector<int> list_lengths = {1000, 5000, 10000};
  int one_directory_files = 10000;
  int list_runs = 3;
  int zip_files = 100;
  int zip_runs = 3;
  int detect_files_per_type = 50;
  int detect_rounds = 9;
  int capture_megabytes = 20;
  int capture_runs = 5;
  int nodes = 16;
  int node_files = 10;
  int node_file_mib = 8;
  int node_runs = 5;
  int start_runs = 21;
};

struct Row {
  std::string measure;
  std::string ours;       // the figure for Trevask
  std::string reference;  // the reference's figure, and what the reference is
  std::string ratio;
  std::string goal;
  bool met = false;
};

std::vector<Row> copy_rows(const Sizes& sizes);
// The list rows, and last the peak memory of the longest list's runs.
std::vector<Row> list_rows(const Sizes& sizes);
Row archive_row(const Sizes& sizes);
Row detection_row(const Sizes& sizes);
Row capture_row(const Sizes& sizes);
Row nodes_row(const Sizes& sizes);
// `self` is this program, which stands in for the driver (see --stamp).
Row start_row(const Sizes& sizes, const std::string& self);

// "1.23x" and the like.
std::string times(double ratio);
// A duration in the unit that suits it.
std::string duration(double seconds);

}  // namespace trevask::bench
