/*
 * Tests for the message box, plain printing, the fatal exit and shell quoting. Message box calls
 * are recorded by zt as argument lists, so each test can compare the exact arguments the program
 * receives. Tests that print, exit or change the environment run in a child process through
 * zt::run_in_child, which hands back its output and exit status.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "test_support.h"
#include "utilities.h"

TEST(MessageBox, RunsTheProgramWithOneOkButton) {
  zt::clear_message_box_calls();
  show_message_box("Title", "Line one\nLine two");
  auto calls = zt::message_box_calls();
  ASSERT_EQ(calls.size(), 1u);
  // The text is split at each newline into one argument per line, and an empty argument separates
  // the title from the text.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-buttons", "OK:2", "Title:", "", "Line one", "Line two"}));
}

// Every title heads the box with a colon, whatever mark it ends in.
TEST(MessageBox, EveryTitleIsFollowedByAColon) {
  // The colon is appended even when the title already ends in a colon or other mark, and an empty
  // title becomes a lone ":".
  const std::pair<const char*, const char*> cases[] = {{"Error", "Error:"},
                                                       {"No installation data found!", "No installation data found!:"},
                                                       {"Is it there?", "Is it there?:"},
                                                       {"Settings:", "Settings::"},
                                                       {"v1.08.", "v1.08.:"},
                                                       {"", ":"}};
  for (const auto& [title, heading] : cases) {
    zt::clear_message_box_calls();
    show_message_box(title, "text");
    auto calls = zt::message_box_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-buttons", "OK:2", heading, "", "text"}));
  }
}

TEST(MessageBox, HostileTextsReachTheProgramUnchanged) {
  zt::clear_message_box_calls();
  std::string marker = zt::sandbox() + "/pwned";
  // These strings hold quotes, variable references, backquotes and backslashes. The test checks
  // that each arrives as one unchanged argument and that the marker file never appears, so no
  // shell expanded them.
  std::string title = "a\"b $HOME `touch " + marker + "` \\";
  std::string text = "\"; touch " + marker + "; echo \"$(id) \\\" '";
  show_message_box(title.c_str(), text.c_str());
  auto calls = zt::message_box_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-buttons", "OK:2", title + ":", "", text}));
  EXPECT_FALSE(zt::file_exists(marker));
}

TEST(MessageBox, NullArgumentsDoNothing) {
  zt::clear_message_box_calls();
  // Either null argument records no call and prints nothing.
  auto r = zt::run_in_child([] {
    show_message_box(nullptr, "x");
    show_message_box("x", nullptr);
  });
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(zt::message_box_calls().empty());
}

TEST(MessageBox, ConsoleFallbackWhenTheProgramFails) {
  struct Case { const char* status; bool console; };
  // Exit statuses 127 and 1 bring the starred console box, while 0, 2 and 3 do not. Each case sets
  // XMESSAGE_STATUS inside a child, so the test process's environment stays as it was.
  for (const Case& c : std::vector<Case>{{"127", true}, {"1", true}, {"2", false}, {"0", false}, {"3", false}}) {
    auto r = zt::run_in_child([&] {
      setenv("XMESSAGE_STATUS", c.status, 1);
      show_message_box("Title", "Text");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.console ? "\n*\n*\tTitle\n*\n*\tText\n*\n*  Press Return\n*\n" : "") << c.status;
  }
}

TEST(MessageBox, ConsoleFallbackWhenNoProgramExists) {
  auto r = zt::run_in_child([] {
    // With PATH pointing nowhere and the preferred program missing, no program can start, and the
    // console box is printed instead.
    setenv("PATH", "/nonexistent", 1);
    message_box_preferred_program = "/nonexistent/gmessage";
    show_message_box("T", "x");
  });
  EXPECT_EQ(r.out, "\n*\n*\tT\n*\n*\tx\n*\n*  Press Return\n*\n");
}

TEST(MessageBox, PreferredProgramIsCentred) {
  std::string dir = zt::make_temp_dir("bin");
  std::string prog = dir + "/gmessage";
  // The script writes each argument on its own line into "<script>.args", so the expected text
  // shows "-center" ahead of the usual arguments.
  zt::write_text(prog, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
  chmod(prog.c_str(), 0755);
  // Restores message_box_preferred_program when the test ends.
  const zt::SeamRestore<const char*> kept_program(message_box_preferred_program);
  message_box_preferred_program = prog.c_str();
  show_message_box("T", "x");
  EXPECT_EQ(zt::read_text(prog + ".args"), "-center\n-buttons\nOK:2\nT:\n\nx\n");
}

TEST(PrintText, WritesAsIsAndFlushes) {
  auto r = zt::run_in_child([] {
    print_text("100% %s\n");
    print_text(nullptr);
    // The captured output shows the percent signs written literally, and the nullptr call adds
    // nothing.
    _exit(0);  // no flush at exit: print_text flushed already
  });
  EXPECT_EQ(r.out, "100% %s\n");
}

TEST(FatalExit, PrintsItsLineAndExits255) {
  // Both calls exit with status 255; a null text prints no line at all.
  auto with_text = zt::run_in_child([] { fatal_exit("No installation data found!"); });
  EXPECT_EQ(with_text.status, 255);
  EXPECT_EQ(with_text.out, "\nError, unable to continue...\n\nNo installation data found!\n\n");
  auto without = zt::run_in_child([] { fatal_exit(nullptr); });
  EXPECT_EQ(without.status, 255);
  EXPECT_EQ(without.out, "");
}

TEST(ShellQuote, EscapesWhatDoubleQuotesDoNotProtect) {
  struct Case { const char* in; const char* out; };
  for (const Case& c : std::vector<Case>{{nullptr, "\"\""},
                                         {"", "\"\""},
                                         {"plain text", "\"plain text\""},
                                         {"a\"b", "\"a\\\"b\""},
                                         {"$HOME", "\"\\$HOME\""},
                                         {"`id`", "\"\\`id\\`\""},
                                         {"back\\slash", "\"back\\\\slash\""},
                                         {"it's !*?\n", "\"it's !*?\n\""}}) {
    EXPECT_EQ(shell_quote(c.in), c.out);
  }
  // And the shell gives back exactly the original text.
  for (const char* text : {"a\"b$c`d\\e", "\\\"", "$(id)", "ends with \\", "x\ny"}) {
    std::string out;
    // The quoted form goes through sh's printf %s and must give back the exact text, including a
    // trailing backslash and an embedded newline.
    ASSERT_EQ(zt::sh("printf %s " + shell_quote(text), &out), 0);
    EXPECT_EQ(out, text);
  }
}
