/*
 * Carries out the setup check from arguments to exit code. run_check parses the options after the
 * first argument, builds the drive map from the environment, and has read_findings load the
 * configuration into a Config that both share. Any finding at that stage ends the checking,
 * because check_setup needs a Config that was read with success. What was found is then printed in
 * order, followed by a summary, and the presence of a fault decides the result.
 */
#include "main/check_run.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/dos_fs_posix.h"
#include "ports/clock.h"
#include "ports/host_dir.h"
#include "steps/read_config.h"

namespace trevask {
namespace {

// The reader's pause after an unknown key serves a run's reader; the check
// reports the key itself.
class NoPauseClock : public Clock {
 public:
  void delay(int) override {}
  LocalTime local_time() override { return {}; }
  int64_t steady_microseconds() override { return 0; }
};

// The two format codes have fixed texts; for other codes the probe is asked why, and when it finds
// no cause the text stays a bare "cannot be read".
std::string config_problem(int16_t code, const std::string& host, const HostProbe& probe) {
  if (code == kConfigBadArchiver) return "ERROR: Invalid configuration file format (ARCHIVER)";
  if (code == kConfigBadProtocol) return "ERROR: Invalid configuration file format (PROTOCOL)";
  const PathState state = probe.state(host);
  int error = state.error != 0 ? state.error : probe.access(host, kMayRead);
  // A directory can pass the read test, so EISDIR is put in as its reason.
  if (error == 0 && state.directory) error = EISDIR;
  return std::string("cannot be read") +
         (error != 0 ? ": " + std::string(std::strerror(error)) : "");
}

// The findings about the configuration file itself, when it cannot be
// used; empty when it was read.
std::vector<Finding> read_findings(const CommandLine& cl, const DriveMap& drives,
                                   const HostProbe& probe, Config& config) {
  if (!cl.config_path) return {{Finding::Kind::fault, "-C", 0, "", "no configuration file named"}};
  const std::optional<std::string> host = drives.to_host(*cl.config_path);
  if (!host) {
    return {{Finding::Kind::fault, "-C", 0, *cl.config_path,
             "its drive is not mapped (set TREVASK_DRIVE_<letter> to its directory)"}};
  }
  HostDosFs fs(drives);
  NoPauseClock clock;
  std::ostringstream warnings;  // each unknown key is a finding of its own
  const int16_t code = read_config(*cl.config_path, config, fs, clock, warnings);
  if (code == kConfigOk) return {};
  return {{Finding::Kind::fault, "-C", config.sources.failed_line, *host,
           config_problem(code, *host, probe)}};
}

}  // namespace

bool asks_for_check(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == "--check";
}

int run_check(const Invocation& invocation, const HostProbe& probe, std::ostream& out) {
  const std::vector<std::string>& args = invocation.args;
  CommandLine cl;
  // Skips "--check" itself; args must not be empty, which asks_for_check has established when main
  // calls this.
  const std::vector<std::string> options(args.begin() + 1, args.end());
  if (parse_arguments(options, cl, out) != 0) {
    out << "Checked nothing: the command line above is not one a run would take.\n";
    return 1;
  }
  const DriveMap drives = DriveMap::from_environment(invocation.environment, host::working_dir());
  Config config;
  std::vector<Finding> findings = read_findings(cl, drives, probe, config);
  // The braces build a CheckInput of references, so cl and drives must live through the call.
  if (findings.empty()) findings = check_setup(config, {cl, drives, invocation.environment, probe});
  for (const Finding& finding : findings) out << format_finding(finding) << "\n";
  const std::string shown = cl.config_path ? drives.host_text(*cl.config_path) : std::string();
  out << format_summary(findings, shown) << "\n";
  out.flush();
  // Notes alone leave the result at 0.
  for (const Finding& finding : findings) {
    if (finding.kind == Finding::Kind::fault) return 1;
  }
  return 0;
}

}  // namespace trevask
