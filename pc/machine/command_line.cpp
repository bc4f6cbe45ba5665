/*
 * Runs a CLI11 app over a list of words and turns the outcome into an exit code or an error text.
 * Both entry points share one parse step and differ only in how they report what it throws. The
 * usage line in a refusal comes from the app's own formatter, so a tail set beforehand shows there
 * as well as in the help.
 */
#include "pc/machine/command_line.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

namespace pc {

namespace {

class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string tail) : tail_(std::move(tail)) {}

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    // The tail goes after the last character that is not a line end, so the trailing newlines stay
    // behind it. If there is no such character, npos + 1 wraps to 0 and the tail goes in front.
    usage.insert(usage.find_last_not_of('\n') + 1, tail_);
    return usage;
  }

 private:
  std::string tail_;
};

// Throws what CLI11 throws: CLI::Success for --help and --version, a
// CLI::ParseError for a refusal.
void parse(CLI::App& app, const std::vector<std::string>& words) {
  // CLI11 takes a vector of words last word first, without the program's name.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  // Reversal has put the program's name last: {"prog", "-a", "x"} becomes {"x", "-a"}.
  if (!reversed.empty()) reversed.pop_back();
  app.parse(reversed);
}

}  // namespace

void set_usage_tail(CLI::App& app, std::string tail) {
  app.formatter(std::make_shared<UsageFormatter>(std::move(tail)));
}

std::string usage_line(const CLI::App& app) {
  // make_usage belongs to CLI::Formatter, not to its base class, hence the cast; the call is
  // virtual, so a UsageFormatter adds its tail.
  const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
  std::string usage = formatter ? formatter->make_usage(&app, app.get_name())
                                : CLI::Formatter().make_usage(&app, app.get_name());
  while (!usage.empty() && usage.back() == '\n') usage.pop_back();
  return usage;
}

std::optional<int> parse_command_line(CLI::App& app, const std::vector<std::string>& words) {
  // CLI::Success derives from CLI::ParseError, so its handler has to come first, or --help would
  // be reported as a refusal.
  try {
    parse(app, words);
  } catch (const CLI::Success& done) {  // --help, --version
    std::cout.flush();
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    const std::string& name = app.get_name();
    std::fprintf(stderr, "%s: %s\n%s\nTry '%s --help'.\n", name.c_str(), error.what(),
                 usage_line(app).c_str(), name.c_str());
    return 2;
  }
  return std::nullopt;
}

std::string command_line_error(CLI::App& app, const std::vector<std::string>& words) {
  try {
    parse(app, words);
  } catch (const CLI::Success&) {
    return {};
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  return {};
}

}  // namespace pc
