// Small helpers for the fakes' own tests: one HTTP request to a full URL, and the JSON body of
// an answer.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "util/http_client.h"

namespace sembrani::fakes::test {

inline HttpResponse http(const std::string& method, const std::string& url,
                         HttpHeaders headers = {}, std::optional<std::string> body = std::nullopt) {
  HttpClient client(std::chrono::seconds(30));
  HttpRequest req;
  req.method = method;
  req.url = url;
  req.headers = std::move(headers);
  req.body = std::move(body);
  auto res = client.send(req);
  if (!res) throw std::runtime_error(method + " " + url + ": " + res.error().message);
  return *res;
}

inline nlohmann::json body_json(const HttpResponse& res) {
  return nlohmann::json::parse(res.body, nullptr, false);
}

}  // namespace sembrani::fakes::test
