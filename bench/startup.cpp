// Start-up, in one run beside the bare servers: from exec to the first answered GET /api/health
// of the program's start-up through tests/test_server (data folder choice skipped), of the
// shipped program (`sembrani`, its data folder beside it) without a display and, under Xvfb,
// with one; and from exec to the first painted page of the desktop start-up (tests/test_desktop,
// the shipped start-up with the window module and hooks that say when the page has painted)
// against a bare WebKitGTK window (bench_bare_window) loading the same page from a server that
// is already running. The yardstick of the health starts is bench_minimal_server (cpp-httplib
// alone). Medians of `runs` interleaved starts and their ratios.
//
// Kinds of start: fresh (a new data folder every run: the database is created), second (a data
// folder in use, about 10 MB of send history, today's copy already made: every later start of a
// day) and first of the day (the same folder with today's copy removed before each run).
//
// The shipped program takes no arguments: each runs from a program folder of its own in the
// scratch folder (hard links of the program and the module beside it) and binds its preferred
// port 3864, which must be free.
//
// --other-program adds another build's shipped program (such as the one before a change), measured
// the same way in the same run.
//
//   bench_startup [--runs N] [--test-server P] [--minimal-server P] [--program P]
//                 [--other-program P] [--test-desktop P] [--bare-window P] [--no-window]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "support/child_process.h"

namespace {

using namespace sembrani::bench;
using namespace std::chrono_literals;
using sembrani::testing::ChildProcess;
namespace fs = std::filesystem;

constexpr int kShippedPort = 3864;
constexpr const char* kModule = "sembrani-desktop.so";

bool port_is_free(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return free;
}

// A program folder of its own: the program and, when there is one beside it, its window module.
fs::path program_folder(const fs::path& dir, const fs::path& program) {
  fs::create_directories(dir);
  auto place = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  };
  place(program, dir / program.filename());
  if (fs::exists(program.parent_path() / kModule))
    place(program.parent_path() / kModule, dir / kModule);
  return dir / program.filename();
}

// The process and every process below it (WebKit's web and network processes).
std::vector<pid_t> process_tree(pid_t pid) {
  std::vector<pid_t> all{pid};
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::error_code ec;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(all[i]) + "/task", ec)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child; children >> child;) all.push_back(child);
    }
  }
  return all;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Ends a desktop start and waits until the processes WebKit started for it are gone too (they
// end when their parent does; any still there after 5 s is ended by its pid).
void end_tree(std::unique_ptr<ChildProcess>& process) {
  std::vector<pid_t> tree = process_tree(process->pid());
  process.reset();
  auto deadline = Steady::now() + 5s;
  for (pid_t pid : tree) {
    while (alive(pid) && Steady::now() < deadline) std::this_thread::sleep_for(5ms);
    if (alive(pid)) ::kill(pid, SIGKILL);
  }
}

struct Series {
  std::vector<double> ms;
  double median_ms() const { return ms.empty() ? 0 : median(ms); }
};

// A shipped program's two folders (fresh: its data removed before each start; kept: a copy of
// the kept folder with today's copy) and its four series.
struct Shipped {
  std::string label;
  fs::path fresh_program, kept_program;
  Series fresh, second, display_fresh, display_second;
};

struct Options {
  int runs = 20;
  std::string test_server = SEMBRANI_BENCH_TEST_SERVER;
  std::string minimal = SEMBRANI_BENCH_MINIMAL_SERVER;
  std::string program = SEMBRANI_BENCH_PROGRAM;
  std::string other_program;
  std::string test_desktop = SEMBRANI_BENCH_TEST_DESKTOP;
  std::string bare_window = SEMBRANI_BENCH_BARE_WINDOW;
  bool window = true;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--runs")
      o.runs = std::atoi(value().c_str());
    else if (arg == "--test-server")
      o.test_server = value();
    else if (arg == "--minimal-server")
      o.minimal = value();
    else if (arg == "--program")
      o.program = value();
    else if (arg == "--other-program")
      o.other_program = value();
    else if (arg == "--test-desktop")
      o.test_desktop = value();
    else if (arg == "--bare-window")
      o.bare_window = value();
    else if (arg == "--no-window")
      o.window = false;
    else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      std::exit(2);
    }
  }
  return o;
}

// Fills the folder of the later starts (made by one start first) with about 10 MB of history.
void fill_history(const fs::path& data) {
  SQLite::Database db((data / "sembrani.db").string(), SQLite::OPEN_READWRITE);
  SQLite::Transaction tx(db);
  SQLite::Statement insert(db,
                           "INSERT INTO batches (id, account_id, type, label, created_at, "
                           "records_json) VALUES (?1, 'acc_default', 'daily_push', 'x', 'c', ?2)");
  const std::string records(2000, 'r');
  for (int i = 0; i < 5000; ++i) {
    insert.bind(1, "b" + std::to_string(i));
    insert.bind(2, records);
    insert.exec();
    insert.reset();
  }
  tx.commit();
}

// Today's copy as the program names it; a later start only looks whether it is there.
void put_todays_copy(const fs::path& data) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char name[32];
  std::strftime(name, sizeof name, "sembrani_%Y-%m-%d.db", &utc);
  std::error_code ec;
  fs::remove_all(data / "db-backups", ec);
  fs::create_directories(data / "db-backups");
  fs::copy_file(data / "sembrani.db", data / "db-backups" / name);
}

ChildProcess::Env display_env(const std::string& display, const fs::path& home) {
  return {{"DISPLAY", display},
          {"WAYLAND_DISPLAY", ""},
          {"HOME", home.string()},
          {"XDG_DATA_HOME", (home / "share").string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"NO_AT_BRIDGE", "1"}};
}

// Exec to the first "PAINTED " line of a desktop start, in ms; the start is ended after.
std::optional<double> ms_to_painted(std::vector<std::string> argv, ChildProcess::Env env) {
  auto t0 = Steady::now();
  auto process = std::make_unique<ChildProcess>(std::move(argv), std::move(env));
  std::optional<double> ms;
  while (auto line = process->read_line(30s)) {
    if (line->starts_with("PAINTED ")) {
      ms = elapsed_ms(t0);
      break;
    }
  }
  if (!ms) std::fprintf(stderr, "no painted page: %s\n", process->stderr_text().c_str());
  end_tree(process);
  return ms;
}

// Exec to the first answered health request of the shipped program with a display, in ms.
double ms_to_health_with_display(const fs::path& program, ChildProcess::Env env) {
  auto t0 = Steady::now();
  auto process = std::make_unique<ChildProcess>(std::vector<std::string>{program.string()}, env);
  wait_for_health(kShippedPort, t0);
  double ms = elapsed_ms(t0);
  end_tree(process);
  return ms;
}

void line(const char* what, const Series& s, double base) {
  if (s.ms.empty()) return;
  std::printf("%-64s median %8.2f ms  ratio %5.2f\n", what, s.median_ms(), s.median_ms() / base);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  // The starts "without a display" must not find this session's.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  fs::path scratch = fs::temp_directory_path() / ("sembrani-bench-" + std::to_string(::getpid()));
  fs::path kept = scratch / "kept";
  {
    int p = free_port();
    ms_to_first_health({o.test_server, "--data-dir", kept.string(), "--port", std::to_string(p)},
                       p);
    fill_history(kept);
  }

  std::vector<Shipped> shipped;
  if (!port_is_free(kShippedPort))
    std::fprintf(stderr, "port %d is taken: no starts of the shipped program\n", kShippedPort);
  else
    for (const auto& [label, path] :
         {std::pair{"sembrani", o.program}, std::pair{"other sembrani", o.other_program}}) {
      if (path.empty() || !fs::exists(path)) continue;
      const fs::path dir = scratch / ("shipped-" + std::to_string(shipped.size()));
      Shipped one;
      one.label = label;
      one.fresh_program = program_folder(dir / "fresh", path);
      one.kept_program = program_folder(dir / "kept", path);
      fs::copy(kept, dir / "kept" / "data", fs::copy_options::recursive);
      put_todays_copy(dir / "kept" / "data");
      shipped.push_back(std::move(one));
    }
  fs::create_directories(scratch / "home");
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch / "home" / "share").c_str(), 1);

  // The window part: one Xvfb for the run and a server for the bare window's page.
  std::unique_ptr<ChildProcess> xvfb, page_server;
  std::string display;
  std::uint16_t page_port = 0;
  const bool window = o.window && access("/usr/bin/Xvfb", X_OK) == 0 && fs::exists(o.bare_window);
  if (window) {
    xvfb = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
    auto number = xvfb->read_line(20s);
    if (!number) {
      std::fprintf(stderr, "Xvfb gave no display\n");
      return 1;
    }
    display = ":" + *number;
    page_server = std::make_unique<ChildProcess>(std::vector<std::string>{
        o.test_server, "--data-dir", (scratch / "page").string(), "--port", "0"});
    page_port = page_server->wait_for_port(20s);
  } else if (o.window) {
    std::fprintf(stderr, "no Xvfb or bench_bare_window: no window starts\n");
  }

  Series fresh, second, day, base, painted, bare;
  auto ours = [&](Series& into, const fs::path& data) {
    int p = free_port();
    into.ms.push_back(ms_to_first_health(
        {o.test_server, "--data-dir", data.string(), "--port", std::to_string(p)}, p));
  };
  auto remove_data = [&](const fs::path& program) {
    std::error_code ec;
    fs::remove_all(program.parent_path() / "data", ec);
  };
  for (int i = 0; i < o.runs; ++i) {
    ours(fresh, scratch / std::to_string(i));  // a fresh data folder: the full first start
    put_todays_copy(kept);
    ours(second, kept);
    std::error_code ec;
    fs::remove_all(kept / "db-backups", ec);
    ours(day, kept);
    // The disk's write-back of a copy must not land on the next measured start.
    std::this_thread::sleep_for(200ms);
    int p = free_port();
    base.ms.push_back(ms_to_first_health({o.minimal, std::to_string(p)}, p));
    for (Shipped& one : shipped) {
      remove_data(one.fresh_program);
      one.fresh.ms.push_back(ms_to_first_health({one.fresh_program.string()}, kShippedPort));
      one.second.ms.push_back(ms_to_first_health({one.kept_program.string()}, kShippedPort));
    }
    if (!window) continue;
    const fs::path home = scratch / ("home-" + std::to_string(i));
    for (Shipped& one : shipped) {
      remove_data(one.fresh_program);
      one.display_fresh.ms.push_back(ms_to_health_with_display(
          one.fresh_program, display_env(display, home / (one.label + " fresh"))));
      one.display_second.ms.push_back(ms_to_health_with_display(
          one.kept_program, display_env(display, home / (one.label + " second"))));
    }
    if (auto ms = ms_to_painted(
            {o.test_desktop, "--data-dir", (home / "desktop-data").string(), "--port", "0"},
            display_env(display, home / "desktop")))
      painted.ms.push_back(*ms);
    const std::string page = "http://127.0.0.1:" + std::to_string(page_port) + "/";
    if (auto ms = ms_to_painted({o.bare_window, page}, display_env(display, home / "bare")))
      bare.ms.push_back(*ms);
  }
  page_server.reset();
  xvfb.reset();
  std::error_code ec;
  fs::remove_all(scratch, ec);

  const double b = base.median_ms();
  std::printf("runs %d\n", o.runs);
  line("test_server fresh start to first health answer:", fresh, b);
  line("test_server second start to first health answer:", second, b);
  line("test_server first start of a day to first health answer:", day, b);
  for (const Shipped& one : shipped) {
    line((one.label + ", no display, fresh start to first health answer:").c_str(), one.fresh, b);
    line((one.label + ", no display, second start to first health answer:").c_str(), one.second, b);
    line((one.label + ", Xvfb, fresh start to first health answer:").c_str(), one.display_fresh, b);
    line((one.label + ", Xvfb, second start to first health answer:").c_str(), one.display_second,
         b);
  }
  std::printf("%-64s median %8.2f ms\n", "minimal cpp-httplib server:", b);
  if (!painted.ms.empty() && !bare.ms.empty()) {
    line("test_desktop, Xvfb, fresh start to first painted page:", painted, bare.median_ms());
    std::printf("%-64s median %8.2f ms\n",
                "bare WebKitGTK window to first painted page:", bare.median_ms());
  }
  return 0;
}
