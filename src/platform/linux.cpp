#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/platform.h"
#include "util/crypto.h"

namespace sembrani::platform {

std::string error_text(int e) {
  return std::generic_category().message(e);
}

fs::path program_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return ".";
  return exe.parent_path();
}

namespace {

// The variable as a path when it is set to an absolute one.
std::optional<fs::path> absolute_variable(const Environment& env, const std::string& name) {
  auto value = env.get(name);
  if (!value || value->empty() || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

}  // namespace

std::optional<fs::path> user_data_dir(const Environment& env) {
  if (auto x = absolute_variable(env, "XDG_DATA_HOME")) return x;
  if (auto home = absolute_variable(env, "HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> private_temp_dir(const Environment& env) {
  fs::path tmp = absolute_variable(env, "TMPDIR").value_or("/tmp");
  fs::path dir = tmp / ("sembrani-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat: a link planted by someone else must not redirect our data.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return std::nullopt;
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

Status create_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  if (::chmod(dir.c_str(), 0700) != 0) return fail(error_text(errno));
  return {};
}

Status write_private_file(const fs::path& file, std::string_view data, bool exclusive) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(file.c_str(), flags, 0600);
  if (fd < 0) return fail(error_text(errno));
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(error_text(e));
    }
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return fail(error_text(e));
  }
  if (::close(fd) != 0) return fail(error_text(errno));
  return {};
}

Status keep_private_file(const fs::path& file, bool create) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return !create && errno == ENOENT ? Status{} : fail(error_text(errno));
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = errno;
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)
    e = errno;
  ::close(fd);
  if (e != 0) return fail(error_text(e));
  return {};
}

Result<std::string> read_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(error_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(error_text(e));
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status replace_file_atomically(const fs::path& file, std::string_view data) {
  // A unique name per write: two writers never share (and truncate) one temporary file.
  std::string suffix = crypto::hex_encode(crypto::random_bytes(6).value_or("tmp"));
  fs::path tmp = file;
  tmp += ".tmp-" + suffix;
  if (auto st = write_private_file(tmp, data, true); !st) return st;
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(error_text(e));
  }
  return {};
}

bool running_as_root() {
  return ::geteuid() == 0;
}

Result<pid_t> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(error_text(EINVAL));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Two pipes back from the children: the grandchild's pid, and errno when exec fails. Both are
  // close-on-exec, so a successful exec closes them and the read sees end-of-file.
  int pid_pipe[2], err_pipe[2];
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return fail(error_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(pid_pipe[0]);
    ::close(pid_pipe[1]);
    return fail(error_text(e));
  }
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  pid_t child = ::fork();
  if (child < 0) {
    int e = errno;
    for (int fd : {pid_pipe[0], pid_pipe[1], err_pipe[0], err_pipe[1], devnull})
      if (fd >= 0) ::close(fd);
    return fail(error_text(e));
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      (void)!::write(pid_pipe[1], &grandchild, sizeof grandchild);
      ::_exit(grandchild > 0 ? 0 : 1);
    }
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    // Every other descriptor (the listening socket included) must not outlive exec.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(args[0], args.data());
    int e = errno;
    (void)!::write(err_pipe[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(pid_pipe[1]);
  ::close(err_pipe[1]);
  if (devnull >= 0) ::close(devnull);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t grandchild = -1;
  ssize_t n = ::read(pid_pipe[0], &grandchild, sizeof grandchild);
  ::close(pid_pipe[0]);
  int exec_errno = 0;
  ssize_t m;
  do {
    m = ::read(err_pipe[0], &exec_errno, sizeof exec_errno);
  } while (m < 0 && errno == EINTR);
  ::close(err_pipe[0]);
  if (n != sizeof grandchild || grandchild <= 0) return fail(error_text(EAGAIN));
  if (m == sizeof exec_errno) return fail(error_text(exec_errno));
  return grandchild;
}

std::optional<std::string> Environment::process_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

Environment Environment::fixed(std::map<std::string, std::string> variables) {
  return Environment{[vars = std::move(variables)](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  }};
}

std::vector<fs::path> browser_candidates(const Environment& env,
                                         const std::optional<fs::path>& configured) {
  const std::string path_text = env.get("PATH").value_or("");
  const std::string_view path_env = path_text;
  static constexpr const char* kNames[] = {
      "google-chrome-stable", "google-chrome",         "chromium",
      "chromium-browser",     "microsoft-edge-stable", "microsoft-edge"};
  std::vector<fs::path> dirs;
  size_t start = 0;
  while (start <= path_env.size()) {
    size_t end = path_env.find(':', start);
    if (end == std::string_view::npos) end = path_env.size();
    std::string_view dir = path_env.substr(start, end - start);
    // Relative PATH entries would make the choice depend on the working folder.
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    start = end + 1;
  }
  std::vector<fs::path> out;
  if (configured && !configured->empty()) out.push_back(*configured);
  for (const char* name : kNames)
    for (const auto& d : dirs) out.push_back(d / name);
  return out;
}

std::optional<fs::path> find_browser_exe(const std::vector<fs::path>& candidates) {
  for (const auto& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(c.c_str(), X_OK) == 0)
      return c;
  }
  return std::nullopt;
}

}  // namespace sembrani::platform
