/*
 * Tests the filling of a driver's arguments at two levels. substitute_macro handles one macro in
 * one text and tells "not there" apart from "replaced by nothing"; fill_send_arguments tries the
 * macros in a fixed order on each argument and stops at the first that succeeds. Its failures show
 * up in the session's log and on its screen, so those tests need a node, kept in memory.
 */
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "steps/reporter.h"
#include "steps/transfer.h"
#include "support/test_session.h"

namespace trevask {
namespace {

using testing::TestSession;

// No result means that the macro does not occur, while "" means that it was replaced and nothing
// is left. The match is exact: lower case or a missing closing '@' does not count, and a second
// occurrence stays.
TEST(SubstituteMacro, ReplacesFirstOccurrenceOnly) {
  struct Case {
    const char* text;
    const char* macro;
    std::optional<std::string> value;
    std::optional<std::string> expected;
  } cases[] = {
      {"-p@PORT@", "@PORT@", "2", "-p2"},
      {"@SPEED@bps", "@SPEED@", "38400", "38400bps"},
      {"@PORT@", "@PORT@", "COM1", "COM1"},
      {"a@PORT@b@PORT@c", "@PORT@", "2", "a2b@PORT@c"},
      {"@PORT@", "@PORT@", std::nullopt, ""},
      {"-p@PORT@,x", "@PORT@", std::nullopt, "-p,x"},
      {"@PORT@", "@PORT@", "", ""},
      {"-s", "@PORT@", "2", std::nullopt},
      {"@port@", "@PORT@", "2", std::nullopt},
      {"@PORT", "@PORT@", "2", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substitute_macro(c.text, c.macro, c.value), c.expected) << c.text << " / " << c.macro;
  }
}

// The session's values as the Overview's road of one request has them.
MacroValues road_values() {
  // In order: file, port, speed, carrier speed and upload directory.
  return {"@/srv/bbs/TREVASK.2", "1", "38400", "14400", "/srv/bbs/upload"};
}

// The cases pin the order down in pairs: file before port, port before speed, carrier before
// upload directory. After one success the argument is done, so "@PORT@@PORT@" becomes "1@PORT@".
TEST(FillSendArguments, TriesMacrosInOrderAndSubstitutesOncePerArgument) {
  struct Case {
    const char* argument;
    bool values_given;
    const char* expected;
  } cases[] = {
      {"-p@PORT@", true, "-p1"},
      {"@SPEED@bps", true, "38400bps"},
      {"@FILE@", true, "@/srv/bbs/TREVASK.2"},
      {"@CARRIER@", true, "14400"},
      {"@ULDIR@", true, "/srv/bbs/upload"},
      // @PORT@ comes before @SPEED@ in the trial order, whatever the text says.
      {"@SPEED@,@PORT@", true, "@SPEED@,1"},
      {"@ULDIR@:@CARRIER@", true, "@ULDIR@:14400"},
      {"@PORT@/@FILE@", true, "@PORT@/@/srv/bbs/TREVASK.2"},
      {"@PORT@@PORT@", true, "1@PORT@"},
      {"-s", true, "-s"},
      {"@port@", true, "@port@"},
      {"@PORT@", false, ""},
      {"-p@PORT@", false, "-p"},
      {"@SPEED@bps", false, "bps"},
  };
  TestSession t(testing::in_memory);
  for (const Case& c : cases) {
    // With no values given a macro is still replaced, by nothing: "-p@PORT@" becomes "-p".
    const MacroValues values = c.values_given ? road_values() : MacroValues{};
    EXPECT_EQ(t.transfer().fill_send_arguments({c.argument}, values),
              std::vector<std::string>{c.expected})
        << c.argument;
  }
  EXPECT_EQ(t.clock().elapsed_ms, 0) << "nothing may be reported";
}

// The upload directory has no value, yet its argument stays as "", so the count of five holds and
// no argument moves up.
TEST(FillSendArguments, KeepsEveryArgumentInItsPlace) {
  TestSession t(testing::in_memory);
  EXPECT_EQ(t.transfer().fill_send_arguments(
                {"-p", "@PORT@", "-s", "@FILE@", "@ULDIR@"},
                {"@/srv/bbs/TREVASK.2", "2", std::nullopt, std::nullopt, std::nullopt}),
            (std::vector<std::string>{"-p", "2", "-s", "@/srv/bbs/TREVASK.2", ""}));
}

// Each substitution that fails to get memory is reported once,
// and the argument goes on to the next macro or stays as configured.
TEST(FillSendArguments, FailedAllocationIsReportedAndNextMacroTried) {
  TestSession t(testing::in_memory);
  t.config().log_file = "C:\\ERRORS.LOG";
  int reservations = 0;
  // Memory is asked for only when a macro is found, so the two failures fall on @FILE@ in the
  // first argument and in the second. The second then goes on to @PORT@ and becomes "@FILE@-1";
  // the third gets its memory and becomes "38400".
  const ArgumentReserve fail_first_two = [&](std::string& text, std::size_t size) {
    if (++reservations <= 2) throw std::bad_alloc();
    text.reserve(size);
  };

  const std::vector<std::string> filled = t.transfer().fill_send_arguments(
      {"@FILE@", "@FILE@-@PORT@", "@SPEED@"}, road_values(), fail_first_two);

  EXPECT_EQ(filled, (std::vector<std::string>{"@FILE@", "@FILE@-1", "38400"}));
  const std::string message = "ERROR: Insufficient memory (transfer preprocessing)";
  const std::string log = t.get("c/ERRORS.LOG");
  std::size_t reports = 0;
  for (std::size_t at = log.find(message); at != std::string::npos;
       at = log.find(message, at + 1)) {
    ++reports;
  }
  // Two failures, two reports: the successful substitutions add none.
  EXPECT_EQ(reports, 2u);
  EXPECT_NE(t.kit().screen().text(12).find(message), std::string::npos);
}

}  // namespace
}  // namespace trevask
