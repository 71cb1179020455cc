/*
 * Gathers the findings of the three groups of checks into one vector and turns findings into the
 * text that run_check prints; nothing here decides what is a fault.
 */
#include "main/check_setup.h"

#include <algorithm>

namespace trevask {

std::vector<Finding> check_setup(const Config& config, const CheckInput& input) {
  std::vector<Finding> findings;
  check_paths(config, input, findings);
  check_commands(config, input, findings);
  check_ports(config, input, findings);
  return findings;
}

// "FAULT LOG_FILE, line 4, /var/log/bbs/trevask.log: cannot be opened ..."
std::string format_finding(const Finding& finding) {
  // NOTE has a second blank so that both words fill six characters and the settings line up.
  std::string text = finding.kind == Finding::Kind::fault ? "FAULT " : "NOTE  ";
  text += finding.setting;
  if (finding.line > 0) text += ", line " + std::to_string(finding.line);
  if (!finding.host_path.empty()) text += ", " + finding.host_path;
  text += ": " + finding.problem;
  return text;
}

std::string format_summary(const std::vector<Finding>& findings, const std::string& config_path) {
  const auto faults = std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
    return f.kind == Finding::Kind::fault;
  });
  const auto notes = static_cast<long>(findings.size()) - faults;
  // One fault and two notes read "1 fault, 2 notes: a run would fail."; a count of 0 takes the
  // plural too.
  auto plural = [](long count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
  };
  return "Checked " + (config_path.empty() ? std::string("no configuration") : config_path) + ": " +
         plural(faults, "fault") + ", " + plural(notes, "note") +
         (faults == 0 ? ": a run would work." : ": a run would fail.");
}

}  // namespace trevask
