// POST /api/ai/generate-skp and POST /api/ai/generate-templates: texts written by Gemini with the
// built-in generators standing in. Once the account is resolved both always answer 200 with a
// `source` ("gemini" or "local-smart"): no key, a failed call and an unusable answer all fall
// back to the built-in result, and the failure itself is not reported. What Gemini wrote is
// passed on as data, unchanged; the page's views escape it before it enters markup.
#pragma once

#include "http/reply.h"
#include "http/request.h"
#include "planners/context.h"

namespace sembrani::planners {

http::Reply handle_ai_generate_skp(const PlannerContext& ctx, const http::Request& req);
http::Reply handle_ai_generate_templates(const PlannerContext& ctx, const http::Request& req);

}  // namespace sembrani::planners
