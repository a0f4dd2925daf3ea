#include "skp/server_jobs.h"

namespace sembrani::skp {

std::optional<std::string> server_job_number(const json& data) {
  if (!data.is_object()) return std::nullopt;
  const json* number = member(data, "job_id");
  if (!number) number = member(data, "id");
  if (!number || !number->is_string()) return std::nullopt;
  return number->get<std::string>();
}

}  // namespace sembrani::skp
