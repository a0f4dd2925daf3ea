// A stateful model of one employee's data on the fake e-Kinerja service: the SKP list and
// profile, SKPs with their plan form (work results and indicators), periods, assessments, and
// per period the action plans, evidence (on plans and on indicators) and realisations, plus the
// daily activities. Every read is a view of the one store, so a write shows up in the reads that
// follow; a deleted record is gone and a second delete answers 404 "not found".
//
// install() plugs the model into a FakeEkinerja through its endpoint hook, behind the fake's
// bearer-token and XSRF checks, so the page road (Chromium on the fake's page) and the direct
// road (cached token) reach it alike. The endpoints are those the program calls (paths, queries,
// bodies, the {success, data, message} envelope); a write body that names another mode or record
// than its path is refused with 422. A fault queue per method and path answers
// before the model (status, delay, HTML or any body), one queued answer per request.
//
// The store's shape is the fixture's (tests/fakes/fixtures/*.json): {profil, profilSingkat,
// skp: [{id, tahun, pegawai_jabatan, status, info, kinerja, periods, penilaian,
// periodData: {key: {info, renaksi, eviden, realisasi: {indicator id: {...}}}}}], daily: [...]}.
// An action plan whose skp_indikator_id names none of its work result's indicators sits under
// the work result itself. Thread-safe; the model must outlive the fake it is installed in.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/ekinerja_fake.h"
#include "fakes/fake_http.h"

namespace sembrani::fakes {

class EkinerjaModel {
 public:
  explicit EkinerjaModel(nlohmann::json store);
  // A fixture of tests/fakes/fixtures by file name ("pegawai.json"); throws when unreadable.
  static nlohmann::json fixture(std::string_view name);
  static std::string fixture_path(std::string_view name);

  void install(FakeEkinerja& fake);

  // Queues answers for one method and path (decoded segments joined by "/", no leading "/", no
  // query): each matching request takes the next one instead of the model's answer.
  void fault(std::string method, std::string path, std::vector<Answer> answers);
  // The request of this method and path that comes after `after` more the model answers gets
  // `answer` instead (once), and the model keeps nothing of it. With a long delay it is a write
  // that never comes back: a test ends the program while the program waits for it, knowing that
  // the program sent it, and so had finished with every earlier one. held() counts the requests
  // that took such an answer.
  void hold_after(std::string method, std::string path, std::size_t after, Answer answer);
  std::size_t held() const;

  // Scripted queues of job states. Every job started afterwards on the queue ("pmm": the
  // teacher-platform synchronisation, "pdf": the assessment PDF) answers its status reads with
  // these answers in turn, the last one repeating. Unscripted, a job answers "running" then
  // "done" (pmm), "processing" then "ready" (pdf).
  void script_jobs(const std::string& queue, std::vector<Answer> answers);
  // The number of status reads each started job has answered, by job number.
  std::map<std::string, int> job_status_reads() const;

  // A copy of the whole store, and shortcuts into it (null when absent).
  nlohmann::json store() const;
  nlohmann::json plan(std::string_view skp, std::string_view periode, std::string_view id) const;
  nlohmann::json eviden(std::string_view skp, std::string_view periode, std::string_view id) const;
  nlohmann::json realisasi(std::string_view skp, std::string_view periode,
                           std::string_view indikator) const;
  nlohmann::json activity(std::string_view id) const;

 private:
  using Captures = std::vector<std::string>;
  using Op = Answer (EkinerjaModel::*)(const RecordedRequest&, const Captures&);
  void route(FakeEkinerja& fake, const char* method, const char* pattern, Op op);

  // Each runs with mu_ held.
  Answer skp_list(const RecordedRequest&, const Captures&);
  Answer profil_singkat(const RecordedRequest&, const Captures&);
  Answer skp_master(const RecordedRequest&, const Captures&);
  Answer navigasi(const RecordedRequest&, const Captures&);
  Answer penilaian(const RecordedRequest&, const Captures&);
  Answer period_detail(const RecordedRequest&, const Captures&);
  Answer renaksi_list(const RecordedRequest&, const Captures&);
  Answer renaksi_add(const RecordedRequest&, const Captures&);
  Answer renaksi_edit(const RecordedRequest&, const Captures&);
  Answer renaksi_delete(const RecordedRequest&, const Captures&);
  Answer renaksi_eviden_add(const RecordedRequest&, const Captures&);
  Answer indikator_eviden_add(const RecordedRequest&, const Captures&);
  Answer eviden_edit(const RecordedRequest&, const Captures&);
  Answer eviden_delete(const RecordedRequest&, const Captures&);
  Answer realisasi_put(const RecordedRequest&, const Captures&);
  Answer daily_list(const RecordedRequest&, const Captures&);
  Answer daily_add(const RecordedRequest&, const Captures&);
  Answer daily_edit(const RecordedRequest&, const Captures&);
  Answer daily_delete(const RecordedRequest&, const Captures&);
  Answer daily_petakan(const RecordedRequest&, const Captures&);
  Answer hitung_realisasi(const RecordedRequest&, const Captures&);
  // The SKP builder's endpoints (ekinerja_model_skp.cpp): the full profile, creating an SKP with
  // its RHKs, indikators and attachments, submitting and withdrawing it, the superior-cascade
  // check, and deleting an SKP.
  void install_skp_writes(FakeEkinerja& fake);
  Answer pegawai_detil(const RecordedRequest&, const Captures&);
  Answer skp_create(const RecordedRequest&, const Captures&);
  Answer skp_delete(const RecordedRequest&, const Captures&);
  Answer rhk_add(const RecordedRequest&, const Captures&);
  Answer indikator_add(const RecordedRequest&, const Captures&);
  Answer lampiran_put(const RecordedRequest&, const Captures&);
  Answer skp_ajukan(const RecordedRequest&, const Captures&);
  Answer skp_batal_ajukan(const RecordedRequest&, const Captures&);
  Answer cascade_diagnosa(const RecordedRequest&, const Captures&);

  // The documents and the queues (ekinerja_model_documents.cpp). Their store members, each keyed
  // by SKP id: periodeOpsi (the offered periods), pmm (the teacher platform's period view),
  // cetak {skp: print page, evaluasi: {period key: print page}, pdf: {period key: Base64 of the
  // file}} and saran {period key: e-Kinerja's suggestion data}.
  void install_documents(FakeEkinerja& fake);
  Answer opsi_periode(const RecordedRequest&, const Captures&);
  Answer period_add(const RecordedRequest&, const Captures&);
  Answer period_clear_duplicates(const RecordedRequest&, const Captures&);
  Answer pmm_periode(const RecordedRequest&, const Captures&);
  Answer pmm_start(const RecordedRequest&, const Captures&);
  Answer pdf_queue(const RecordedRequest&, const Captures&);
  Answer job_status(const RecordedRequest&, const Captures&);
  Answer pdf_download(const RecordedRequest&, const Captures&);
  Answer print_skp(const RecordedRequest&, const Captures&);
  Answer print_evaluasi(const RecordedRequest&, const Captures&);
  Answer saran(const RecordedRequest&, const Captures&);
  // A new job of the queue with its script of states; gives its number.
  std::string start_job(const std::string& queue, std::optional<std::string> file);
  const nlohmann::json* documents(const char* member, const std::string& skp) const;

  struct ServerJob {
    std::deque<Answer> states;
    std::optional<std::string> file;  // the bytes a PDF job downloads
    int reads = 0;
  };
  std::map<std::string, std::vector<Answer>> job_scripts_;
  std::map<std::string, ServerJob> jobs_;
  std::map<std::string, int> job_counts_;

  nlohmann::json* find_skp(const std::string& id);
  // The period's data (created on first write) when the SKP has that period, else null.
  nlohmann::json* find_period(const std::string& skp, const std::string& periode);
  nlohmann::json period_form(const nlohmann::json& skp, const nlohmann::json& data,
                             bool with_evidence) const;
  std::string next_id(std::string_view prefix);

  mutable std::mutex mu_;
  nlohmann::json store_;
  std::map<std::pair<std::string, std::string>, std::deque<Answer>> faults_;
  struct Hold {
    std::size_t after;
    Answer answer;
  };
  std::map<std::pair<std::string, std::string>, Hold> holds_;
  std::size_t held_ = 0;
  int next_ = 1;
};

// The JSON pieces the model's endpoint files share.
namespace model_json {
// The {success: false, data: null, message} envelope with that status.
Answer refusal(int status, std::string_view message);
// The request's JSON body; null when it is not JSON (or empty).
nlohmann::json body_of(const RecordedRequest& r);
// The member's text, or empty when it is missing or not a string.
std::string text(const nlohmann::json& obj, const char* key);
}  // namespace model_json

}  // namespace sembrani::fakes
