#include "fakes/sso_fake.h"

#include <gtest/gtest.h>

#include "fakes/ekinerja_fake.h"
#include "fakes/fake_test_support.h"
#include "fakes/fake_tokens.h"

namespace sembrani::fakes {
namespace {

using test::body_json;
using test::http;

// What the renewal sends: the refresh grant as a form.
HttpResponse renew(const FakeSso& sso, const std::string& refresh_token,
                   const std::string& client_id = kFakeClientId,
                   const std::string& grant = "refresh_token") {
  return http(
      "POST", sso.token_url(), {{"Content-Type", "application/x-www-form-urlencoded"}},
      form_encode(
          {{"grant_type", grant}, {"refresh_token", refresh_token}, {"client_id", client_id}}));
}

TEST(FakeSsoToken, RotatesTheRefreshTokenAndRefusesTheOneUsed) {
  FakeSso sso;
  ASSERT_TRUE(sso.origin().starts_with("http://localhost:"));
  // Characters that form encoding changes must come through decoded.
  sso.add_refresh_token("r0+/=&x");

  std::int64_t before = unix_now();
  auto first = renew(sso, "r0+/=&x");
  ASSERT_EQ(first.status, 200) << first.body;
  auto a = body_json(first);
  EXPECT_EQ(a["expires_in"], 300);
  EXPECT_EQ(a["refresh_expires_in"], 1800);
  EXPECT_EQ(a["token_type"], "Bearer");
  std::string r1 = a["refresh_token"];
  std::string access = a["access_token"];
  EXPECT_TRUE(jwt_verifies(access));
  auto claims = jwt_claims(access).value();
  EXPECT_GE(claims["exp"].get<std::int64_t>(), before + 300);
  EXPECT_LE(claims["exp"].get<std::int64_t>(), unix_now() + 300);
  // A starting token that is no JWT names no user: the default one.
  EXPECT_EQ(claims["preferred_username"], kFakeUsername);

  auto reused = renew(sso, "r0+/=&x");
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(body_json(reused)["error"], "invalid_grant");
  EXPECT_FALSE(sso.refresh_token_valid("r0+/=&x"));

  auto second = renew(sso, r1);
  ASSERT_EQ(second.status, 200);
  EXPECT_NE(body_json(second)["refresh_token"], r1);
  EXPECT_EQ(renew(sso, r1).status, 400);

  auto issued = sso.issued();
  ASSERT_EQ(issued.size(), 2u);
  EXPECT_EQ(issued[0].access_token, access);
  EXPECT_EQ(issued[0].refresh_token, r1);
  EXPECT_EQ(sso.token_requests().size(), 4u);
}

TEST(FakeSsoToken, RefusesMalformedGrantsWithoutUsingUpTheToken) {
  FakeSso sso;
  IssuedTokens session = sso.start_session("199001012020011001");
  std::string expired = make_refresh_token(kFakeUsername, unix_now() - 1);
  sso.add_refresh_token(expired);
  struct Case {
    const char* what;
    std::function<HttpResponse()> send;
    long status;
    const char* error;
  };
  std::vector<Case> cases = {
      {"other client", [&] { return renew(sso, session.refresh_token, "other"); }, 401,
       "invalid_client"},
      {"password grant",
       [&] { return renew(sso, session.refresh_token, kFakeClientId, "password"); }, 400,
       "unsupported_grant_type"},
      {"no refresh token", [&] { return renew(sso, ""); }, 400, "invalid_request"},
      {"unknown token", [&] { return renew(sso, "never-issued"); }, 400, "invalid_grant"},
      {"expired token", [&] { return renew(sso, expired); }, 400, "invalid_grant"},
      {"JSON body",
       [&] {
         return http("POST", sso.token_url(), {{"Content-Type", "application/json"}},
                     nlohmann::json({{"grant_type", "refresh_token"},
                                     {"refresh_token", session.refresh_token},
                                     {"client_id", kFakeClientId}})
                         .dump());
       },
       400, "invalid_request"},
      {"GET", [&] { return http("GET", sso.token_url()); }, 405, "invalid_request"},
  };
  for (const auto& c : cases) {
    auto res = c.send();
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_EQ(body_json(res)["error"], c.error) << c.what;
  }
  EXPECT_TRUE(sso.refresh_token_valid(session.refresh_token));
  auto res = renew(sso, session.refresh_token);
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(
      jwt_claims(body_json(res)["access_token"].get<std::string>()).value()["preferred_username"],
      "199001012020011001");
}

TEST(FakeSsoToken, QueuedAnswersComeFirstThenRotationResumes) {
  FakeSso sso;
  IssuedTokens session = sso.start_session(kFakeUsername);
  Answer slow = Answer::json(200, {{"access_token", "late"}});
  slow.delay = std::chrono::minutes(10);
  sso.queue_token_answers({FakeSso::invalid_grant(),
                           Answer::text(503, "<html>busy</html>", "text/html"),
                           Answer::json(200, {{"refresh_token", "x"}}), slow});

  auto refused = renew(sso, session.refresh_token);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(body_json(refused)["error"], "invalid_grant");
  EXPECT_EQ(renew(sso, session.refresh_token).body, "<html>busy</html>");
  EXPECT_FALSE(body_json(renew(sso, session.refresh_token)).contains("access_token"));

  HttpClient client(std::chrono::seconds(30));
  HttpRequest req{"POST",
                  sso.token_url(),
                  {{"Content-Type", "application/x-www-form-urlencoded"}},
                  form_encode({{"grant_type", "refresh_token"},
                               {"refresh_token", session.refresh_token},
                               {"client_id", kFakeClientId}}),
                  std::chrono::milliseconds(300)};
  auto timed_out = client.send(req);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().timed_out);

  // None of these used the token up.
  EXPECT_EQ(renew(sso, session.refresh_token).status, 200);
  EXPECT_EQ(sso.issued().size(), 1u);
}

TEST(FakeSsoToken, ARefreshLifetimeOfZeroIssuesTokensWithoutExpiry) {
  FakeSso sso;
  sso.set_lifetimes(std::chrono::seconds(60), std::chrono::seconds(0));
  IssuedTokens session = sso.start_session(kFakeUsername);
  EXPECT_EQ(session.refresh_exp, 0);
  auto res = body_json(renew(sso, session.refresh_token));
  EXPECT_EQ(res["expires_in"], 60);
  EXPECT_EQ(res["refresh_expires_in"], 0);
  EXPECT_FALSE(jwt_claims(res["refresh_token"].get<std::string>()).value().contains("exp"));
  EXPECT_EQ(renew(sso, res["refresh_token"]).status, 200);
}

TEST(FakeSsoSignIn, SignInPageLeadsBackToTheSignedInServicePage) {
  FakeSso sso;
  FakeEkinerja ekinerja;
  ekinerja.set_page_state(PageState::SignedOut);
  ekinerja.set_sign_in_url(sso.login_url() + "?client_id=si-kinerja");

  auto page = http("GET", ekinerja.origin() + "/skp?tab=1");
  ASSERT_EQ(page.status, 302);
  std::string login = page.header("location").value();
  ASSERT_TRUE(login.starts_with(sso.login_url() + "?client_id=si-kinerja&redirect_uri=")) << login;

  auto form = http("GET", login);
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form"), std::string::npos);
  EXPECT_EQ(
      http("GET", sso.origin() + "/auth/realms/public-siasn/login-actions/authenticate").status,
      200);

  auto submitted = http("POST", login, {{"Content-Type", "application/x-www-form-urlencoded"}},
                        "username=1&password=2&otp=3");
  ASSERT_EQ(submitted.status, 302);
  std::string back = submitted.header("location").value();
  ASSERT_TRUE(back.starts_with(ekinerja.origin() + "/__fake/sign-in?")) << back;
  EXPECT_EQ(ekinerja.page_state(), PageState::SignedOut);

  auto signed_in = http("GET", back);
  EXPECT_EQ(signed_in.status, 302);
  EXPECT_EQ(signed_in.header("location"), "/skp?tab=1");
  EXPECT_EQ(ekinerja.page_state(), PageState::SignedIn);
  EXPECT_EQ(http("GET", ekinerja.origin() + "/skp?tab=1").status, 200);
}

}  // namespace
}  // namespace sembrani::fakes
