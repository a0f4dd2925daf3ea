// What the program asks of the operating system: its own folder, the per-user data folder, a
// private temporary folder, private files, detached process start, browser candidates and the
// environment variables.
// Linux implementation in linux.cpp. Everything here is safe to call from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace sembrani::platform {

namespace fs = std::filesystem;

// Environment variables behind a seam. The program reads the process's own; a test passes fixed
// values instead, because changing the process's environment (setenv) while other threads may
// read it is undefined behaviour.
struct Environment {
  // The variable's value; none when it is unset.
  std::function<std::optional<std::string>(const std::string& name)> get = process_variable;

  static std::optional<std::string> process_variable(const std::string& name);
  // Only these variables are set.
  static Environment fixed(std::map<std::string, std::string> variables);
};

// The folder holding the running program file, else ".".
fs::path program_dir();
// $XDG_DATA_HOME when absolute, else $HOME/.local/share; none when neither is known.
std::optional<fs::path> user_data_dir(const Environment& env);
// A temporary folder only this user can enter: <tmp>/sembrani-<uid> ($TMPDIR when absolute,
// else /tmp), mode 0700, owned by the user, not a symbolic link. None when such a folder cannot
// be had.
std::optional<fs::path> private_temp_dir(const Environment& env);

// Creates the folder with its missing parents and limits the folder itself to its owner (0700).
Status create_private_dir(const fs::path& dir);
// Writes a file that only its owner can read (mode 0600 from the start). With exclusive, fails
// when the file exists (O_EXCL); otherwise replaces its content.
Status write_private_file(const fs::path& file, std::string_view data, bool exclusive);
// Limits a file to its owner: group and others lose every permission bit. With create, a missing
// file is made empty with mode 0600 from the start; without, a missing file is no failure. For
// files that another library writes (SQLite's database, its log and shared-memory files, a copy
// it makes), which it creates with the user's default mode.
Status keep_private_file(const fs::path& file, bool create);
// The whole content of a file; the system's error text when it cannot be read (a folder too).
Result<std::string> read_file(const fs::path& file);
// Writes data to a fresh temporary file beside the target and renames it over the target, so a
// reader sees the old or the new content, never a part.
Status replace_file_atomically(const fs::path& file, std::string_view data);

bool running_as_root();

// Starts a program that outlives this one: its own session, no descriptor of ours (standard
// streams go to /dev/null), not our child (so never a zombie of ours). argv[0] is the program
// path. Gives the started process's id.
Result<pid_t> spawn_detached(const std::vector<std::string>& argv);

// Browser executables in the order they are tried: the configured path first (when set), then
// google-chrome-stable, google-chrome, chromium, chromium-browser, microsoft-edge-stable and
// microsoft-edge in every absolute folder of the environment's PATH.
std::vector<fs::path> browser_candidates(const Environment& env,
                                         const std::optional<fs::path>& configured);
// The first candidate that exists as an executable file.
std::optional<fs::path> find_browser_exe(const std::vector<fs::path>& candidates);

std::string error_text(int errno_value);

}  // namespace sembrani::platform
