// Start-up time: from exec to the first answered GET /api/health, for the program's real start-up
// (tests/test_server: data folder, storage with schema, server thread; the daily copy follows on
// its own thread) and for a minimal cpp-httplib program, as medians and their ratios in one run.
// Three kinds of start: fresh (a new data folder every run: the database is created), second (a
// data folder in use, about 10 MB of send history, today's copy already made: every later start
// of a day) and first of the day (the same folder with today's copy removed before each run).
//
//   bench_startup [runs] [test_server path] [minimal_server path]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One GET /api/health; true when a 200 came back.
bool health(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[256];
    ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    ok = n > 12 && std::string(buf, static_cast<size_t>(n)).starts_with("HTTP/1.1 200");
  }
  ::close(fd);
  return ok;
}

double run_once(const std::vector<std::string>& argv, int port) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  while (!health(port)) {
    if (Clock::now() - t0 > std::chrono::seconds(20)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::string program = argc > 2 ? argv[2] : SEMBRANI_BENCH_TEST_SERVER;
  std::string minimal = argc > 3 ? argv[3] : SEMBRANI_BENCH_MINIMAL_SERVER;
  fs::path scratch = fs::temp_directory_path() / ("sembrani-bench-" + std::to_string(::getpid()));
  std::vector<double> fresh, second, day, base;
  fs::path kept = scratch / "kept";  // the folder of the later starts, made by one start first
  {
    int p = free_port();
    run_once({program, "--data-dir", kept.string(), "--port", std::to_string(p)}, p);
    SQLite::Database db((kept / "sembrani.db").string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    SQLite::Statement insert(
        db,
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
  auto remove_copies = [&] {
    std::error_code ec;
    fs::remove_all(kept / "db-backups", ec);
  };
  // Today's copy as the program names it; a later start only looks whether it is there.
  auto put_todays_copy = [&] {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char name[32];
    std::strftime(name, sizeof name, "sembrani_%Y-%m-%d.db", &utc);
    remove_copies();
    fs::create_directories(kept / "db-backups");
    fs::copy_file(kept / "sembrani.db", kept / "db-backups" / name);
  };
  auto later_start = [&](std::vector<double>& into) {
    int p = free_port();
    into.push_back(
        run_once({program, "--data-dir", kept.string(), "--port", std::to_string(p)}, p));
  };
  for (int i = 0; i < runs; ++i) {
    fs::path data = scratch / std::to_string(i);  // a fresh data folder: the full first start
    int p1 = free_port();
    fresh.push_back(
        run_once({program, "--data-dir", data.string(), "--port", std::to_string(p1)}, p1));
    put_todays_copy();
    later_start(second);
    remove_copies();
    later_start(day);
    // The disk's write-back of a copy must not land on the next measured start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int p3 = free_port();
    base.push_back(run_once({minimal, std::to_string(p3)}, p3));
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  double f = median(fresh), n = median(second), d = median(day), b = median(base);
  std::printf("runs %d\n", runs);
  std::printf("sembrani fresh start to first health answer:        median %.2f ms  ratio %.2f\n", f,
              f / b);
  std::printf("sembrani second start to first health answer:       median %.2f ms  ratio %.2f\n", n,
              n / b);
  std::printf("sembrani first start of a day to first health answer: median %.2f ms  ratio %.2f\n",
              d, d / b);
  std::printf("minimal cpp-httplib server:                         median %.2f ms\n", b);
  return 0;
}
