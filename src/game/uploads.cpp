// uploads.cpp - sending the best games' replays to the scores server (see uploads.h).
#include "game/uploads.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "files/files.h"
#include "files/sha256.h"
#include "game/replay_folder.h"
#include "game/replay_session.h"
#include "net/http.h"
#include "scores/online.h"

namespace {

// Sends the best recorded games to the scores server and notes its verdicts, one request at a
// time. Start fills a queue of jobs, Next launches the front one, and the completion callback pops
// it, reads the reply and calls Next again. Ids remembered in memory decide whether a replay is
// posted or only asked about. Final verdicts are appended to a file in the recording folder, which
// the next round reads to skip settled replays.
const char* const kSettledFile = "/confirmed.txt";
const bbString kRoute = u"/api/replays";

struct Job {
  bool post;          // POST the file, else GET its status
  std::string path;
  std::string id;     // SHA-256 of the file, hex
};

// Reads a file of at most UPLOAD_MAX_BYTES; false when it cannot or is larger.
bool ReadSmall(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && bytes->size() <= static_cast<size_t>(UPLOAD_MAX_BYTES);
}

// The text value of "key" in a flat JSON object ("" when absent). The
// server's replies hold only plain ASCII values.
std::string JsonValue(const std::string& json, const std::string& key) {
  // For {"status": "queued"} the key is found at 1, the colon at 9 and the quotes at 11 and 18, so
  // substr(12, 6) gives queued.
  const size_t k = json.find("\"" + key + "\"");
  if (k == std::string::npos) return "";
  size_t v = json.find(':', k);
  if (v == std::string::npos) return "";
  v = json.find('"', v);
  if (v == std::string::npos) return "";
  const size_t end = json.find('"', v + 1);
  return end == std::string::npos ? "" : json.substr(v + 1, end - v - 1);
}

class Uploader : public c_IOnHttpRequestComplete {
 public:
  ~Uploader() override { Drop(); }

  void Start() {
    if (routeMissing_ || Busy()) return;
    const std::string folder = bb_replay_Folder();
    host_ = bb_kivo_ScoresHost();
    if (folder.empty() || host_.empty()) return;
    // Kept for the round, so a verdict that arrives later is written beside its replay even if the
    // recording folder has changed.
    folder_ = folder;
    const std::vector<std::string> settled = bb_upload_Settled(folder);
    jobs_.clear();
    for (const std::string& path : bb_replay_BestGames(folder)) {
      std::string bytes;
      if (!ReadSmall(path, &bytes)) continue;
      const std::string id = bb_sha256_HexOf(bytes.data(), bytes.size());
      if (std::find(settled.begin(), settled.end(), id) != settled.end()) continue;
      // sent_ is not saved, so a replay still unsettled when the game is started again is posted
      // anew.
      jobs_.push_back({sent_.count(id) == 0, path, id});
    }
    Next();
  }

  bool Busy() const { return current_ && !current_->p_IsOver(); }
  bool RouteMissing() const { return routeMissing_; }

  void Drop() {
    // Owners are cleared before the requests are freed, so that none is left pointing at this
    // object.
    for (const auto& r : done_) r->p_SetOwner(nullptr);
    if (current_) current_->p_SetOwner(nullptr);
    done_.clear();
    current_.reset();
    jobs_.clear();
  }

  void Reset() {
    Drop();
    sent_.clear();
    routeMissing_ = false;
  }

  int p_OnHttpRequestComplete(c_HttpRequest* request) override {
    // Next leaves a job at the front of the queue while its request runs, so the front belongs to
    // current_ and to no older request.
    if (request != current_.get() || jobs_.empty()) return 0;
    const Job job = jobs_.front();
    jobs_.pop_front();
    const int status = request->p_Status();
    const std::string reply = bbToUtf8(request->p_ResponseText());
    bool goOn = true;
    if (job.post) {
      if (status == 404) routeMissing_ = true, goOn = false;
      else if (status == 200 || status == 202) Sent(job.id, JsonValue(reply, "id"), JsonValue(reply, "status"));
      else goOn = false;
    } else {
      if (status == 200) Settle(job.id, JsonValue(reply, "status"));
      else if (status == 404) sent_.erase(job.id);
      else goOn = false;
    }
    // With the queue empty, Next only retires the finished request and the round ends.
    if (!goOn) jobs_.clear();
    Next();
    return 0;
  }

 private:
  void Sent(const std::string& id, const std::string& serverId, const std::string& state) {
    sent_.insert(id);
    if (!serverId.empty() && serverId != id) sent_.insert(serverId);
    Settle(id, state);
  }

  void Settle(const std::string& id, const std::string& state) {
    // Any other state, "queued" or an empty one included, writes nothing, so the next round asks
    // again.
    if (state != "verified" && state != "rejected") return;
    const std::string path = folder_ + kSettledFile;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
      std::fprintf(f, "%s %s\n", id.c_str(), state.c_str());
      std::fclose(f);
    }
  }

  // Starts the next job's request; a file that cannot be read is skipped.
  void Next() {
    // Next can run inside this request's own completion callback, so the object is parked here
    // instead of being destroyed under its caller.
    if (current_) done_.push_back(std::move(current_));
    done_.erase(std::remove_if(done_.begin(), done_.end(),
                               [](const std::unique_ptr<c_HttpRequest>& r) { return r->p_IsOver() && !r->p_IsBusy(); }),
                done_.end());
    while (!jobs_.empty()) {
      const Job& job = jobs_.front();
      const bbString url = u"http://" + host_ + kRoute + (job.post ? bbString() : u"/" + bbStr(job.id));
      std::string bytes;
      // The file is read again at sending time, since it may have gone since Start queued it.
      if (job.post && !ReadSmall(job.path, &bytes)) {
        jobs_.pop_front();
        continue;
      }
      // current_ must hold the request before it is sent, because the callback ignores any other.
      current_ = std::make_unique<c_HttpRequest>();
      current_->m_new2(job.post ? u"POST" : u"GET", url, this);
      if (job.post) {
        // One code unit per byte, sent as its low 8 bits: every byte as it is.
        bbString units(bytes.size(), u'\0');
        // The cast keeps each unit within 0 to 255: byte E9 becomes 00E9, not a sign-extended
        // FFE9.
        for (size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
        current_->p_Send2(units, u"application/octet-stream", u"ascii");
      } else {
        current_->p_Send();
      }
      return;
    }
  }

  std::unique_ptr<c_HttpRequest> current_;
  std::vector<std::unique_ptr<c_HttpRequest>> done_;  // over, freed once idle
  std::deque<Job> jobs_;
  std::set<std::string> sent_;  // ids the server has taken in this run
  bool routeMissing_ = false;
  bbString host_;
  std::string folder_;
};

Uploader& U() {
  static Uploader u;
  return u;
}

}  // namespace

void bb_upload_AfterSubmission() { U().Start(); }
bool bb_upload_Busy() { return U().Busy(); }
bool bb_upload_RouteMissing() { return U().RouteMissing(); }
void bb_upload_Reset() { U().Reset(); }

std::vector<std::string> bb_upload_Settled(const std::string& folder) {
  std::vector<std::string> ids;
  std::ifstream in(folder + kSettledFile);
  // A missing file gives an empty list, and a last line with an id but no state is dropped.
  for (std::string id, state; in >> id >> state;) ids.push_back(id);
  return ids;
}
