/*
 * Runs the fake in-process and checks it over real HTTP, while the same object's setters and
 * getters change and inspect its state between requests. Each test builds its own fake, so nothing
 * carries over from one test to the next. Many tests use the echo endpoint, which answers 200 once
 * the token and XSRF checks have passed, so the status shows the outcome of those checks alone.
 * The tests cover authorization, routing, scripts and handlers, the page and its adapter, record
 * deletion and scenarios.
 */
#include "fakes/ekinerja_fake.h"

#include <gtest/gtest.h>

#include "fakes/fake_test_support.h"
#include "fakes/fake_tokens.h"

namespace sembrani::fakes {
namespace {

using test::body_json;
using test::http;

HttpHeaders bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

TEST(FakeEkinerjaApi, AcceptsOnlyTheCurrentPageTokenAndAcceptedTokens) {
  FakeEkinerja fake;
  std::string first = fake.page_token();
  fake.accept_token("cached-token");
  // Unexpired and made by the fake's own token maker, yet refused below, because accept_sso_tokens
  // is off by default.
  std::string realm = make_access_token(kFakeUsername, unix_now() + 600);
  struct Case {
    std::optional<std::string> authorization;
    long status;
  };
  // The lower-case scheme passes because its case is ignored, while "Basic" fails even with a
  // valid token. "Bearer " yields 401 whether or not the trailing blank survives transport: with
  // it the token is empty, without it the scheme does not match.
  for (const auto& c :
       {Case{std::nullopt, 401}, Case{"Bearer " + first, 200}, Case{"bearer " + first, 200},
        Case{"Bearer cached-token", 200}, Case{"Basic " + first, 401}, Case{"Bearer ", 401},
        Case{"Bearer " + realm, 401}}) {
    HttpHeaders h;
    if (c.authorization) h.emplace_back("Authorization", *c.authorization);
    auto res = http("GET", fake.origin() + "/api/__echo/x", h);
    EXPECT_EQ(res.status, c.status) << c.authorization.value_or("(none)");
    if (c.status == 401) {
      // Compares the whole body, so data has to be present as null and not just left out.
      EXPECT_EQ(
          body_json(res),
          nlohmann::json({{"success", false}, {"data", nullptr}, {"message", "Unauthenticated."}}));
    }
  }

  // A new page token replaces the old one: the old is refused from then on.
  fake.set_page_token("second");
  EXPECT_EQ(http("GET", fake.origin() + "/api/__echo/x", bearer(first)).status, 401);
  EXPECT_EQ(http("GET", fake.origin() + "/api/__echo/x", bearer("second")).status, 200);
}

TEST(FakeEkinerjaApi, AcceptsUnexpiredRealmAccessTokensWhenAsked) {
  FakeEkinerja fake;
  fake.accept_sso_tokens(true);
  std::string good = make_access_token(kFakeUsername, unix_now() + 600);
  std::string tampered = good;
  // The offset lands on the fifth payload character; flipping its lowest bit swaps it for another
  // character and leaves the header and signature as they were.
  tampered[tampered.find('.') + 5] ^= 1;  // payload changed, signature no longer matches
  struct Case {
    std::string token;
    long status;
  };
  // The refused tokens differ from the good one in a single respect each: expired one second ago,
  // a refresh token with plenty of time left, or altered after signing.
  for (const auto& c :
       {Case{good, 200}, Case{make_access_token(kFakeUsername, unix_now() - 1), 401},
        Case{make_refresh_token(kFakeUsername, unix_now() + 600), 401}, Case{tampered, 401}}) {
    EXPECT_EQ(http("GET", fake.origin() + "/api/__echo/x", bearer(c.token)).status, c.status)
        << c.token;
  }
}

TEST(FakeEkinerjaApi, RoutesOnTheRawTargetDecodingEachSegmentOnItsOwn) {
  FakeEkinerja fake;
  // The target mixes the cases that are easy to get wrong: an encoded slash, an encoded space, a
  // multi-byte character, a plus sign and a query parameter without a value.
  auto res = http("POST", fake.origin() + "/api/__echo/a%2Fb/c%20d/%E2%82%AC/x+y?q=1%2F2&r",
                  {{"Authorization", "Bearer " + fake.page_token()},
                   {"X-Probe", "a%2Fb"},
                   {"Content-Type", "application/json"}},
                  R"({"k":1})");
  ASSERT_EQ(res.status, 200);
  auto data = body_json(res)["data"];
  // "a%2Fb" stays one segment after decoding, and "+" in a path remains a plus sign rather than
  // becoming a space. The "api" and "__echo" segments are not part of the list.
  EXPECT_EQ(data["segments"], nlohmann::json({"a/b", "c d", "\u20ac", "x+y"}));
  // The query and target are reported undecoded, in contrast to the segments.
  EXPECT_EQ(data["query"], "q=1%2F2&r");
  EXPECT_EQ(data["target"], "/api/__echo/a%2Fb/c%20d/%E2%82%AC/x+y?q=1%2F2&r");
  EXPECT_EQ(data["method"], "POST");
  EXPECT_EQ(data["body"], R"({"k":1})");
  // Header values arrive exactly as sent, never decoded.
  EXPECT_EQ(data["headers"]["x-probe"], "a%2Fb");

  auto recorded = fake.api_requests();
  ASSERT_EQ(recorded.size(), 1u);
  // The recorded request keeps the two leading segments that the echo answer leaves out.
  EXPECT_EQ(recorded[0].segments,
            (std::vector<std::string>{"api", "__echo", "a/b", "c d", "\u20ac", "x+y"}));
  // query_param decodes the value, so "1%2F2" is read as "1/2", although the raw query above is
  // unchanged.
  EXPECT_EQ(recorded[0].query_param("q"), "1/2");
  // Asks for the name in a different case from the one sent, which shows that the lookup ignores
  // case.
  EXPECT_EQ(recorded[0].header("x-PROBE"), "a%2Fb");
}

TEST(FakeEkinerjaApi, HandlersCaptureWholeSegmentsAndTheLatestMatchWins) {
  FakeEkinerja fake;
  // Makes handlers that report their own tag, so the answer tells which registration served the
  // request. The tag is captured by value because the handler outlives this call.
  auto captured = [](std::string tag) {
    return [tag](const RecordedRequest&, const std::vector<std::string>& caps) {
      return Answer::envelope({{"tag", tag}, {"caps", caps}});
    };
  };
  fake.on("GET", "/api/skp/{}/renaksi/{}", captured("first"));
  // Same method and pattern as the line before, so only the order of registration can decide
  // between them.
  fake.on("GET", "/api/skp/{}/renaksi/{}", captured("second"));
  fake.on("POST", "/api/skp/{}", captured("post"));
  auto h = bearer(fake.page_token());

  // The path has five segments, and the two "{}" positions capture "a/b" and "7" in that order.
  auto res = http("GET", fake.origin() + "/api/skp/a%2Fb/renaksi/7", h);
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(body_json(res)["data"], nlohmann::json({{"tag", "second"}, {"caps", {"a/b", "7"}}}));
  // The same text with a real "/" has one segment more and matches nothing.
  EXPECT_EQ(http("GET", fake.origin() + "/api/skp/a/b/renaksi/7", h).status, 404);
  // Only the method registered matches.
  EXPECT_EQ(http("GET", fake.origin() + "/api/skp/1", h).status, 404);
  // No cookie is sent, so this write needs no XSRF header.
  EXPECT_EQ(body_json(http("POST", fake.origin() + "/api/skp/1", h, "{}"))["data"]["tag"], "post");
}

TEST(FakeEkinerjaApi, ScriptsAnswerInTurnRepeatTheLastAndWinOverHandlers) {
  FakeEkinerja fake;
  // Registered for the same path as the script, so an answer of "handler" would show that the
  // script had lost.
  fake.on("GET", "/api/pegawai/detil",
          [](const RecordedRequest&, const auto&) { return Answer::envelope("handler"); });
  fake.script(
      "GET", "/api/pegawai/detil",
      {Answer::json(503, {{"message", "down"}}), Answer::text(502, "<html>Bad</html>", "text/html"),
       Answer::envelope({{"nip", "1"}})});
  auto url = fake.origin() + "/api/pegawai/detil";
  auto h = bearer(fake.page_token());

  std::vector<long> statuses;
  // Four requests against three answers: the fourth one repeats the last answer and gets 200
  // again.
  for (int i = 0; i < 4; ++i) statuses.push_back(http("GET", url, h).status);
  EXPECT_EQ(statuses, (std::vector<long>{503, 502, 200, 200}));

  fake.script("GET", "pegawai/none", {});  // an empty script is no script
  // Leaves out the leading slash, yet replaces the script above, since both spellings lead to the
  // same key. The new script starts from its first answer.
  fake.script("GET", "api/pegawai/detil", {Answer::text(502, "<html>Bad</html>", "text/html")});
  auto res = http("GET", url, h);
  EXPECT_EQ(res.body, "<html>Bad</html>");
  EXPECT_EQ(res.header("content-type"), "text/html");

  // A script answers only requests that pass the token check, and only its own method.
  EXPECT_EQ(http("GET", url, bearer("wrong")).status, 401);
  // The path has a script and a handler, but both are for GET, so a POST with a valid token ends
  // in 404.
  EXPECT_EQ(http("POST", url, h, "{}").status, 404);
}

TEST(FakeEkinerjaApi, ADelayedAnswerOutlastsTheClientAndDoesNotHoldUpTheFake) {
  // Held by pointer so that the test can end the fake at a chosen moment, while the delayed answer
  // is still pending.
  auto fake = std::make_unique<FakeEkinerja>();
  Answer slow = Answer::envelope("late");
  // The delay is far longer than the request's 300 ms limit, so the client is certain to give up
  // first.
  slow.delay = std::chrono::minutes(10);
  fake->script("GET", "/api/slow", {slow});
  HttpClient client(std::chrono::seconds(30));
  HttpRequest req;
  req.url = fake->origin() + "/api/slow";
  req.headers = bearer(fake->page_token());
  req.timeout = std::chrono::milliseconds(300);
  auto res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().timed_out);
  // Ending the fake cuts the wait short (a hang here runs into the test's time limit).
  fake.reset();
}

TEST(FakeEkinerjaApi, WritesFromThePageNeedTheDecodedXsrfValue) {
  FakeEkinerja fake;
  std::string cookie = fake.page_cookie_header();
  std::string encoded = percent_encode(fake.xsrf());
  // Guards the test itself: if encoding changed nothing, the encoded and plain cases below would
  // send the same header and could not be told apart.
  ASSERT_NE(encoded, fake.xsrf());  // the default value changes when URL-encoded
  struct Case {
    std::string method;
    bool page_cookie;
    std::optional<std::string> xsrf;
    long status;
  };
  // The second case sends the cookie's encoded form and is refused, which catches a client that
  // forgets to decode. The last two show the limits of the rule: a GET with the cookie passes
  // without the header, and so does a POST without the cookie.
  for (const auto& c :
       {Case{"POST", true, std::nullopt, 419}, Case{"POST", true, encoded, 419},
        Case{"POST", true, "other", 419}, Case{"POST", true, fake.xsrf(), 200},
        Case{"DELETE", true, std::nullopt, 419}, Case{"PUT", true, fake.xsrf(), 200},
        Case{"GET", true, std::nullopt, 200}, Case{"POST", false, std::nullopt, 200}}) {
    HttpHeaders h = bearer(fake.page_token());
    if (c.page_cookie) h.emplace_back("Cookie", cookie);
    if (c.xsrf) h.emplace_back("X-XSRF-TOKEN", *c.xsrf);
    auto body = c.method == "GET" ? std::nullopt : std::optional<std::string>("{}");
    auto res = http(c.method, fake.origin() + "/api/__echo/w", h, body);
    EXPECT_EQ(res.status, c.status)
        << c.method << " cookie=" << c.page_cookie << " xsrf=" << c.xsrf.value_or("(none)");
    if (c.status == 419) {
      EXPECT_EQ(body_json(res)["message"], "CSRF token mismatch.");
    }
  }
}

TEST(FakeEkinerjaPage, ServesThePageWithCookiesThatNeedDecoding) {
  FakeEkinerja fake;
  // Contains "=", "/" and "+", which all change under percent-encoding, so the exact cookie text
  // below proves the encoding.
  fake.set_xsrf("a=b/c+d");
  auto root = http("GET", fake.origin() + "/");
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.header("location"), "/skp");

  auto page = http("GET", fake.origin() + "/skp");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<div id=\"app\""), std::string::npos);
  std::vector<std::string> cookies;
  // Collects every value because the two cookies come as separate headers under one name, where a
  // single lookup could not show both.
  for (const auto& [k, v] : page.headers)
    if (k == "set-cookie") cookies.push_back(v);
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0], "XSRF-TOKEN=a%3Db%2Fc%2Bd; Path=/; SameSite=Lax");
  EXPECT_TRUE(cookies[1].starts_with(std::string(kPageSessionCookie) + "="));
  EXPECT_NE(cookies[1].find("HttpOnly"), std::string::npos);
  EXPECT_EQ(http("GET", fake.origin() + "/nowhere").status, 404);
}

TEST(FakeEkinerjaPage, AdapterStateFollowsTheTestWithoutAReload) {
  FakeEkinerja fake;
  auto state_url = fake.origin() + "/__fake/keycloak/state";
  struct Case {
    PageState state;
    const char* name;
    bool authenticated;
  };
  // Reads the endpoint the page's adapter uses, so a state change is seen with no page load in
  // between.
  for (const auto& c : {Case{PageState::SignedIn, "signed-in", true},
                        Case{PageState::SignedOut, "signed-out", false},
                        Case{PageState::NoAdapter, "no-adapter", false}}) {
    fake.set_page_state(c.state);
    auto s = body_json(http("GET", state_url));
    EXPECT_EQ(s["state"], c.name);
    EXPECT_EQ(s["authenticated"], c.authenticated) << c.name;
    EXPECT_EQ(s["token"].is_string(), c.authenticated) << c.name;
  }

  fake.set_page_state(PageState::SignedIn);
  auto s = body_json(http("GET", state_url));
  EXPECT_EQ(s["token"], fake.page_token());
  EXPECT_EQ(s["refreshToken"], fake.page_refresh_token());
  EXPECT_EQ(s["tokenParsed"]["preferred_username"], kFakeUsername);
  std::int64_t now = unix_now();
  EXPECT_GT(s["tokenParsed"]["exp"].get<std::int64_t>(), now);
  // Holds because a fresh fake's tokens last 300 and 1800 seconds. A client may rely on the
  // refresh token outliving the access token.
  EXPECT_GT(s["refreshTokenParsed"]["exp"].get<std::int64_t>(),
            s["tokenParsed"]["exp"].get<std::int64_t>());
  // A token that is no JWT has no parsed form.
  fake.set_page_token("opaque");
  EXPECT_TRUE(body_json(http("GET", state_url))["tokenParsed"].is_null());
}

TEST(FakeEkinerjaPage, UpdateTokenRotatesOnlyWhenATokenIsQueued) {
  FakeEkinerja fake;
  auto update = fake.origin() + "/__fake/keycloak/update-token?min=45";
  std::string first = fake.page_token();

  // With nothing queued the call still succeeds, but reports refreshed false and leaves the token
  // as it was.
  auto kept = http("POST", update);
  EXPECT_EQ(kept.status, 200);
  EXPECT_EQ(body_json(kept)["refreshed"], false);
  EXPECT_EQ(fake.page_token(), first);

  std::string next = make_access_token(kFakeUsername, unix_now() + 300);
  fake.queue_page_token(next);
  auto rotated = body_json(http("POST", update));
  EXPECT_EQ(rotated["refreshed"], true);
  EXPECT_EQ(rotated["token"], next);
  EXPECT_EQ(fake.page_token(), next);
  // Rotation has the same effect on the API as set_page_token: the earlier token stops working at
  // once.
  EXPECT_EQ(http("GET", fake.origin() + "/api/__echo/x", bearer(first)).status, 401);
  EXPECT_EQ(http("GET", fake.origin() + "/api/__echo/x", bearer(next)).status, 200);
  auto asked = fake.requests();
  // The record also holds the API calls made above, so it is reduced to the update calls before
  // the last one is examined. The min value is recorded but has no influence on the answer.
  std::erase_if(asked, [](const auto& r) { return r.path() != "__fake/keycloak/update-token"; });
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().query_param("min"), "45");

  fake.fail_update_token(true);
  EXPECT_EQ(http("POST", update).status, 400);
  // Switched off again so that the next 400 can come only from the signed-out state.
  fake.fail_update_token(false);
  fake.set_page_state(PageState::SignedOut);
  EXPECT_EQ(http("POST", update).status, 400);
}

TEST(FakeEkinerjaApi, RecordsRememberTheirDeletionAndRefuseASecondOne) {
  FakeEkinerja fake;
  fake.add_record("/api/daily_activity/D1");
  // One record is added directly and one through a scenario, to show that both end up in the same
  // set. The blank in "S 1" matches the request's decoded "%20".
  ASSERT_TRUE(fake.load_scenario({{"records", {"api/skp/S 1"}}}));
  // A scripted success also counts as a deletion; a scripted refusal does not.
  fake.script("DELETE", "api/skp/S2", {Answer::envelope(nullptr)});
  // Status 200 with success false: the HTTP status alone must not make this count as a deletion.
  fake.script("DELETE", "api/skp/S3",
              {Answer::json(200, {{"success", false}, {"message", "Terkunci"}})});
  auto h = bearer(fake.page_token());
  EXPECT_EQ(fake.records(), (std::vector<std::string>{"api/daily_activity/D1", "api/skp/S 1"}));

  struct Case {
    std::string target;
    long status;
    std::optional<std::string> message;  // of a refusal
  };
  // The order matters, since the second request for a path depends on what the first one did. D1,
  // "S 1" and S2 are refused the second time, S3 gives its scripted refusal twice, and a path that
  // was not held gets the general "Not Found".
  for (const auto& c :
       {Case{"/api/daily_activity/D1", 200, std::nullopt},
        Case{"/api/daily_activity/D1", 404, kRecordNotFound},
        Case{"/api/skp/S%201", 200, std::nullopt}, Case{"/api/skp/S%201", 404, kRecordNotFound},
        Case{"/api/skp/S2", 200, std::nullopt}, Case{"/api/skp/S2", 404, kRecordNotFound},
        Case{"/api/skp/S3", 200, "Terkunci"}, Case{"/api/skp/S3", 200, "Terkunci"},
        Case{"/api/skp/never", 404, "Not Found"}}) {
    auto res = http("DELETE", fake.origin() + c.target, h);
    EXPECT_EQ(res.status, c.status) << c.target;
    auto body = body_json(res);
    // A case without a message expects success true; one with a message expects false, even where
    // the status is 200.
    EXPECT_EQ(body["success"], !c.message) << c.target;
    if (c.message) {
      EXPECT_EQ(body["message"], *c.message) << c.target;
    }
  }
  EXPECT_TRUE(fake.records().empty());
  // S2 is listed although it was not a record, because its scripted answer succeeded. S3 is
  // missing because its answer refused.
  EXPECT_EQ(fake.deleted(),
            (std::vector<std::string>{"api/daily_activity/D1", "api/skp/S 1", "api/skp/S2"}));

  // Only a DELETE removes; adding the record again makes it deletable once more.
  fake.add_record("api/daily_activity/D1");
  // Held records matter to DELETE alone, so a GET for the same path has nothing to answer it and
  // gets 404.
  EXPECT_EQ(http("GET", fake.origin() + "/api/daily_activity/D1", h).status, 404);
  EXPECT_EQ(http("DELETE", fake.origin() + "/api/daily_activity/D1", h).status, 200);
}

TEST(FakeEkinerjaScenario, AppliesAllOrNothing) {
  FakeEkinerja fake;
  // The state member is valid and is visited before the misspelled one, so the unchanged page
  // state below proves that checked steps are held back until the whole scenario has passed.
  auto bad = fake.load_scenario({{"state", "signed-out"}, {"tokne", "x"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unknown scenario member: tokne");
  EXPECT_EQ(fake.page_state(), PageState::SignedIn);

  auto res = http("POST", fake.origin() + "/__fake/control", {{"Content-Type", "application/json"}},
                  R"({"state": "signed-out", "token": "t1", "acceptTokens": ["t2"],
                      "scripts": [{"method": "GET", "path": "/api/x",
                                   "answers": [{"status": 422, "json": {"message": 7}},
                                               {"envelope": [1], "delayMs": 1}]}]})");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(fake.page_state(), PageState::SignedOut);
  EXPECT_EQ(fake.page_token(), "t1");
  // Uses the token from acceptTokens and takes the first scripted answer; the json form is sent as
  // it stands, without an envelope.
  auto first = http("GET", fake.origin() + "/api/x", bearer("t2"));
  EXPECT_EQ(first.status, 422);
  EXPECT_EQ(body_json(first), nlohmann::json({{"message", 7}}));
  // The second request takes the second answer, whose envelope form puts the list under data. It
  // also shows that the page token "t1" works for the API while the page is signed out.
  EXPECT_EQ(body_json(http("GET", fake.origin() + "/api/x", bearer("t1")))["data"],
            nlohmann::json({1}));

  // An unknown state name is well-formed JSON but an invalid scenario, and it gives the same
  // status 400 as a body that does not parse.
  EXPECT_EQ(http("POST", fake.origin() + "/__fake/control", {}, R"({"state": "asleep"})").status,
            400);
}

}  // namespace
}  // namespace sembrani::fakes
