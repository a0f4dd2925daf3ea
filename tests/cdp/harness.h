// A CdpContext over test settings, without the rest of the program: what the DevTools and
// runner tests need. The pause between retries is recorded, not slept.
#pragma once

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "support/test_app.h"
#include "util/settings.h"

namespace sembrani::cdp::test {

// The answer with only the message of a failure, for tables that compare texts.
inline Result<json> message_of(KinerjaResult<json> r) {
  if (r) return std::move(*r);
  return std::unexpected(std::move(r.error().message));
}

// The kind of a failure; none for a value.
inline std::optional<FailureKind> kind_of(const KinerjaResult<json>& r) {
  if (r) return std::nullopt;
  return r.error().kind;
}

struct CdpHarness {
  explicit CdpHarness(BuiltinSettings s = testing::test_settings())
      : settings(std::move(s)),
        remote(settings.ekinerja_origin),
        ctx{HttpClient(std::chrono::seconds(20)),
            {},
            settings,
            remote,
            clock,
            [this](std::chrono::milliseconds d) {
              std::lock_guard lock(mu);
              waits.push_back(d);
            }} {}

  std::vector<std::chrono::milliseconds> recorded_waits() {
    std::lock_guard lock(mu);
    return waits;
  }

  BuiltinSettings settings;
  RemoteValues remote;
  Clock clock;
  std::mutex mu;
  std::vector<std::chrono::milliseconds> waits;
  CdpContext ctx;
};

}  // namespace sembrani::cdp::test

namespace sembrani::cdp {
inline const char* kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::NotReached:
      return "NotReached";
    case FailureKind::MaybeSent:
      return "MaybeSent";
    case FailureKind::Refused:
      return "Refused";
    case FailureKind::NotFound:
      return "NotFound";
    case FailureKind::SessionExpired:
      return "SessionExpired";
    case FailureKind::ServiceDown:
      return "ServiceDown";
    case FailureKind::InvalidInput:
      return "InvalidInput";
  }
  return "?";
}
inline void PrintTo(FailureKind kind, std::ostream* os) {
  *os << kind_name(kind);
}
}  // namespace sembrani::cdp

// Failure output for results: the value or the message instead of raw bytes (found through the
// JSON type's namespace).
namespace nlohmann {
inline void PrintTo(const std::expected<json, std::string>& r, std::ostream* os) {
  if (r)
    *os << "value " << r->dump();
  else
    *os << "message \"" << r.error() << "\"";
}
}  // namespace nlohmann
