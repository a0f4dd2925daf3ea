// The model's periods, teacher platform, print pages, PDF queue and suggestions: the endpoints
// of the documents and queues, as views of the same store (see ekinerja_model.h).
#include <set>

#include "fakes/ekinerja_model.h"
#include "util/crypto.h"

namespace sembrani::fakes {

namespace {

using nlohmann::json;
using namespace model_json;

// The status is written last, so it replaces any "status" the caller put in the extra members.
Answer state(std::string status, json more = json::object()) {
  more["status"] = std::move(status);
  return Answer::envelope(more);
}

}  // namespace

// The placeholders of a path reach its handler in order: the handlers below read the SKP id, or
// the job id on job paths, from c[0] and the period from c[1]. Both status paths share job_status,
// because the jobs of the two queues live in one map and differ only by id.
void EkinerjaModel::install_documents(FakeEkinerja& fake) {
  route(fake, "GET", "api/skp/{}/opsi_periode", &EkinerjaModel::opsi_periode);
  route(fake, "POST", "api/skp/{}/penilaian", &EkinerjaModel::period_add);
  route(fake, "POST", "api/skp/{}/clear_penilaian_duplikat",
        &EkinerjaModel::period_clear_duplicates);
  route(fake, "GET", "api/sinkro_pmm/penilaian/periode/{}", &EkinerjaModel::pmm_periode);
  route(fake, "POST", "api/sinkro_pmm/job/penilaian/{}", &EkinerjaModel::pmm_start);
  route(fake, "GET", "api/sinkro_pmm/job/status/{}", &EkinerjaModel::job_status);
  route(fake, "POST", "api/skp/{}/cetak_html", &EkinerjaModel::print_skp);
  route(fake, "POST", "api/skp/{}/penilaian/{}/cetak_dokumen_evaluasi_html",
        &EkinerjaModel::print_evaluasi);
  route(fake, "POST", "api/skp/{}/penilaian/{}/cetak", &EkinerjaModel::pdf_queue);
  route(fake, "GET", "api/skp/cetak_status/{}", &EkinerjaModel::job_status);
  route(fake, "GET", "api/skp/cetak_download/{}", &EkinerjaModel::pdf_download);
  route(fake, "GET", "api/skp/{}/saran_periode_lain/{}/eviden", &EkinerjaModel::saran);
}

// Applies to jobs started afterwards: start_job copies the script into the job, so a job that
// already exists keeps the states it has. An empty list brings back the built-in states of the
// queue.
void EkinerjaModel::script_jobs(const std::string& queue, std::vector<Answer> answers) {
  std::lock_guard lock(mu_);
  job_scripts_[queue] = std::move(answers);
}

std::map<std::string, int> EkinerjaModel::job_status_reads() const {
  std::lock_guard lock(mu_);
  std::map<std::string, int> out;
  for (const auto& [id, job] : jobs_) out[id] = job.reads;
  return out;
}

// Looks up one SKP's entry in a named section of the store. A missing section, a section that is
// not an object and an SKP without an entry all give null, and the callers decide whether that
// means an empty answer or a refusal. The pointer leads into the store itself, so it must not be
// kept across a change to that section.
const json* EkinerjaModel::documents(const char* name, const std::string& skp) const {
  auto it = store_.find(name);
  if (it == store_.end() || !it->is_object()) return nullptr;
  auto entry = it->find(skp);
  return entry == it->end() ? nullptr : &*entry;
}

// Ids count up per queue, so the first jobs are "pmm-1" and "pdf-1" and the next PDF job is
// "pdf-2". Whichever branch is taken, the job gets at least one state, which job_status relies on
// when it reads the front.
std::string EkinerjaModel::start_job(const std::string& queue, std::optional<std::string> file) {
  std::string id = queue + "-" + std::to_string(++job_counts_[queue]);
  ServerJob job;
  // A script is used only when it has answers; an empty one would leave the job with no state to
  // report.
  if (auto it = job_scripts_.find(queue); it != job_scripts_.end() && !it->second.empty()) {
    job.states.assign(it->second.begin(), it->second.end());
  } else if (queue == "pmm") {
    job.states = {
        state("running"),
        state("done",
              {{"result",
                {{"success", true}, {"message", "Sinkronisasi Ruang GTK selesai: 5 periode."}}}})};
  } else {
    job.states = {state("processing"), state("ready")};
  }
  // Without a file the job still runs through its states, but pdf_download refuses it.
  job.file = std::move(file);
  jobs_[id] = std::move(job);
  return id;
}

Answer EkinerjaModel::opsi_periode(const RecordedRequest&, const Captures& c) {
  if (!find_skp(c[0])) return refusal(404, "Not Found");
  // An SKP with no stored options answers an empty list; only an unknown SKP is refused.
  const json* opsi = documents("periodeOpsi", c[0]);
  return Answer::envelope(opsi ? *opsi : json::array());
}

// The service adds an offered period under the key "{year}-{period id}". It does not look
// whether the SKP has that period already: adding one twice is how duplicates come about.
Answer EkinerjaModel::period_add(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  json body = body_of(r);
  // The id must be present and null. The test for presence has to come first, since indexing a
  // missing key of a mutable json object would create it as null and let the request through.
  if (!body.is_object() || !body.contains("id") || !body["id"].is_null() ||
      text(body, "periode").empty())
    return refusal(422, "Data periode tidak valid.");
  const json* opsi = documents("periodeOpsi", c[0]);
  // Points into the stored options, which stay untouched while the SKP's own periods are changed
  // further down. If two options carry the same id, the later one wins, as the loop runs to its
  // end.
  const json* offered = nullptr;
  if (opsi && opsi->is_array())
    for (const auto& o : *opsi)
      if (text(o, "id") == text(body, "periode")) offered = &o;
  if (!offered) return refusal(422, "Periode tidak tersedia untuk SKP ini.");
  // The year may be stored as a number or as a string. With tahun 2026 and periode "2" both forms
  // give the key "2026-2"; any other type leaves the year part out and gives "-2".
  json year = skp->value("tahun", json(""));
  std::string key = (year.is_number()   ? std::to_string(year.get<long long>())
                     : year.is_string() ? year.get<std::string>()
                                        : "") +
                    "-" + text(body, "periode");
  json period = {{"periode", key}, {"id", key}};
  // Members the option lacks stay absent from the new period instead of appearing as null.
  for (const char* member : {"nama", "jenis_periode", "periode_awal", "periode_akhir",
                             "batas_pengisian", "is_kinerja_harian"})
    if (offered->contains(member)) period[member] = (*offered)[member];
  if (!skp->contains("periods") || !(*skp)["periods"].is_array()) (*skp)["periods"] = json::array();
  (*skp)["periods"].push_back(period);
  return Answer::envelope(period);
}

// Keeps the first period of each key, in the stored order, and drops the later ones. Keys 2026-1,
// 2026-2, 2026-2 leave two periods and answer deleted 1. A second call then finds nothing to drop
// and answers 0.
Answer EkinerjaModel::period_clear_duplicates(const RecordedRequest& r, const Captures& c) {
  json* skp = find_skp(c[0]);
  if (!skp) return refusal(404, "Not Found");
  if (!body_of(r).is_object()) return refusal(422, "Data tidak valid.");
  json kept = json::array();
  std::set<std::string> keys;
  int deleted = 0;
  // The loop runs over a copy, so the SKP's list is replaced only after the walk is complete.
  for (const auto& p : skp->value("periods", json::array())) {
    if (keys.insert(text(p, "periode")).second)
      kept.push_back(p);
    else
      ++deleted;
  }
  (*skp)["periods"] = kept;
  // The platform view carries its own duplicate flags, stored apart from the SKP's periods.
  // Without this step pmm_periode would go on reporting duplicates that have just been removed.
  if (auto it = store_.find("pmm"); it != store_.end() && it->contains(c[0])) {
    json& view = (*it)[c[0]];
    if (view.is_object() && view.contains("list_periode") && view["list_periode"].is_array())
      for (auto& p : view["list_periode"])
        if (p.is_object()) p["angka_periodik_duplicate"] = false;
  }
  return Answer::envelope({{"deleted", deleted}});
}

Answer EkinerjaModel::pmm_periode(const RecordedRequest&, const Captures& c) {
  // Here a missing view is refused like an unknown SKP, unlike opsi_periode, which answers an
  // empty list.
  const json* view = find_skp(c[0]) ? documents("pmm", c[0]) : nullptr;
  if (!view) return refusal(404, "Not Found");
  return Answer::envelope(*view);
}

Answer EkinerjaModel::pmm_start(const RecordedRequest& r, const Captures& c) {
  if (!find_skp(c[0]) || !documents("pmm", c[0])) return refusal(404, "Not Found");
  if (!body_of(r).is_object()) return refusal(422, "Data tidak valid.");
  // "queued" appears in this reply only; with the built-in states the first status request already
  // reads "running" and the second "done".
  return Answer::envelope({{"job_id", start_job("pmm", std::nullopt)}, {"status", "queued"}});
}

// Reading moves the job forward: the front state is answered and then dropped, except for the last
// one, which stays and repeats. An unscripted PDF job answers processing, ready, ready and so on.
// Progress therefore depends on the number of requests and not on time.
Answer EkinerjaModel::job_status(const RecordedRequest&, const Captures& c) {
  auto it = jobs_.find(c[0]);
  if (it == jobs_.end()) return refusal(404, "Not Found");
  ServerJob& job = it->second;
  ++job.reads;
  // Copied out before the pop, which would destroy the state being returned.
  Answer a = job.states.front();
  if (job.states.size() > 1) job.states.pop_front();
  return a;
}

Answer EkinerjaModel::pdf_queue(const RecordedRequest& r, const Captures& c) {
  if (!find_period(c[0], c[1])) return refusal(404, "Not Found");
  json body = body_of(r);
  // The body has to repeat the SKP and period of the path.
  if (text(body, "skp_id") != c[0] || text(body, "periode") != c[1])
    return refusal(422, "Data cetak tidak valid.");
  std::optional<std::string> file;
  // A job is queued even when no PDF is stored for the period or the stored text does not decode
  // as base64; the lack of a file shows only at the download. The test for the key keeps a missing
  // entry from counting as a file.
  if (const json* cetak = documents("cetak", c[0]); cetak && cetak->contains("pdf")) {
    std::string encoded = text((*cetak)["pdf"], c[1].c_str());
    if (auto bytes = crypto::base64_decode(encoded); bytes && (*cetak)["pdf"].contains(c[1]))
      file = std::move(*bytes);
  }
  return Answer::envelope({{"job_id", start_job("pdf", std::move(file))}});
}

// The file itself, outside the envelope, once the job has been asked about.
Answer EkinerjaModel::pdf_download(const RecordedRequest&, const Captures& c) {
  // One status request is enough to open the download, whatever state it reported. Synchronisation
  // jobs are started without a file, so their ids are refused here.
  auto it = jobs_.find(c[0]);
  if (it == jobs_.end() || !it->second.file || it->second.reads == 0)
    return refusal(404, "Not Found");
  Answer a;
  a.body = *it->second.file;
  a.content_type = "application/pdf";
  return a;
}

Answer EkinerjaModel::print_skp(const RecordedRequest& r, const Captures& c) {
  if (!find_skp(c[0])) return refusal(404, "Not Found");
  if (text(body_of(r), "id") != c[0]) return refusal(422, "Data cetak tidak valid.");
  const json* cetak = documents("cetak", c[0]);
  // An SKP without a stored page answers null data, not a refusal.
  return Answer::envelope(cetak ? cetak->value("skp", json(nullptr)) : json(nullptr));
}

Answer EkinerjaModel::print_evaluasi(const RecordedRequest& r, const Captures& c) {
  if (!find_period(c[0], c[1])) return refusal(404, "Not Found");
  json body = body_of(r);
  if (text(body, "skp_id") != c[0] || text(body, "periode") != c[1])
    return refusal(422, "Data cetak tidak valid.");
  // A known period without a stored evaluation page gives null data, so a client can tell it from
  // an unknown period, which gets 404.
  const json* cetak = documents("cetak", c[0]);
  if (!cetak || !cetak->contains("evaluasi") || !(*cetak)["evaluasi"].contains(c[1]))
    return Answer::envelope(nullptr);
  return Answer::envelope((*cetak)["evaluasi"][c[1]]);
}

Answer EkinerjaModel::saran(const RecordedRequest&, const Captures& c) {
  if (!find_period(c[0], c[1])) return refusal(404, "Not Found");
  const json* saran = documents("saran", c[0]);
  // No suggestions for a known period is an empty list, not an error.
  if (!saran || !saran->contains(c[1])) return Answer::envelope(json::array());
  return Answer::envelope((*saran)[c[1]]);
}

}  // namespace sembrani::fakes
