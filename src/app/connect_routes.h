// POST /api/connect and GET /api/pegawai/detil: the sign-in check, the employee profile read
// from three e-Kinerja endpoints, its role classification, and (connect only) the identity
// stored on the account. On top because it joins the connection, storage and the generators.
#pragma once

#include <string>

#include "cdp/accounts_context.h"
#include "http/reply.h"
#include "http/request.h"
#include "util/json.h"

namespace sembrani::app {

inline constexpr const char* kSignInFirst = "Silakan masuk dulu di jendela Chrome e-Kinerja.";
inline constexpr const char* kIdentityNotSaved =
    "Data pegawai terbaca, tetapi gagal disimpan ke akun: {}";

// The sources: P the short profile, D the detail record (already unwrapped from `data`), K the
// head-of-office answer (null when the call failed).
struct ProfileSources {
  json p = json::object();
  json d = json::object();
  json k = nullptr;
};

// D is the answer's `data` member when the answer is an object holding one, else the answer.
json unwrap_detail(const json& answer);
bool head_of_office_flag(const json& k);
// What connect stores on the account (with is_guru and synced_at).
json build_stored_profile(const ProfileSources& s, const std::string& synced_at);
// What the profile card shows (names, titles, rank, status, superior).
json build_full_profile(const ProfileSources& s);

http::Reply handle_connect(const cdp::AccountsContext& ctx, const http::Request& req);
http::Reply handle_pegawai_detil(const cdp::AccountsContext& ctx, const http::Request& req);

}  // namespace sembrani::app
