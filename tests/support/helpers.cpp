#include "support/helpers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "jobs/history.h"
#include "jobs/jobs.h"
#include "support/job_threads.h"

namespace sembrani::testing {

Clock fixed_clock(std::int64_t unix_seconds) {
  return fixed_clock(WallTime{std::chrono::seconds(unix_seconds)});
}

Clock fixed_clock(WallTime at) {
  Clock c;
  c.wall = [at] { return at; };
  return c;
}

Clock stepping_clock(std::int64_t first_unix_second) {
  auto next = std::make_shared<std::atomic<std::int64_t>>(first_unix_second);
  Clock c;
  c.wall = [next] { return WallTime{std::chrono::seconds(next->fetch_add(1))}; };
  return c;
}

RandomSource fixed_random(std::uint64_t seed) {
  auto state = std::make_shared<std::atomic<std::uint64_t>>(seed);
  return [state] {
    std::uint64_t z = state->fetch_add(0x9e3779b97f4a7c15ULL) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
}

unsigned file_mode(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

std::vector<std::string> open_to_others(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  auto look = [&](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    out.push_back(p.lexically_relative(folder).string() + " " + mode);
  };
  look(folder);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    look(it->path());
  EXPECT_FALSE(ec) << folder << ": " << ec.message();
  return out;
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += "{\"a\":";
  return out + "1" + std::string(depth, '}');
}

Status save_batch(const db::Storage& storage, const std::string& id, const std::string& account_id,
                  const std::string& type, const std::string& label, const std::string& created_at,
                  const std::vector<json>& records) {
  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT OR REPLACE INTO batches (id, account_id, type, label, created_at, "
                        "count, records_json, undone) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)");
    q.bind(1, id);
    q.bind(2, account_id);
    q.bind(3, type);
    q.bind(4, label);
    q.bind(5, created_at);
    q.bind(6, static_cast<std::int64_t>(records.size()));
    q.bind(7, dump_compact(json(records)));
    q.exec();
  });
}

std::optional<json> stored_batch(const db::Storage& storage, const std::string& id) {
  auto batch = jobs::load_batch(storage, id);
  if (batch) return std::move(*batch);
  if (batch.error().kind != LocalKind::NotFound) ADD_FAILURE() << batch.error().message;
  return std::nullopt;
}

void wait_for_job_threads() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (jobs::running_job_threads() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(jobs::running_job_threads(), 0u) << "a job thread is still running";
}

}  // namespace sembrani::testing
