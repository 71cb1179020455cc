// The environment as the program reads it: taken once when it starts, and
// handed down from there, so that every reading of a variable in one run
// sees the same value and a test can give any environment as a table.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace trevask {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  // The value of `name`; null when it is not set (set but empty is "").
  const std::string* get(const std::string& name) const;

  // Every variable the program reads: what a snapshot of the process takes.
  static std::vector<std::string> names_read();

 private:
  std::map<std::string, std::string> values_;
};

// How the program was started: its arguments (the program's name left
// out) and the environment it was given.
struct Invocation {
  std::vector<std::string> args;
  Environment environment;
};

}  // namespace trevask
