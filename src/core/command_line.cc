/*
 * Reads the program's arguments into a CommandLine and answers the requests for help and version.
 * Each argument is one option letter with its value glued on, and the first one that is refused
 * ends the reading with an exit code; 0 means that all were accepted. A refusal is both printed
 * and kept in the CommandLine, so that it can be reported again later. The usage text and the help
 * text share the same syntax part.
 */
#include "core/command_line.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/config.h"
#include "core/dos_path.h"
#include "core/exit_codes.h"

namespace trevask {
namespace {

// Compared with the number of arguments, not with which options they are.
constexpr std::size_t kRequiredArgs = 3;

// Ends the reading: the message, then what was wrong with the argument.
int16_t refuse(CommandLine& command_line, std::ostream& out, int16_t code, std::string message,
               std::string detail) {
  // The texts are printed before they are moved into the report, as a moved string no longer holds
  // its text reliably.
  out << message << "\n   " << detail << "\n";
  command_line.failure = ErrorReport{std::move(message), std::move(detail)};
  return code;
}

// Reads one argument into `command_line`: 0, or the exit code after its
// message and what was wrong with the argument.
int16_t read_argument(const std::string& arg, CommandLine& command_line, std::ostream& out) {
  // "-N5" splits into the option N and the value "5". The first character is not examined. An
  // argument of fewer than two characters gives '\0', which matches no case and is refused by the
  // default branch.
  const char option = arg.size() < 2 ? '\0' : dos_upper(arg[1]);
  const std::string value = arg.size() < 2 ? std::string() : arg.substr(2);
  switch (option) {
    case 'C':
      command_line.config_path = path_as_given(value);
      break;
    case 'F':
      command_line.download_spec = path_as_given(value);
      // The raw text is kept beside the result of path_as_given, for uses that need what was
      // typed.
      command_line.download_spec_as_given = value;
      break;
    case 'T':
      // A bare -T is accepted and leaves '\0' as the letter; of a longer value only the first
      // character counts.
      command_line.protocol_letter = value.empty() ? '\0' : dos_upper(value[0]);
      break;
    case 'P':
      command_line.port_spec = value;
      break;
    case 'S':
      command_line.dte_speed = value;
      break;
    case 'E':
      command_line.carrier_speed = value;
      break;
    case 'U':
      command_line.upload_dir = value;
      break;
    case 'N':
      command_line.node_number = read_number(value);
      // The number is stored before it is checked, so after a refusal the field still holds the
      // bad value, which the message also quotes.
      if (command_line.node_number < 1 || command_line.node_number > 999) {
        return refuse(
            command_line, out, kBadNodeExit,
            "ERROR: Invalid node number '" + std::to_string(command_line.node_number) + "'",
            "the argument '" + arg + "' gives '" + value +
                "'; a node number is a number from 1 to 999");
      }
      break;
    case 'X':
      command_line.fossil_port = read_number(value);
      // Ports count from 0 here, so -X0 is valid and stands for the first port.
      if (command_line.fossil_port < 0 || command_line.fossil_port > 7) {
        return refuse(
            command_line, out, kBadFossilPortExit,
            "ERROR: Invalid FOSSIL port number '" + std::to_string(command_line.fossil_port) + "'",
            "the argument '" + arg + "' gives '" + value +
                "'; a FOSSIL port is a number from 0 to 7");
      }
      break;
    default:
      return refuse(command_line, out, kBadParameterExit, "ERROR: Invalid command-line parameter",
                    "the argument '" + arg +
                        "' names no option: -C, -F, -T, -N, -P, -X, -S, -E or -U, each with its "
                        "value glued to the letter");
  }
  return 0;
}

}  // namespace

int16_t parse_command_line(const std::vector<std::string>& args, const Environment& environment,
                           CommandLine& command_line, std::ostream& out) {
  // Everything is reset first, so nothing from an earlier reading survives. DSZPORT is stored
  // before the arguments are read, which lets a -P replace it; with too few arguments the usage
  // text is printed and no argument is read.
  command_line = CommandLine{};
  if (const std::string* dszport = environment.get("DSZPORT")) command_line.port_spec = *dszport;
  if (args.size() < kRequiredArgs) {
    print_usage(out);
    out.flush();
    return kUsageExit;
  }
  return parse_arguments(args, command_line, out);
}

// Adds the arguments to whatever command_line already holds, without resetting it or checking how
// many there are. A repeated option overwrites its earlier value, and what was stored before a
// refused argument stays.
int16_t parse_arguments(const std::vector<std::string>& args, CommandLine& command_line,
                        std::ostream& out) {
  for (const std::string& arg : args) {
    if (int16_t code = read_argument(arg, command_line, out); code != 0) {
      out.flush();
      return code;
    }
  }
  return 0;
}

namespace {

// The usage text up to its list of options: the title and the syntax.
void print_syntax(std::ostream& out) {
  char title[128];
  // The size given to snprintf bounds the title: a longer one would be cut to 127 characters and
  // its terminating zero.
  std::snprintf(title, sizeof title,
                "Trevask - CD-ROM download pre-processor for multi-node BBSes - Version %s%s",
                kProgramVersion, kVersionSuffix);
  out << "\n"
      << title << "\n"
      << "\n"
      << "   Command-line syntax:\n"
      << "\n"
      << "   TREVASK -Cd:\\path\\config.ext -Fd:\\path\\filename.ext -Tx [-N#]\n"
      << "       [-P#] [-X#] [-S#] [-E#] [-Ud:\\path\\]\n"
      << "\n"
      << "   where:\n"
      << "      -C  complete path and filename of the configuration file.\n"
      << "      -F  complete path and filename of the download file(s).\n"
      << "      -T  transfer protocol letter to be used for file transfer.\n"
      << "      -N  BBS node number. (Optional)\n"
      << "      -P  COM port to use. (Optional)\n"
      << "      -X  FOSSIL port to use. (Optional)\n"
      << "      -S  computer-to-modem (DTE) speed. (Optional)\n"
      << "      -E  modem-to-modem (DCE) carrier speed. (Optional)\n"
      << "      -U  complete path of the upload directory. (Optional)\n";
}

bool is_one_of(const std::string& arg, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (arg == name) return true;
  }
  return false;
}

}  // namespace

// Adds the line with the exit code, which the help text must not show because a help request
// succeeds.
void print_usage(std::ostream& out) {
  print_syntax(out);
  out << "\n"
      << "Trevask ran unsuccessfully.  Exit code: 99\n";
}

// Gives 0 when the request was answered and nullopt when the arguments are for a normal run. It
// has to be asked before parse_command_line, which would take a single argument as too few and
// answer with the usage text.
std::optional<int16_t> answer_info_request(const std::vector<std::string>& args,
                                           std::ostream& out) {
  if (args.size() != 1) return std::nullopt;
  // These names are compared exactly, case included, unlike the option letters: "-V" asks for the
  // version, "-v" does not.
  if (is_one_of(args[0], {"--version", "-V"})) {
    out << "Trevask " << kProgramVersion << kVersionSuffix << "\n";
  } else if (is_one_of(args[0], {"--help", "-h"})) {
    print_syntax(out);
    out << "\n"
        << "   TREVASK --help (-h) shows this text, TREVASK --version (-V) the version.\n"
        << "   TREVASK --check -C... [-T#] [-N#] checks the setup as a run would use it.\n"
        << "   The exit code is the protocol driver's; see trevask(1) for the others.\n";
  } else {
    return std::nullopt;
  }
  out.flush();
  return 0;
}

}  // namespace trevask
