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

#include "bench_util.h"

namespace {

using namespace sembrani::bench;
namespace fs = std::filesystem;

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
    ms_to_first_health({program, "--data-dir", kept.string(), "--port", std::to_string(p)}, p);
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
        ms_to_first_health({program, "--data-dir", kept.string(), "--port", std::to_string(p)}, p));
  };
  for (int i = 0; i < runs; ++i) {
    fs::path data = scratch / std::to_string(i);  // a fresh data folder: the full first start
    int p1 = free_port();
    fresh.push_back(ms_to_first_health(
        {program, "--data-dir", data.string(), "--port", std::to_string(p1)}, p1));
    put_todays_copy();
    later_start(second);
    remove_copies();
    later_start(day);
    // The disk's write-back of a copy must not land on the next measured start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int p3 = free_port();
    base.push_back(ms_to_first_health({minimal, std::to_string(p3)}, p3));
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
