// Runs a program as a child process for end-to-end tests (POSIX only):
// captures its standard output and error and its exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

struct CChildResult {
  int status = -1;        // exit status, or 128 + signal number
  bool timedOut = false;  // killed after the timeout
  std::string out;
  std::string err;
  long peakRssKb = 0;     // the child's peak resident memory (maxrss)
};

struct CChildOptions {
  // Variables set (or, with the value "\x01unset", removed) on top of the
  // test's own environment.
  std::map<std::string, std::string> env;
  std::string workingDirectory;  // empty: the test's own
  int timeoutSeconds = 120;
  // Sent to the child this many milliseconds after it printed `signalAfter`
  // on standard output (0: never).
  int signal = 0;
  std::string signalAfter;
};

extern const char kUnset[];

CChildResult RunChild(const std::vector<std::string>& argv, const CChildOptions& options = CChildOptions());
