#include "planners/ai_routes.h"

#include "daily/plan_route.h"
#include "daily/planner.h"
#include "db/accounts.h"
#include "generator/ai_prompt.h"
#include "generator/classify.h"
#include "generator/gemini.h"
#include "generator/gemini_client.h"
#include "generator/skp_draft.h"
#include "planners/common.h"
#include "route/kit.h"
#include "util/text.h"

namespace sembrani::planners {

namespace {

constexpr const char* kSourceGemini = "gemini";
constexpr const char* kSourceLocal = "local-smart";
constexpr const char* kPlaceholderPosition = "ASN";
constexpr const char* kPlaceholderUnit = "Instansi Pemerintah";

// The request's text unless it is blank or the page's placeholder for "no profile known".
std::string chosen_text(const json& body, std::string_view key, std::string_view placeholder,
                        const std::string& from_profile) {
  auto v = text_of(body, key);
  if (v && !trim(*v).empty() && *v != placeholder) return *v;
  return from_profile;
}

std::optional<std::string> requested_model(const json& body) {
  auto m = text_of(body, "model");
  if (m && generator::is_supported_gemini_model(*m)) return m;
  return std::nullopt;
}

std::string role_of(const std::string& position, const std::string& unit, bool is_kadis) {
  return generator::role_label(generator::classify_profile(position, unit, "", "", is_kadis));
}

// Gemini's answer read as JSON; none when the call or the reading failed.
std::optional<json> ask_gemini(const db::Storage& storage, const generator::GeminiRoad& road,
                               const std::string& prompt, const std::optional<std::string>& model,
                               std::string& used_model) {
  auto answer = generator::gemini_generate(storage, road, prompt, model);
  if (!answer) return std::nullopt;
  used_model = answer->model;
  return generator::parse_ai_json(answer->text);
}

}  // namespace

http::Reply handle_ai_generate_skp(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;

  daily::ProfileFlags flags = daily::profile_flags(account.profile);
  std::string position = chosen_text(body, "jabatan", kPlaceholderPosition, flags.jabatan);
  std::string unit = chosen_text(body, "unitKerja", kPlaceholderUnit, flags.unit_kerja);
  std::int64_t year = int_of(body, "year").value_or(utc_year(ctx.clock) + 1);
  const json* listed = list_of(body, "existingRhks");
  json existing = listed ? *listed : json::array();
  auto local = [&] {
    return generator::local_skp_generator(existing, position, unit, flags.is_kadis);
  };

  if (generator::gemini_config(ctx.storage, ctx.gemini.environment).key.empty())
    return http::json_ok({{"source", kSourceLocal},
                          {"model", nullptr},
                          {"roleProfile", role_of(position, unit, flags.is_kadis)},
                          {"suggestion", local()}});

  std::string prompt =
      generator::skp_prompt(year, position, unit, account.profile, text_of(body, "referenceText"));
  std::string used_model;
  auto parsed = ask_gemini(ctx.storage, ctx.gemini, prompt, requested_model(body), used_model);
  if (parsed && parsed->is_object() && list_of(*parsed, "rhks"))
    return http::json_ok(
        {{"source", kSourceGemini}, {"model", used_model}, {"suggestion", std::move(*parsed)}});
  return http::json_ok({{"source", kSourceLocal}, {"model", nullptr}, {"suggestion", local()}});
}

http::Reply handle_ai_generate_templates(const PlannerContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;

  daily::ProfileFlags flags = daily::profile_flags(account.profile);
  std::uint64_t n = generator::template_count(member(body, "count"));
  const json* listed = list_of(body, "renaksis");
  json renaksis = listed ? *listed : json::array();
  auto local = [&] {
    return generator::local_template_variants(renaksis, n, flags.jabatan, flags.unit_kerja,
                                              flags.is_kadis, daily::program_plan_deps().classify);
  };

  if (generator::gemini_config(ctx.storage, ctx.gemini.environment).key.empty())
    return http::json_ok({{"source", kSourceLocal},
                          {"model", nullptr},
                          {"roleProfile", role_of(flags.jabatan, flags.unit_kerja, flags.is_kadis)},
                          {"templates", local()}});

  std::string prompt = generator::templates_prompt(n, account.profile, renaksis);
  std::string used_model;
  auto parsed = ask_gemini(ctx.storage, ctx.gemini, prompt, requested_model(body), used_model);
  if (parsed && parsed->is_object())
    return http::json_ok(
        {{"source", kSourceGemini}, {"model", used_model}, {"templates", std::move(*parsed)}});
  return http::json_ok({{"source", kSourceLocal}, {"model", nullptr}, {"templates", local()}});
}

}  // namespace sembrani::planners
