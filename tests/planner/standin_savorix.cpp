// Stands in for the main backup program in the planner's tests: appends its arguments as one
// line, joined by " | ", to the file named by SV_STANDIN_LOG, waits SV_STANDIN_SLEEP_MS, and
// ends with the exit code SV_STANDIN_EXIT, or by the signal it names as "signal:<n>".

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
  if (const char* log = std::getenv("SV_STANDIN_LOG")) {
    std::string line;
    for (int i = 1; i < argc; ++i)
      line += (i > 1 ? " | " : "") + std::string(argv[i]);
    std::ofstream(log, std::ios::app) << line << '\n';
  }
  if (const char* ms = std::getenv("SV_STANDIN_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  const char* exit = std::getenv("SV_STANDIN_EXIT");
  if (!exit)
    return 0;
  if (std::strncmp(exit, "signal:", 7) == 0) {
    std::signal(std::atoi(exit + 7), SIG_DFL);
    std::raise(std::atoi(exit + 7));
  }
  return std::atoi(exit);
}
