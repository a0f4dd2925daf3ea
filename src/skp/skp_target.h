// The SKP and account most SKP routes work on: the SKP id the request names, which must not be
// empty, and the active account its calls go through.
#pragma once

#include <expected>
#include <string>

#include "db/accounts.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::skp {

inline constexpr const char* kPickSkpFirst = "Pilih SKP dulu.";

struct SkpTarget {
  std::string skp_id;
  db::Account account;
};

// The query's "skpId" (as given) and the active account; otherwise the reply that ends the
// request: the unreadable query, 400 kPickSkpFirst, or 500 when no account resolves. The SKP is
// asked for before the account is looked up.
std::expected<SkpTarget, http::Reply> skp_target_of_query(const db::Storage& storage,
                                                          const http::Request& req);
// The same from the JSON body's "skpId" text, trimmed.
std::expected<SkpTarget, http::Reply> skp_target_of_body(const db::Storage& storage,
                                                         const http::Request& req);

}  // namespace sembrani::skp
