// Built-in settings: the values the program is built with. Tests construct their own copy to point
// the program at local fakes; nothing in the shipped program reads them from the environment.
// Plain data, read-only once the program runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sembrani {

// The program version, from the build (the CMake project version).
extern const char* const kVersion;

struct BuiltinSettings {
  // e-Kinerja: the https origin (no trailing "/") and the registered domain that a remote
  // configuration may move the origin within.
  std::string ekinerja_origin = "https://kinerja.bkn.go.id";
  std::string ekinerja_domain = "bkn.go.id";
  // Host names whose pages mean "still signing in" (single sign-on, the national ASN portal).
  std::string sso_host = "sso-siasn.bkn.go.id";
  std::string portal_host = "asndigital.bkn.go.id";
  // Origin of the single-sign-on token endpoint used by background renewal.
  std::string sso_origin = "https://sso-siasn.bkn.go.id";

  // The maker's configuration server and its Ed25519 verification key (Base64 of the DER
  // SubjectPublicKeyInfo). Empty: no configuration is fetched.
  std::string config_server_url;
  std::string config_verify_key;

  // The Gemini API (no trailing "/"). The user's AI key is sent wherever this points, so it is
  // built in like the e-Kinerja origin: no setting, remote configuration or environment variable
  // moves it. Only the test entry point and tests point it at a local fake.
  std::string gemini_origin = "https://generativelanguage.googleapis.com";
  // One generation call as a whole, from the connection to the end of the answer body.
  std::chrono::milliseconds gemini_timeout{45000};

  // A browser to try before the usual names on PATH.
  std::optional<std::filesystem::path> browser_path;

  std::uint16_t preferred_port = 3864;
};

}  // namespace sembrani
