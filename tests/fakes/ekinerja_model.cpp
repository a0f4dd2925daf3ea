/*
 * Answers the fake service's requests from one JSON store in memory, so that a test can write a
 * record and read it back. install() binds method and path patterns to handlers through route(),
 * whose wrapper takes mu_ and then tries a queued fault, a waiting hold and last the handler.
 * Handlers look records up as pointers into store_, change them in place and answer with copies.
 * Such a pointer holds only under the lock and while the list it points into keeps its elements.
 * The public readers lock mu_ themselves, so a handler must use the private finders instead, or it
 * would lock the mutex twice.
 */
#include "fakes/ekinerja_model.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace sembrani::fakes {

using nlohmann::json;

namespace model_json {

Answer refusal(int status, std::string_view message) {
  return Answer::json(status, {{"success", false}, {"data", nullptr}, {"message", message}});
}

json body_of(const RecordedRequest& r) {
  if (r.body.empty()) return nullptr;
  // With exceptions turned off, bad JSON comes back as a discarded value. It becomes null here, so
  // a handler's is_object() check turns it into a 422 instead of a parse exception.
  json b = json::parse(r.body, nullptr, false);
  return b.is_discarded() ? json(nullptr) : b;
}

// A number is not converted: {"id": 5} gives an empty text, just as a missing id does. Comparisons
// made through this function therefore match string ids only.
std::string text(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace model_json

namespace {

using namespace model_json;

constexpr const char* kNotFound = "Not Found";

Answer not_found() {
  return refusal(404, kNotFound);
}

// Replaces a missing or wrongly typed member with an empty array in the object itself, so callers
// can loop or append without checks. A plain read may thus add an empty list to the store.
json& list_member(json& obj, const char* key) {
  if (!obj.contains(key) || !obj[key].is_array()) obj[key] = json::array();
  return obj[key];
}

// The element of a list whose "id" is that text, or null.
json* by_id(json& list, const std::string& id) {
  if (!list.is_array()) return nullptr;
  // The first match wins when ids repeat. The pointer goes into the array's own storage, so
  // appending to the list or erasing from it can leave the pointer dangling.
  for (auto& item : list)
    if (item.is_object() && item.contains("id") && item["id"] == id) return &item;
  return nullptr;
}

// Removes the first match only and returns at once, because erasing invalidates the loop's
// iterator. Callers turn false into a 404, which is how a second delete is refused.
bool erase_by_id(json& list, const std::string& id) {
  if (!list.is_array()) return false;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->is_object() && it->contains("id") && (*it)["id"] == id) {
      list.erase(it);
      return true;
    }
  return false;
}

// The members of a write body that the record keeps: all but the request's own markers.
void merge_body(json& record, const json& body) {
  // The merge is shallow: a member absent from the body keeps its old value, a null is stored as
  // null, and a nested object is replaced whole. Merging {"mode": "edit", "id": "ra-n1",
  // "deskripsi": "B"} changes deskripsi alone. Callers check first that the body is an object.
  for (auto& [key, value] : body.items())
    if (key != "mode" && key != "id") record[key] = value;
}

// Takes numbers and numeric text alike. std::stod reads a leading number, so "3 jam" counts as 3;
// it throws on "abc" or an out-of-range value, and both then count as 0, like null or a missing
// value.
double number_of(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      return std::stod(v.get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}

}  // namespace

// The handlers reach into the store by key, which throws on an array or a plain value. Checking
// here makes a wrong store fail when the model is built, not in the middle of a request.
EkinerjaModel::EkinerjaModel(json store) : store_(std::move(store)) {
  if (!store_.is_object()) throw std::invalid_argument("the model's store must be an object");
}

std::string EkinerjaModel::fixture_path(std::string_view name) {
  return (std::filesystem::path(SEMBRANI_TESTS_DIR) / "fakes" / "fixtures" / std::string(name))
      .string();
}

// Malformed JSON throws as well, so a broken fixture stops the test instead of giving an empty
// model. The file is read again on each call, so one test's changes don't reach another's copy.
json EkinerjaModel::fixture(std::string_view name) {
  std::string path = fixture_path(name);
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the fixture " + path);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// Each "{}" becomes one capture, in path order: under api/skp/{}/penilaian/{} c[0] is the SKP id,
// c[1] the period key and c[2] the record. Handlers index the captures without a bounds check, so
// a pattern must have at least as many as its handler reads.
void EkinerjaModel::install(FakeEkinerja& fake) {
  route(fake, "GET", "api/skp_awal", &EkinerjaModel::skp_list);
  route(fake, "GET", "api/pegawai/profil_singkat", &EkinerjaModel::profil_singkat);
  route(fake, "GET", "api/skp/{}", &EkinerjaModel::skp_master);
  route(fake, "GET", "api/skp/{}/navigasi_periode", &EkinerjaModel::navigasi);
  route(fake, "GET", "api/skp/{}/penilaian", &EkinerjaModel::penilaian);
  route(fake, "GET", "api/skp/{}/penilaian/{}/eviden", &EkinerjaModel::period_detail);
  route(fake, "GET", "api/skp/{}/penilaian/{}/rencana_aksi", &EkinerjaModel::renaksi_list);
  route(fake, "POST", "api/skp/{}/penilaian/{}/rencana_aksi", &EkinerjaModel::renaksi_add);
  route(fake, "PUT", "api/skp/{}/penilaian/{}/rencana_aksi/{}", &EkinerjaModel::renaksi_edit);
  route(fake, "DELETE", "api/skp/{}/penilaian/{}/rencana_aksi/{}", &EkinerjaModel::renaksi_delete);
  route(fake, "POST", "api/skp/{}/penilaian/{}/rencana_aksi/{}/eviden",
        &EkinerjaModel::renaksi_eviden_add);
  route(fake, "POST", "api/skp/{}/penilaian/{}/eviden", &EkinerjaModel::indikator_eviden_add);
  route(fake, "PUT", "api/skp/{}/penilaian/{}/eviden/{}", &EkinerjaModel::eviden_edit);
  route(fake, "DELETE", "api/skp/{}/penilaian/{}/eviden/{}/{}", &EkinerjaModel::eviden_delete);
  route(fake, "PUT", "api/skp/{}/penilaian/{}/realisasi/{}", &EkinerjaModel::realisasi_put);
  route(fake, "GET", "api/daily_activity", &EkinerjaModel::daily_list);
  route(fake, "POST", "api/daily_activity", &EkinerjaModel::daily_add);
  route(fake, "PUT", "api/daily_activity/{}", &EkinerjaModel::daily_edit);
  route(fake, "DELETE", "api/daily_activity/{}", &EkinerjaModel::daily_delete);
  route(fake, "PUT", "api/daily_activity/{}/petakan", &EkinerjaModel::daily_petakan);
  route(fake, "POST", "api/daily_activity/renaksi/{}/{}/hitung_realisasi",
        &EkinerjaModel::hitung_realisasi);
  install_skp_writes(fake);
  install_documents(fake);
}

void EkinerjaModel::route(FakeEkinerja& fake, const char* method, const char* pattern, Op op) {
  fake.on(method, pattern, [this, op](const RecordedRequest& r, const Captures& c) -> Answer {
    // Held until the handler has returned, so a request sees and changes the store as one step,
    // and the fault and hold counters change together with it.
    std::lock_guard lock(mu_);
    // A queue that has run dry stays in the map, so it must also be checked for being empty before
    // front() is used. After that, requests go on to the model again.
    if (auto it = faults_.find({r.method, r.path()}); it != faults_.end() && !it->second.empty()) {
      Answer a = std::move(it->second.front());
      it->second.pop_front();
      return a;
    }
    // Faults come first, so a request that took a fault does not count towards a hold. With after
    // = 2, two requests go through (2 to 1, 1 to 0) and the third takes the held answer.
    if (auto it = holds_.find({r.method, r.path()}); it != holds_.end()) {
      if (it->second.after == 0) {
        // The answer is moved out before the erase, which destroys the Hold it lives in. Erasing
        // makes the hold work once.
        Answer a = std::move(it->second.answer);
        holds_.erase(it);
        ++held_;
        return a;
      }
      // Counted before the handler runs, so a request that the model refuses with 404 or 422 uses
      // up one step too.
      --it->second.after;
    }
    return (this->*op)(r, c);
  });
}

// Adds to the end of the queue: two calls with two and one answers cover the next three matching
// requests, in that order.
void EkinerjaModel::fault(std::string method, std::string path, std::vector<Answer> answers) {
  // One leading slash is dropped so that "/api/skp_awal" and "api/skp_awal" give the same key. The
  // method is compared as written, so its case matters.
  if (path.starts_with('/')) path.erase(0, 1);
  std::lock_guard lock(mu_);
  auto& queue = faults_[{std::move(method), std::move(path)}];
  for (auto& a : answers) queue.push_back(std::move(a));
}

void EkinerjaModel::hold_after(std::string method, std::string path, std::size_t after,
                               Answer answer) {
  if (path.starts_with('/')) path.erase(0, 1);
  std::lock_guard lock(mu_);
  // There is one hold per method and path: a second call replaces a waiting one and starts its
  // count anew.
  holds_.insert_or_assign({std::move(method), std::move(path)}, Hold{after, std::move(answer)});
}

std::size_t EkinerjaModel::held() const {
  std::lock_guard lock(mu_);
  return held_;
}

json EkinerjaModel::store() const {
  std::lock_guard lock(mu_);
  return store_;
}

json EkinerjaModel::plan(std::string_view skp, std::string_view periode,
                         std::string_view id) const {
  std::lock_guard lock(mu_);
  // The finders are not const because they fill in missing containers. The cast lets this reader
  // share them, so it may leave an empty period object or list in the store; the lock covers that
  // change as well.
  auto& self = const_cast<EkinerjaModel&>(*this);
  json* p = self.find_period(std::string(skp), std::string(periode));
  json* found = p ? by_id(list_member(*p, "renaksi"), std::string(id)) : nullptr;
  return found ? *found : json(nullptr);
}

json EkinerjaModel::eviden(std::string_view skp, std::string_view periode,
                           std::string_view id) const {
  std::lock_guard lock(mu_);
  auto& self = const_cast<EkinerjaModel&>(*this);
  json* p = self.find_period(std::string(skp), std::string(periode));
  // Searches the evidence on indicators only. Evidence added to an action plan is kept inside the
  // plan and shows up through plan().
  json* found = p ? by_id(list_member(*p, "eviden"), std::string(id)) : nullptr;
  return found ? *found : json(nullptr);
}

json EkinerjaModel::realisasi(std::string_view skp, std::string_view periode,
                              std::string_view indikator) const {
  std::lock_guard lock(mu_);
  auto& self = const_cast<EkinerjaModel&>(*this);
  json* p = self.find_period(std::string(skp), std::string(periode));
  // Checked first because operator[] on a non-const object would insert a null "realisasi" into
  // the store.
  if (!p || !p->contains("realisasi")) return nullptr;
  auto& r = (*p)["realisasi"];
  auto it = r.find(std::string(indikator));
  return it == r.end() ? json(nullptr) : *it;
}

json EkinerjaModel::activity(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto& self = const_cast<EkinerjaModel&>(*this);
  json* found = by_id(list_member(self.store_, "daily"), std::string(id));
  return found ? *found : json(nullptr);
}

json* EkinerjaModel::find_skp(const std::string& id) {
  return by_id(list_member(store_, "skp"), id);
}

// The SKP's "periods" list decides whether a period exists; an entry under periodData alone is not
// enough. A listed period without data gets an empty object, so callers need no separate case for
// its first write.
json* EkinerjaModel::find_period(const std::string& skp_id, const std::string& periode) {
  json* skp = find_skp(skp_id);
  if (!skp) return nullptr;
  bool listed = false;
  for (const auto& p : list_member(*skp, "periods"))
    listed = listed || text(p, "periode") == periode;
  if (!listed) return nullptr;
  // Indexing by key throws on a text or an array, so anything but an object is replaced before the
  // period is looked up.
  if (!skp->contains("periodData") || !(*skp)["periodData"].is_object())
    (*skp)["periodData"] = json::object();
  json& data = (*skp)["periodData"][periode];
  if (!data.is_object()) data = json::object();
  return &data;
}

// One counter serves all prefixes: "ra" may give ra-n1 and the next "ev" gives ev-n2. Deleting a
// record does not free its number, so a stale id can't come to mean a newer record.
std::string EkinerjaModel::next_id(std::string_view prefix) {
  return std::string(prefix) + "-n" + std::to_string(next_++);
}

// Builds the nested form from the flat lists of the period: it copies each work result and hangs
// the matching plans, evidence and realisation on the copy. The store stays as it was, so the form
// is built afresh for each read.
json EkinerjaModel::period_form(const json& skp, const json& data, bool with_evidence) const {
  // A named constant, not a temporary, so that the references below can point at either the
  // period's list or this one without a copy.
  const json empty = json::array();
  const json& plans =
      data.contains("renaksi") && data["renaksi"].is_array() ? data["renaksi"] : empty;
  const json& evidence =
      data.contains("eviden") && data["eviden"].is_array() ? data["eviden"] : empty;
  const json no_realisasi = json::object();
  const json& realisasi = data.contains("realisasi") && data["realisasi"].is_object()
                              ? data["realisasi"]
                              : no_realisasi;

  // Gathers the indicators of the whole SKP, not of one work result. A plan that names work result
  // R1 but an indicator of R2 is then shown under that indicator only, not a second time under R1.
  std::set<std::string> indicator_ids;
  for (const auto& rhk : skp.value("kinerja", json::array()))
    for (const auto& ind : rhk.value("indikators", json::array()))
      if (!text(ind, "id").empty()) indicator_ids.insert(text(ind, "id"));

  json out = json::array();
  for (const auto& rhk : skp.value("kinerja", json::array())) {
    json r = rhk;
    r["rencana_aksi"] = json::array();
    for (const auto& plan : plans) {
      bool on_indicator = indicator_ids.contains(text(plan, "skp_indikator_id"));
      // A plan that matches neither a known indicator nor a work result is left out of the form,
      // though it stays in the store and plan() still finds it.
      if (!on_indicator && plan.contains("skp_rhk_id") &&
          plan["skp_rhk_id"] == rhk.value("rhk_id", json(nullptr)))
        r["rencana_aksi"].push_back(plan);
    }
    json inds = json::array();
    for (const auto& ind : rhk.value("indikators", json::array())) {
      json i = ind;
      std::string id = text(ind, "id");
      i["rencana_aksi"] = json::array();
      for (const auto& plan : plans)
        if (text(plan, "skp_indikator_id") == id) i["rencana_aksi"].push_back(plan);
      // The action plan list passes false and gets the plans alone; the period detail passes true.
      if (with_evidence) {
        i["eviden"] = json::array();
        for (const auto& ev : evidence)
          if (text(ev, "skp_indikator_id") == id) i["eviden"].push_back(ev);
        auto it = realisasi.find(id);
        // An indicator without a realisation gets an empty object, so the member is present either
        // way.
        i["realisasi"] = it == realisasi.end() ? json::object() : *it;
      }
      inds.push_back(std::move(i));
    }
    r["indikators"] = std::move(inds);
    out.push_back(std::move(r));
  }
  return out;
}

Answer EkinerjaModel::skp_list(const RecordedRequest&, const Captures&) {
  json list = json::array();
  for (const auto& skp : list_member(store_, "skp")) {
    // The members are erased from a copy; erasing them from the store's entry would destroy the
    // data that the other endpoints serve.
    json entry = skp;
    for (const char* internal : {"info", "kinerja", "periods", "penilaian", "periodData"})
      entry.erase(internal);
    list.push_back(std::move(entry));
  }
  return Answer::envelope({{"skp", list}, {"profil", store_.value("profil", json::object())}});
}

Answer EkinerjaModel::profil_singkat(const RecordedRequest&, const Captures&) {
  return Answer::envelope(store_.value("profilSingkat", json::object()));
}

Answer EkinerjaModel::skp_master(const RecordedRequest&, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return not_found();
  return Answer::envelope({{"info", skp->value("info", json::object())},
                           {"kinerja", skp->value("kinerja", json::array())}});
}

Answer EkinerjaModel::navigasi(const RecordedRequest&, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return not_found();
  return Answer::envelope(skp->value("periods", json::array()));
}

Answer EkinerjaModel::penilaian(const RecordedRequest&, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return not_found();
  return Answer::envelope({{"penilaian_bawahan", skp->value("penilaian", json::array())},
                           {"info", skp->value("info", json::object())}});
}

Answer EkinerjaModel::period_detail(const RecordedRequest&, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  if (!data) return not_found();
  // find_period() gives data only for an SKP that exists, so find_skp() can be dereferenced here
  // without another check.
  return Answer::envelope({{"info", data->value("info", json::object())},
                           {"kinerja", period_form(*find_skp(c[0]), *data, true)}});
}

Answer EkinerjaModel::renaksi_list(const RecordedRequest&, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  if (!data) return not_found();
  // find_period() has already seen this key in the list, so the loop sets the value; the last
  // entry wins if the key is listed twice.
  json period;
  for (const auto& p : (*find_skp(c[0]))["periods"])
    if (text(p, "periode") == c[1]) period = p;
  json info = data->value("info", json::object());
  // Added to a copy of the period's info, so infoPeriode appears in the answer and not in the
  // store.
  info["infoPeriode"] = period;
  return Answer::envelope(
      {{"info", info}, {"rencana_aksi", period_form(*find_skp(c[0]), *data, false)}});
}

Answer EkinerjaModel::renaksi_add(const RecordedRequest& r, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  if (!data) return not_found();
  json body = body_of(r);
  if (!body.is_object() || text(body, "mode") != "add")
    return refusal(422, "Data rencana aksi tidak valid.");
  if (text(body, "deskripsi").empty()) return refusal(422, "Deskripsi wajib diisi.");
  json plan = json::object();
  merge_body(plan, body);
  // merge_body() skips an id sent by the client, so the record's id comes from the model alone.
  // The answer carries it, as edits and deletes need it in their path.
  plan["id"] = next_id("ra");
  list_member(*data, "renaksi").push_back(plan);
  return Answer::envelope(plan);
}

Answer EkinerjaModel::renaksi_edit(const RecordedRequest& r, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  json* plan = data ? by_id(list_member(*data, "renaksi"), c[2]) : nullptr;
  if (!plan) return not_found();
  json body = body_of(r);
  // The id in the body must repeat the one in the path, so a body meant for another plan changes
  // nothing.
  if (!body.is_object() || text(body, "mode") != "edit" || text(body, "id") != c[2])
    return refusal(422, "Data rencana aksi tidak valid.");
  merge_body(*plan, body);
  return Answer::envelope(*plan);
}

Answer EkinerjaModel::renaksi_delete(const RecordedRequest&, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  // The null test must come first, since the second half dereferences data. Evidence kept on the
  // plan goes with it, while daily activities that name the plan keep their renaksi_id.
  if (!data || !erase_by_id(list_member(*data, "renaksi"), c[2])) return not_found();
  return Answer::envelope(nullptr);
}

// Evidence is written into the plan's own members, so a plan holds one at a time. A second add
// overwrites the first and gives a new eviden_id, after which the old id no longer finds it.
Answer EkinerjaModel::renaksi_eviden_add(const RecordedRequest& r, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  json* plan = data ? by_id(list_member(*data, "renaksi"), c[2]) : nullptr;
  if (!plan) return not_found();
  json body = body_of(r);
  if (!body.is_object() || text(body, "bukti_eviden").empty())
    return refusal(422, "Bukti dukung wajib diisi.");
  (*plan)["eviden"] = body.value("eviden", json(""));
  (*plan)["bukti_eviden"] = body["bukti_eviden"];
  (*plan)["eviden_id"] = next_id("evr");
  return Answer::envelope({{"id", (*plan)["eviden_id"]}, {"rencana_aksi", *plan}});
}

Answer EkinerjaModel::indikator_eviden_add(const RecordedRequest& r, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  if (!data) return not_found();
  json body = body_of(r);
  if (!body.is_object() || text(body, "mode") != "add" || text(body, "skp_id") != c[0])
    return refusal(422, "Data bukti dukung tidak valid.");
  if (text(body, "bukti_eviden").empty()) return refusal(422, "Bukti dukung wajib diisi.");
  // Appends a record of its own, so one indicator can have several. The bagian stored here,
  // "individu" unless the body names one, must come back as the last path segment of a delete:
  // .../eviden/ev-n3/individu.
  json ev = {{"id", next_id("ev")},
             {"skp_indikator_id", body.value("skp_indikator_id", json(nullptr))},
             {"eviden", body.value("eviden", json(""))},
             {"bukti_eviden", body["bukti_eviden"]},
             {"bagian", body.value("bagian", json("individu"))}};
  list_member(*data, "eviden").push_back(ev);
  return Answer::envelope(ev);
}

Answer EkinerjaModel::eviden_edit(const RecordedRequest& r, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  // Looks in the indicator evidence only, so the id of evidence on a plan answers 404 here.
  json* ev = data ? by_id(list_member(*data, "eviden"), c[2]) : nullptr;
  if (!ev) return not_found();
  json body = body_of(r);
  if (!body.is_object() || text(body, "mode") != "edit" || text(body, "skp_eviden_id") != c[2])
    return refusal(422, "Data bukti dukung tidak valid.");
  // Copies a fixed set of members, so skp_id, mode and skp_eviden_id from the body are not stored.
  // A member left out keeps its value; the defaults of the add don't apply.
  for (const char* key : {"eviden", "bukti_eviden", "bagian", "skp_indikator_id"})
    if (body.contains(key)) (*ev)[key] = body[key];
  return Answer::envelope(*ev);
}

// Indicator evidence by its id and part; evidence on an action plan by the id its add gave.
Answer EkinerjaModel::eviden_delete(const RecordedRequest&, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  if (!data) return not_found();
  json& list = list_member(*data, "eviden");
  for (auto it = list.begin(); it != list.end(); ++it)
    if (text(*it, "id") == c[2] && text(*it, "bagian") == c[3]) {
      list.erase(it);
      return Answer::envelope(nullptr);
    }
  // Reached when no indicator evidence matched. The part in the path is not compared here, because
  // plan evidence stores none.
  for (auto& plan : list_member(*data, "renaksi"))
    if (text(plan, "eviden_id") == c[2]) {
      // The plan itself stays. Dropping the id is what makes a repeated delete fall through to the
      // 404.
      plan.erase("eviden_id");
      plan["eviden"] = "";
      plan["bukti_eviden"] = "";
      return Answer::envelope(nullptr);
    }
  return not_found();
}

Answer EkinerjaModel::realisasi_put(const RecordedRequest& r, const Captures& c) {
  json* data = find_period(c[0], c[1]);
  if (!data) return not_found();
  bool known = false;
  // The indicator must belong to this SKP's work results; otherwise the record would be stored
  // under a key that no form shows.
  for (const auto& rhk : find_skp(c[0])->value("kinerja", json::array()))
    for (const auto& ind : rhk.value("indikators", json::array()))
      known = known || text(ind, "id") == c[2];
  if (!known) return not_found();
  json body = body_of(r);
  if (!body.is_object() || text(body, "skp_indikator_id") != c[2] || text(body, "skp_id") != c[0])
    return refusal(422, "Data realisasi tidak valid.");
  if (!data->contains("realisasi") || !(*data)["realisasi"].is_object())
    (*data)["realisasi"] = json::object();
  // Starts from an empty record, so a put replaces the earlier realisation whole. Members missing
  // from the new body are gone, unlike in the edits, which merge into the old record.
  json rec = json::object();
  merge_body(rec, body);
  (*data)["realisasi"][c[2]] = rec;
  return Answer::envelope(rec);
}

Answer EkinerjaModel::daily_list(const RecordedRequest& r, const Captures&) {
  std::string skp = r.query_param("skp_id").value_or("");
  std::string periode = r.query_param("periode_id").value_or("");
  if (skp.empty() || !find_skp(skp)) return refusal(422, "SKP tidak valid.");
  json out = json::array();
  // Only the SKP is checked. An unknown period gives an empty list, and a missing periode_id
  // becomes an empty text, which matches activities that have no text period.
  for (const auto& a : list_member(store_, "daily"))
    if (text(a, "skp_id") == skp && text(a, "periode_id") == periode) out.push_back(a);
  return Answer::envelope({{"activities", out}});
}

Answer EkinerjaModel::daily_add(const RecordedRequest& r, const Captures&) {
  json body = body_of(r);
  if (!body.is_object() || !find_skp(text(body, "skp_id"))) return refusal(422, "SKP tidak valid.");
  json a = json::object();
  merge_body(a, body);
  a["id"] = next_id("da");
  list_member(store_, "daily").push_back(a);
  return Answer::envelope(a);
}

Answer EkinerjaModel::daily_edit(const RecordedRequest& r, const Captures& c) {
  json* a = by_id(list_member(store_, "daily"), c[0]);
  if (!a) return not_found();
  json body = body_of(r);
  if (!body.is_object()) return refusal(422, "Data kegiatan tidak valid.");
  // The body needs no mode or id here, since the path alone picks the activity. A new skp_id or
  // periode_id in the body moves it to that SKP's or period's list.
  merge_body(*a, body);
  return Answer::envelope(*a);
}

Answer EkinerjaModel::daily_delete(const RecordedRequest&, const Captures& c) {
  // A plan's stored realisasi_renaksi does not follow a deletion; it changes when hitung_realisasi
  // runs again.
  if (!erase_by_id(list_member(store_, "daily"), c[0])) return not_found();
  return Answer::envelope(nullptr);
}

// A re-map names both sides of the mapping, each an id or null.
Answer EkinerjaModel::daily_petakan(const RecordedRequest& r, const Captures& c) {
  json* a = by_id(list_member(store_, "daily"), c[0]);
  if (!a) return not_found();
  json body = body_of(r);
  // Tests for presence, not for text, because null is a valid value that removes the mapping.
  // Leaving a key out is refused, so a client can't change one side without stating the other.
  if (!body.is_object() || !body.contains("renaksi_id") || !body.contains("renaksi_organisasi_id"))
    return refusal(422, "Data pemetaan tidak valid.");
  (*a)["renaksi_id"] = body["renaksi_id"];
  (*a)["renaksi_organisasi_id"] = body["renaksi_organisasi_id"];
  return Answer::envelope(*a);
}

// Finds the plan by the second capture alone, through the periods of each SKP in turn, and stops
// at the first match.
Answer EkinerjaModel::hitung_realisasi(const RecordedRequest&, const Captures& c) {
  const std::string& id = c[1];
  for (auto& skp : list_member(store_, "skp")) {
    if (!skp.contains("periodData") || !skp["periodData"].is_object()) continue;
    for (auto& [key, data] : skp["periodData"].items()) {
      json* plan = by_id(list_member(data, "renaksi"), id);
      if (!plan) continue;
      // Summed from zero on each call, so repeating the request doesn't count an activity twice.
      // Activities with 1.5, "2" and "x" give 3.5, and a plan without activities gets 0. The total
      // is stored on the plan, so later reads show it.
      double sum = 0;
      for (const auto& a : list_member(store_, "daily"))
        if (text(a, "renaksi_id") == id) sum += number_of(a.value("realisasi_activity", json(0)));
      (*plan)["realisasi_renaksi"] = sum;
      return Answer::envelope({{"realisasi_renaksi", sum}});
    }
  }
  return not_found();
}

}  // namespace sembrani::fakes
