// Small helpers that several test programs need: a fixed or stepping clock, a fixed random
// source, permission bits, deeply nested JSON texts, a stored batch read or written whole, and the
// wait for job threads before a test tears down.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/storage.h"
#include "util/json.h"
#include "util/random.h"
#include "util/result.h"
#include "util/time.h"

namespace sembrani::testing {

// A clock whose wall time is always this Unix second (its monotonic reading is the real one).
Clock fixed_clock(std::int64_t unix_seconds);
Clock fixed_clock(WallTime at);
// A wall clock that moves one second further at every reading, from this Unix second, so every
// id and start time it stamps is its own.
Clock stepping_clock(std::int64_t first_unix_second);

// The same sequence of words in every run (splitmix64 from the seed); safe from every thread.
RandomSource fixed_random(std::uint64_t seed = 1);

// The permission bits of a file or folder (0600, 0700, ...); fails the test when it cannot be read.
unsigned file_mode(const std::filesystem::path& path);
// Everything below the folder (itself included, links not followed) that its group or others may
// use at all, as "relative/path 0644" lines.
std::vector<std::string> open_to_others(const std::filesystem::path& folder);

// JSON texts nested depth levels deep, written as text: a tree that deep cannot be built, copied
// or printed without overflowing the stack. "[[...]]" and {"a":{"a":...1...}}.
std::string nested_arrays(std::size_t depth);
std::string nested_objects(std::size_t depth);

// The send-history batch as jobs::load_batch reads it; none when there is no such row. A row that
// cannot be read, or a database failure, fails the test (and gives none).
std::optional<json> stored_batch(const db::Storage& storage, const std::string& id);
// Writes (or replaces, clearing its undone mark) a whole batch at once, as a stored batch of
// these records, which the program itself only ever grows one record at a time.
Status save_batch(const db::Storage& storage, const std::string& id, const std::string& account_id,
                  const std::string& type, const std::string& label, const std::string& created_at,
                  const std::vector<json>& records);

// Waits until no job body of this process is running (failing the test when one still runs after
// 30 s). Call it before a test's state goes: a job thread holds references into it.
void wait_for_job_threads();

}  // namespace sembrani::testing
